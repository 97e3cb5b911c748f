// The panel's JSON API on top of the host library: each checked request
// (web_request.h) run against the board, one at a time in arrival order,
// and answered with JSON in the tool's names and units. Every line the
// board prints, upload progress and verdicts, what a change moved (read
// back from the board) and the board's loss and return go to the event hub.
// A board that ended, hung up or stopped answering is lost: requests are
// refused with the reason until it is opened again.
#pragma once

#include "board_control.h"
#include "board_queue.h"
#include "preset.h"
#include "web_events.h"
#include "web_request.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace c812::host {

struct ApiResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers{}; // Allow, WWW-Authenticate
};

// The board the panel drives: its control, owned elsewhere, and the
// simulated board's working directory (empty for a real board).
struct PanelBoard {
    BoardControl* control = nullptr;
    std::filesystem::path picture_dir;
};
// Ends the board's connection and opens it anew (a new simulated board with
// the same options, or the serial port again); throws when it cannot.
using BoardOpener = std::function<PanelBoard()>;

ApiResponse error_response(const ApiError& error);
// The answer to a request that needs the board while an upload holds it.
ApiResponse busy_response();

class WebApi {
  public:
    // reopen may be empty: the board is then never opened again. notice
    // tells the operator's terminal of a loss and a return.
    WebApi(PanelBoard board, BoardOpener reopen, EventHub& events,
           std::function<void(const std::string&)> notice = {});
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
    void observe(BoardControl& board);
    nlohmann::ordered_json status();
    nlohmann::ordered_json settings(const Selection& selection);
    // The read-back values of the readable settings whose names start so
    // (all for an empty list), as the API shows them.
    nlohmann::ordered_json read_back(const Selection& selection,
                                     std::initializer_list<std::string_view> prefixes);
    // Tells every tab what a change moved.
    void publish_changed(const Selection& selection, nlohmann::ordered_json settings, bool status);
    ApiResponse put_setting(const ApiRequest& r);
    ApiResponse upload_file(const UploadKind& kind, std::string_view file);
    ApiResponse snapshot(int output);
    ApiResponse reconnect();
    // A preset's differences with the board, or what it kept otherwise.
    ApiResponse load_preset(const Preset& preset, bool force, const std::string& from);
    ApiResponse reset(const ApiRequest& r);
    ApiResponse six_axis(const ApiRequest& r);
    // A channel's six-axis set as this server last sent it (neutral before).
    nlohmann::ordered_json six_axis_answer(int channel) const;
    ApiResponse named_preset(const ApiRequest& r);
    // Every channel and output's read-back and the status to every tab.
    void publish_everywhere();
    ApiResponse run(const ApiRequest& r, std::string_view body);
    ApiResponse lost_response() const;
    void lose(const std::string& reason);

    // What follows is used while holding the board's turn.
    BoardControl* board_;
    std::filesystem::path picture_dir_;
    BoardOpener reopen_;
    EventHub& events_;
    std::function<void(const std::string&)> notice_;
    std::optional<std::string> lost_;
    int no_replies_ = 0;
    bool snapshotting_ = false;
    // The last value sent to each write-only setting: name, channel, output
    // (-1 where the setting's scope takes none).
    std::map<std::tuple<std::string_view, int, int>, int> sent_;
    // The last six-axis set sent to each channel: the board keeps none.
    std::map<int, SixAxisSet> six_axis_;
    // Where named presets are kept; empty when no home is known.
    std::filesystem::path presets_dir_;

    BoardQueue queue_;
    std::atomic<bool> abandon_{false};
};

} // namespace c812::host
