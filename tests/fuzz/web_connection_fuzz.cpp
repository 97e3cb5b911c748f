// The bytes of one panel connection as they come from outside, framed into
// requests and checked before each body is read. The first byte chooses
// where the rest is cut into reads. Whatever comes: the steps are the same
// however the bytes arrive; a request is only what passed the checks, with
// the body its head announced; a refusal of a head that announced a body
// ends the connection, so nothing after it is framed as a request.
#include "fuzz_target.h"
#include "web_connection.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace c812::host;

struct Seen {
    RequestReader::Step::Kind kind;
    std::string method, target, body;
    int status = 0;
    bool close = false;
    bool operator==(const Seen&) const = default;
};

const RequestGuard& guard() {
    static const RequestGuard g(GuardConfig{"127.0.0.1:8812", "127.0.0.1", 8812, {}},
                                [] { return false; });
    return g;
}

std::vector<Seen> frame(std::string_view bytes, std::size_t piece) {
    RequestReader reader([](const RequestHead& h) { return guard().check(h); }, "127.0.0.1");
    std::vector<Seen> seen;
    bool closed = false;
    auto drain = [&] {
        for (;;) {
            RequestReader::Step s = reader.next();
            if (s.kind == RequestReader::Step::Kind::More)
                return;
            if (closed)
                std::abort(); // a step after the connection ended
            if (s.kind == RequestReader::Step::Kind::Request) {
                if (guard().check(s.head))
                    std::abort(); // a request that did not pass the checks
                if (s.body.size() != s.head.content_length.value_or(0))
                    std::abort();
            }
            if (s.kind == RequestReader::Step::Kind::Answer) {
                const bool announced = s.head.chunked || s.head.content_length.value_or(0) != 0;
                if (announced && !s.close)
                    std::abort(); // its body would be framed as the next request
                if (s.answer.status < 200 || s.answer.status > 599)
                    std::abort();
                answer_text(s.answer, s.head.method == "HEAD", s.close);
            }
            closed = closed || s.close;
            seen.push_back(
                {s.kind, s.head.method, s.head.target, s.body, s.answer.status, s.close});
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.add(bytes.substr(at, piece));
        drain();
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t piece = 1 + data[0] % 64;
    // A broken head may be refused at once or left to wait for bytes that
    // would end it (and then to the server's deadline), as the parser saw
    // it whole or in parts; nothing else may hang on where the reads end.
    auto without_broken_end = [](std::vector<Seen> steps) {
        if (!steps.empty() && steps.back().kind == RequestReader::Step::Kind::Answer &&
            steps.back().method.empty() && steps.back().status == 400)
            steps.pop_back();
        return steps;
    };
    if (without_broken_end(frame(bytes, bytes.size() + 1)) !=
        without_broken_end(frame(bytes, piece)))
        std::abort();
    return 0;
}
