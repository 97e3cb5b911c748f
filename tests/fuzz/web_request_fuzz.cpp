// The panel API's request parsing: the first line of the input is the
// method, the second the target (path and query string), the rest the JSON
// body. Whatever comes, the answer is a request or an error with a 4xx
// status whose JSON text can be written, and a refusal known before the body
// is read is the parser's own.
#include "fuzz_target.h"
#include "web_api.h"
#include "web_request.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace c812::host;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto line = [&text] {
        std::size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        return l;
    };
    std::string_view method = line();
    std::string_view target = line();
    auto kind = body_kind(method, target);
    auto parsed = parse_request(method, target, text);
    // The guard before the body and the parser after it agree on a refusal.
    if (const ApiError* early = std::get_if<ApiError>(&kind)) {
        const ApiError* e = std::get_if<ApiError>(&parsed);
        if (e == nullptr || e->status != early->status)
            std::abort();
    }
    if (const ApiError* e = std::get_if<ApiError>(&parsed)) {
        if (e->status < 400 || e->status > 499 || e->message.empty())
            std::abort();
        error_response(*e);
        return 0;
    }
    const ApiRequest& r = std::get<ApiRequest>(parsed);
    const bool selection_ok = r.selection.channel >= 0 && r.selection.channel <= 1 &&
                              r.selection.output >= 1 && r.selection.output <= 2;
    if (!selection_ok || (r.endpoint == Endpoint::PutSetting && r.setting == nullptr))
        std::abort();
    return 0;
}
