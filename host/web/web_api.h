// The panel's JSON API on top of the host library: each checked request
// (web_request.h) run against the board, one at a time in arrival order,
// and answered with JSON in the tool's names and units. Every line the
// board prints, upload progress and verdicts, and settings a tab changed go
// to the event hub.
#pragma once

#include "board_control.h"
#include "board_queue.h"
#include "web_events.h"
#include "web_request.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace c812::host {

struct ApiResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

ApiResponse error_response(const ApiError& error);
// The answer to a request that needs the board while an upload holds it.
ApiResponse busy_response();
// One line of JSON; text that is not UTF-8 is replaced, never thrown on.
std::string json_text(const nlohmann::ordered_json& j);

class WebApi {
  public:
    // picture_dir: the simulated board's working directory, where its
    // snapshots land; empty for a real board, which has none.
    WebApi(BoardControl& board, EventHub& events, std::filesystem::path picture_dir);
    ~WebApi();
    WebApi(const WebApi&) = delete;
    WebApi& operator=(const WebApi&) = delete;

    // body: the JSON the request was parsed from, or the uploaded file.
    ApiResponse handle(const ApiRequest& request, std::string_view body);
    // Reads what the board printed while no request ran, for the log.
    void poll_lines();
    // An upload holds the board or waits for it.
    bool uploading() const;
    // An upload under way sends no more blocks, and is answered once the
    // board has given it up; later ones are not begun.
    void abandon_uploads();

  private:
    nlohmann::ordered_json status();
    nlohmann::ordered_json settings(const Selection& selection);
    ApiResponse put_setting(const ApiRequest& r);
    ApiResponse upload_file(const UploadKind& kind, std::string_view file);
    ApiResponse snapshot(int output);
    ApiResponse run(const ApiRequest& r, std::string_view body);

    BoardControl& board_;
    EventHub& events_;
    const std::filesystem::path picture_dir_;
    BoardQueue queue_;
    std::atomic<bool> abandon_{false};
};

} // namespace c812::host
