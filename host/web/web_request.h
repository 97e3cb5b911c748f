// The panel API's requests as they come from outside: the method, the
// target (path and query string) and the JSON body, checked against the
// command table and turned into a request the board can run. Nothing here
// talks to the board; whatever the input, the answer is a request or an
// error with its HTTP status.
#pragma once

#include "board_control.h"
#include "command_table.h"
#include "preset.h"
#include "register_access.h"
#include "upload.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace c812::host {

enum class Endpoint : std::uint8_t {
    Status,       // GET /api/status
    Settings,     // GET /api/settings
    GetSetting,   // GET /api/settings/NAME
    PutSetting,   // PUT /api/settings/NAME
    Actions,      // GET /api/actions
    Action,       // POST /api/actions/NAME
    Formats,      // GET /api/formats
    Registers,    // GET /api/registers/BANK
    I2c,          // GET /api/i2c/DEVICE
    Upload,       // POST /api/upload/KIND
    Events,       // GET /api/events
    Snapshot,     // GET /api/snapshot/1.png, 2.png
    Reconnect,    // POST /api/board/reconnect
    Preset,       // GET /api/preset
    PresetDiff,   // POST /api/preset/diff
    PresetLoad,   // POST /api/preset/load
    Presets,      // GET /api/presets
    SavePreset,   // PUT /api/presets/NAME
    GetPreset,    // GET /api/presets/NAME
    LoadPreset,   // POST /api/presets/NAME/load
    DeletePreset, // DELETE /api/presets/NAME
    Reset,        // POST /api/reset, POST /api/settings/NAME/reset
    GetSixAxis,   // GET /api/six-axis
    PutSixAxis,   // PUT /api/six-axis
};

struct ApiRequest {
    Endpoint endpoint = Endpoint::Status;
    Selection selection;
    const Setting* setting = nullptr;
    // A value to set: in the table's domain, or for a format the row number
    // or name as given (the board's mode table resolves it).
    int value = 0;
    std::string format;
    const Action* action = nullptr;
    int argument = 0;
    int bank = 0;
    const I2cDevice* device = nullptr;
    const UploadKind* kind = nullptr;
    int output = 1;               // of a snapshot
    std::optional<Preset> preset; // sent in the body
    std::string preset_name;      // of a preset the server keeps
    bool force = false;           // load a preset of another firmware
    // What a reset puts back to its defaults.
    std::vector<const Setting*> reset;
    // A six-axis set as sent; fields it lacks keep the last set's.
    nlohmann::json six_axis;
};

struct ApiError {
    int status = 400;
    std::string message;
    std::string range{}; // of the refused value, when it has one
    std::string allow{}; // a 405's methods the path takes ("GET, HEAD")
};

// What the body of a request must be, known from method and target alone
// (before the body is read); or the refusal the request gets whatever its
// body is (no such endpoint, a method the path does not take, a broken
// %-escape). The target is read as parse_request reads it.
enum class BodyKind : std::uint8_t { None, Json, Upload };
std::variant<BodyKind, ApiError> body_kind(std::string_view method, std::string_view target);

// A JSON body's bound (an uploaded file's is the board's, kMaxUploadSize).
inline constexpr std::size_t kMaxJsonBody = 16 * 1024;

// The body is only looked at for JSON requests; an upload's file is not
// parsed here.
std::variant<ApiRequest, ApiError> parse_request(std::string_view method, std::string_view target,
                                                 std::string_view body);

// A name the server keeps a preset under: letters, digits, '.', '_' and
// '-', 1 to 64 of them, not starting with a dot; so no name is a path.
bool valid_preset_name(std::string_view name);

// %XX sequences decoded; nothing when one is broken.
std::optional<std::string> percent_decode(std::string_view text);

} // namespace c812::host
