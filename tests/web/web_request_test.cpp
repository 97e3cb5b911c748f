// The panel API's requests as they come from outside, checked before the
// board is reached: what each target and body becomes, and the status and
// message of everything refused (nothing of which reaches the board, since
// parsing has no board to talk to).
#include "web_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace c812::host {
namespace {

struct Refusal {
    const char* method;
    const char* target;
    const char* body;
    int status;
    const char* message; // a part of the error
};

const Refusal kRefusals[] = {
    {"PUT", "/api/settings/brightness-r", R"({"value": 99999})", 400, "-2048..2047"},
    {"PUT", "/api/settings/brightness-r", R"({"value": "abc"})", 400, "brightness-r"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1.5})", 400, "brightness-r"},
    {"PUT", "/api/settings/brightness-r", R"({"value": null})", 400, "a number, a name"},
    {"PUT", "/api/settings/brightness-r", R"({"value": [1]})", 400, "a number, a name"},
    {"PUT", "/api/settings/brightness-r", R"({})", 400, "needs a \"value\""},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1, "colour": 2})", 400, "unknown field"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1, "channel": 2})", 400, "0..1"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1, "channel": "1"})", 400, "whole number"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1, "output": 0})", 400, "1..2"},
    {"PUT", "/api/settings/brightness-r", R"([1])", 400, "a JSON object"},
    {"PUT", "/api/settings/brightness-r", R"({"value": )", 400, "not JSON"},
    {"PUT", "/api/settings/brightness-r?channel=1", R"({"value": 1})", 400, "query parameter"},
    {"PUT", "/api/settings/no-such", R"({"value": 1})", 404, "unknown setting"},
    {"PUT", "/api/settings/signal-id", R"({"value": 1})", 400, "can only be read"},
    {"PUT", "/api/settings/layout", R"({"value": "mosaic"})", 400, "layout"},
    {"PUT", "/api/settings/output-format", R"({"value": ""})", 400, "format name"},
    {"POST", "/api/actions/no-such", "{}", 404, "unknown action"},
    {"POST", "/api/actions/fade-to-ch2", "{}", 400, "takes an argument"},
    {"POST", "/api/actions/fade-to-ch2", R"({"argument": 999})", 400, "0..64"},
    {"POST", "/api/actions/auto-adjust", R"({"argument": 1})", 400, "takes no argument"},
    {"POST", "/api/upload/firmware", "", 404, "unknown upload"},
    {"GET", "/api/settings?channel=2", "", 400, "0..1"},
    {"GET", "/api/settings?channel=0&channel=1", "", 400, "given twice"},
    {"GET", "/api/settings?colour=1", "", 400, "unknown query parameter"},
    {"GET", "/api/status?channel=1", "", 400, "unknown query parameter"},
    {"GET", "/api/settings/freeze", "", 400, "cannot report"},
    {"GET", "/api/registers/100", "", 400, "0..99"},
    {"GET", "/api/registers/0x", "", 400, "bank"},
    {"GET", "/api/i2c/eeprom", "", 404, "hdmi-rx1"},
    {"GET", "/api/snapshot/3.png", "", 404, "1.png and 2.png"},
    {"GET", "/api/snapshot/../../etc/passwd", "", 404, "no such endpoint"},
    {"GET", "/api/settings/%zz", "", 400, "%-escape"},
    {"GET", "/api/settings?channel=%4", "", 400, "%-escape"},
    {"GET", "/api/nothing", "", 404, "no such endpoint"},
    {"GET", "/etc/passwd", "", 404, "no such page"},
    {"DELETE", "/api/settings/brightness-r", "", 405, "DELETE"},
    {"GET", "/api/upload/table", "", 405, "only POST"},
    {"HEAD", "/api/actions/auto-adjust", "", 405, "only POST"},
    {"PATCH", "/api/settings/hue", R"({"value": 1})", 405, "only GET, PUT"},
    {"POST", "/api/status", "{}", 405, "only GET"},
    {"PUT", "/api/upload", "", 404, "no such endpoint"},
    {"POST", "/api/settings/brightness-r", R"({"value": 1})", 405, "POST"},
    // Numbers are taken as sent: never wrapped, a fraction only where it fits.
    {"PUT", "/api/settings/brightness-r", R"({"value": 18446744073709551606})", 400,
     "brightness-r: 18446744073709551606 is out of range (-2048..2047)"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 9.99e22})", 400, "is out of range"},
    {"PUT", "/api/settings/brightness-r", R"({"value": -9223372036854775809})", 400,
     "is out of range"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1.5})", 400, "is not a whole number"},
    {"PUT", "/api/settings/timing-rate", R"({"value": 59.944, "output": 2})", 400,
     "timing-rate: 59.944 has more than two decimals (0..655.35 Hz)"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1, "channel": 18446744073709551615})", 400,
     "channel: 18446744073709551615 is not in 0..1"},
    {"PUT", "/api/settings/brightness-r", R"({"value": 1, "channel": -1})", 400, "0..1"},
    {"POST", "/api/actions/fade-to-ch2", R"({"argument": "abc"})", 400,
     "fade-to-ch2: 'abc' is not a number (0..64)"},
    {"POST", "/api/actions/fade-to-ch2", R"({"argument": 999})", 400,
     "fade-to-ch2: '999' is out of range (0..64)"},
    // A key given twice would leave one of its values unseen.
    {"PUT", "/api/settings/brightness-r", R"({"value":3,"channel":1,"channel":0})", 400,
     "'channel' more than once"},
    {"PUT", "/api/settings/brightness-r", R"({"value":3,"value":4})", 400,
     "'value' more than once"},
    {"POST", "/api/board/reconnect", R"({"now": true})", 400, "unknown field"},
    {"POST", "/api/board/other", "{}", 404, "no such endpoint"},
    {"GET", "/api/board/reconnect", "", 405, "only POST"},
    // A preset sent for a diff or a load: every problem named, nothing sent.
    {"POST", "/api/preset/diff", R"({"format": "c812-preset", "version": 99})", 400,
     "nothing was sent"},
    {"POST", "/api/preset/load",
     R"({"format": "c812-preset", "version": 1, "board": {"no-such": 1, "layout": "mosaic"}})", 400,
     "no-such"},
    {"POST", "/api/preset/load",
     R"({"format": "c812-preset", "version": 1, "board": {"no-such": 1, "layout": "mosaic"}})", 400,
     "mosaic"},
    {"POST", "/api/preset/load", R"({"format": "c812-preset", "version": 1, "version": 1})", 400,
     "'version' more than once"},
    {"POST", "/api/preset/load", "[]", 400, "a JSON object"},
    {"POST", "/api/preset/load?force=yes", R"({"format": "c812-preset", "version": 1})", 400,
     "force: true"},
    {"POST", "/api/preset/diff?force=true", R"({"format": "c812-preset", "version": 1})", 400,
     "unknown query parameter"},
    {"POST", "/api/preset/apply", "{}", 404, "preset/load or preset/diff"},
    {"PUT", "/api/preset", "{}", 405, "only GET"},
    {"POST", "/api/presets/studio/apply", "{}", 404, "presets/NAME/load"},
    {"PUT", "/api/presets/studio", R"({"name": "x"})", 400, "unknown field"},
    // A reset of a setting, a group or all.
    {"POST", "/api/settings/no-such/reset", "{}", 404, "unknown setting"},
    {"POST", "/api/settings/signal-id/reset", "{}", 400, "can only be read"},
    {"POST", "/api/settings/output-format/reset", "{}", 400, "has no default"},
    {"POST", "/api/settings/hue/undo", "{}", 404, "settings/NAME/reset"},
    {"POST", "/api/settings/hue/reset", R"({"channel": 2})", 400, "0..1"},
    {"POST", "/api/reset", "{}", 400, "\"group\""},
    {"POST", "/api/reset", R"({"group": "channel", "all": true})", 400, "\"group\""},
    {"POST", "/api/reset", R"({"group": "everything"})", 400, "channel, output or board"},
    {"POST", "/api/reset", R"({"group": 1})", 400, "channel, output or board"},
    {"POST", "/api/reset", R"({"all": false})", 400, "\"all\" is true"},
    {"POST", "/api/reset", R"({"group": "output"})", 400, "no setting of the output group"},
    {"GET", "/api/reset", "", 405, "only POST"},
    // A six-axis set is checked whole before anything is sent.
    {"PUT", "/api/six-axis", "{}", 400, "needs a \"set\""},
    {"PUT", "/api/six-axis", R"({"set": [1]})", 400, "needs a \"set\""},
    {"PUT", "/api/six-axis", R"({"set": {"red": {"gain": 501}}})", 400, "six-axis:"},
    {"PUT", "/api/six-axis", R"({"set": {"purple": {}}})", 400, "six-axis:"},
    {"PUT", "/api/six-axis", R"({"set": {}, "channel": 2})", 400, "0..1"},
    {"GET", "/api/six-axis?channel=2", "", 400, "0..1"},
    {"POST", "/api/six-axis", "{}", 405, "only GET, PUT"},
};

// No name from a request reaches another directory than the presets'.
TEST(WebRequest, APresetsNameIsCheckedStrictly) {
    struct Case {
        const char* name; // as it comes in the path, %-escaped
        bool taken;
    };
    const Case cases[] = {
        {"studio-a", true},
        {"Studio_A.2", true},
        {"a", true},
        {"0123456789012345678901234567890123456789012345678901234567890123", true},
        {"01234567890123456789012345678901234567890123456789012345678901234", false},
        {".hidden", false},
        {"..", false},
        {"%2e%2e", false},
        {"..%2fetc%2fpasswd", false},
        {"a%2fb", false},
        {"a%5cb", false},
        {"a%00b", false},
        {"a%20b", false},
        {"%c3%a9", false},
        {"", false},
    };
    for (const Case& c : cases) {
        for (const char* method : {"GET", "PUT", "DELETE"}) {
            SCOPED_TRACE(std::string(method) + " " + c.name);
            auto parsed = parse_request(method, std::string("/api/presets/") + c.name, "");
            if (!c.taken) {
                ASSERT_TRUE(std::holds_alternative<ApiError>(parsed));
                EXPECT_EQ(std::get<ApiError>(parsed).status, 400);
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<ApiRequest>(parsed))
                << std::get<ApiError>(parsed).message;
            EXPECT_EQ(std::get<ApiRequest>(parsed).preset_name, percent_decode(c.name));
        }
        auto load = parse_request("POST", std::string("/api/presets/") + c.name + "/load", "");
        EXPECT_EQ(std::holds_alternative<ApiRequest>(load), c.taken) << c.name;
    }
}

TEST(WebRequest, AResetTakesEverySettableSettingOfItsGroupThatHasADefault) {
    struct Case {
        const char* body;
        const char* in;     // a setting it resets
        const char* not_in; // one it leaves
    };
    const Case cases[] = {
        {R"({"group": "channel", "channel": 1})", "brightness-r", "layout"},
        {R"({"group": "board"})", "layout", "brightness-r"},
        {R"({"all": true})", "input", "output-format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto parsed = parse_request("POST", "/api/reset", c.body);
        ASSERT_TRUE(std::holds_alternative<ApiRequest>(parsed))
            << std::get<ApiError>(parsed).message;
        const ApiRequest& r = std::get<ApiRequest>(parsed);
        auto has = [&](const char* name) {
            return std::any_of(r.reset.begin(), r.reset.end(),
                               [&](const Setting* s) { return s->name == name; });
        };
        EXPECT_TRUE(has(c.in));
        EXPECT_FALSE(has(c.not_in));
        for (const Setting* s : r.reset)
            EXPECT_TRUE(s->settable() && s->has_default) << s->name;
    }
    auto one =
        std::get<ApiRequest>(parse_request("POST", "/api/settings/hue/reset", R"({"channel": 1})"));
    EXPECT_EQ(one.reset.size(), 1u);
    EXPECT_EQ(one.reset[0]->name, "hue");
    EXPECT_EQ(one.selection.channel, 1);
}

TEST(WebRequest, EveryMethodRefusalNamesTheMethodsThePathTakes) {
    struct Case {
        const char* method;
        const char* target;
        const char* allow;
    };
    const Case cases[] = {
        {"POST", "/api/status", "GET, HEAD"},
        {"GET", "/api/upload/table", "POST"},
        {"POST", "/api/settings/hue", "GET, HEAD, PUT"},
        {"DELETE", "/api/board/reconnect", "POST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto parsed = parse_request(c.method, c.target, "");
        ASSERT_EQ(std::get<ApiError>(parsed).status, 405);
        EXPECT_EQ(std::get<ApiError>(parsed).allow, c.allow);
    }
}

TEST(WebRequest, RefusedRequestsSayWhyWithTheirStatus) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(std::string(r.method) + " " + r.target + " " + r.body);
        auto parsed = parse_request(r.method, r.target, r.body);
        const ApiError* e = std::get_if<ApiError>(&parsed);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, r.status);
        EXPECT_NE(e->message.find(r.message), std::string::npos) << e->message;
    }
}

TEST(WebRequest, AnOutOfRangeValueCarriesItsRange) {
    auto parsed = parse_request("PUT", "/api/settings/brightness-r", R"({"value": 99999})");
    EXPECT_EQ(std::get<ApiError>(parsed).range, "-2048..2047");
}

TEST(WebRequest, ValuesComeInTheToolsUnitsAndNames) {
    struct Case {
        const char* name;
        const char* body;
        int value;
        Selection selection;
    };
    const Case cases[] = {
        {"brightness-r", R"({"value": -10, "channel": 1})", -10, {1, 1}},
        {"brightness-r", R"({"value": "-0x10"})", -16, {0, 1}},
        {"upside-down", R"({"value": true})", 1, {0, 1}},
        {"upside-down", R"({"value": "off", "channel": 1})", 0, {1, 1}},
        {"layout", R"({"value": "sbs"})", 3, {0, 1}},
        {"timing-hsync", R"({"value": 44, "output": 2})", 44, {0, 2}},
        // A whole number written with an exponent is that number.
        {"brightness-r", R"({"value": 1e2})", 100, {0, 1}},
        {"timing-rate", R"({"value": 59.94})", 5994, {0, 1}},
        {"timing-rate", R"({"value": 59.9})", 5990, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.body);
        auto parsed = parse_request("PUT", std::string("/api/settings/") + c.name, c.body);
        const ApiRequest* r = std::get_if<ApiRequest>(&parsed);
        ASSERT_NE(r, nullptr) << std::get<ApiError>(parsed).message;
        EXPECT_EQ(r->endpoint, Endpoint::PutSetting);
        EXPECT_EQ(r->setting->name, c.name);
        EXPECT_EQ(r->value, c.value);
        EXPECT_EQ(r->selection.channel, c.selection.channel);
        EXPECT_EQ(r->selection.output, c.selection.output);
    }
}

TEST(WebRequest, AFormatIsKeptAsGivenForTheBoardsTable) {
    auto parsed = parse_request("PUT", "/api/settings/output-format",
                                R"({"value": "1280x720p60", "output": 2})");
    const ApiRequest& r = std::get<ApiRequest>(parsed);
    EXPECT_EQ(r.format, "1280x720p60");
    EXPECT_EQ(r.selection.output, 2);
    // An integer is a row: names used twice are told apart so.
    auto row = parse_request("PUT", "/api/settings/output-format", R"({"value": 4})");
    EXPECT_EQ(std::get<ApiRequest>(row).format, "4");
}

TEST(WebRequest, EveryEndpointIsReached) {
    struct Case {
        const char* method;
        const char* target;
        Endpoint endpoint;
    };
    const Case cases[] = {
        {"GET", "/api/status", Endpoint::Status},
        {"GET", "/api/settings?channel=1&output=2", Endpoint::Settings},
        {"GET", "/api/settings/brightness-%72?channel=1", Endpoint::GetSetting},
        {"GET", "/api/actions", Endpoint::Actions},
        {"POST", "/api/actions/auto-adjust", Endpoint::Action},
        {"GET", "/api/formats", Endpoint::Formats},
        {"GET", "/api/registers/0x17", Endpoint::Registers},
        {"GET", "/api/i2c/hdmi-tx1", Endpoint::I2c},
        {"POST", "/api/upload/table", Endpoint::Upload},
        {"GET", "/api/events", Endpoint::Events},
        {"GET", "/api/snapshot/2.png", Endpoint::Snapshot},
        {"GET", "/api/preset", Endpoint::Preset},
        {"GET", "/api/presets", Endpoint::Presets},
        {"GET", "/api/presets/studio", Endpoint::GetPreset},
        {"PUT", "/api/presets/studio", Endpoint::SavePreset},
        {"POST", "/api/presets/studio/load?force=true", Endpoint::LoadPreset},
        {"POST", "/api/settings/hue/reset", Endpoint::Reset},
        {"GET", "/api/six-axis?channel=1", Endpoint::GetSixAxis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto parsed = parse_request(c.method, c.target, "");
        const ApiRequest* r = std::get_if<ApiRequest>(&parsed);
        ASSERT_NE(r, nullptr) << std::get<ApiError>(parsed).message;
        EXPECT_EQ(r->endpoint, c.endpoint);
    }
    const std::string preset = R"({"format": "c812-preset", "version": 1})";
    for (const char* name : {"diff", "load"}) {
        auto sent = parse_request("POST", std::string("/api/preset/") + name, preset);
        ASSERT_TRUE(std::holds_alternative<ApiRequest>(sent)) << name;
        EXPECT_EQ(std::get<ApiRequest>(sent).endpoint,
                  name == std::string("diff") ? Endpoint::PresetDiff : Endpoint::PresetLoad);
        EXPECT_TRUE(std::get<ApiRequest>(sent).preset.has_value());
    }
    auto six = std::get<ApiRequest>(
        parse_request("PUT", "/api/six-axis", R"({"channel": 1, "set": {"red": {"gain": 150}}})"));
    EXPECT_EQ(six.endpoint, Endpoint::PutSixAxis);
    EXPECT_EQ(six.selection.channel, 1);
    EXPECT_EQ(six.six_axis["red"]["gain"], 150);
    auto bank = std::get<ApiRequest>(parse_request("GET", "/api/registers/0x17", ""));
    EXPECT_EQ(bank.bank, 0x17);
    auto picture = std::get<ApiRequest>(parse_request("GET", "/api/snapshot/2.png", ""));
    EXPECT_EQ(picture.output, 2);
    auto sel = std::get<ApiRequest>(parse_request("GET", "/api/settings?channel=1&output=2", ""));
    EXPECT_EQ(sel.selection.channel, 1);
    EXPECT_EQ(sel.selection.output, 2);
}

TEST(WebRequest, TheBodyKindIsKnownBeforeTheBodyIsRead) {
    struct Case {
        const char* method;
        const char* target;
        BodyKind kind;
    };
    const Case cases[] = {
        {"GET", "/api/status", BodyKind::None},
        {"HEAD", "/api/settings/hue", BodyKind::None},
        {"PUT", "/api/settings/hue", BodyKind::Json},
        {"POST", "/api/actions/auto-adjust", BodyKind::Json},
        {"POST", "/api/upload/table", BodyKind::Upload},
        // The path as the parser reads it, %-escapes decoded.
        {"POST", "/api/%75pload/gpio", BodyKind::Upload},
        {"POST", "/api/upload/%67pio", BodyKind::Upload},
        {"PUT", "/api/%73ettings/hue", BodyKind::Json},
        {"POST", "/api/preset/load", BodyKind::Json},
        {"POST", "/api/preset/diff", BodyKind::Json},
        {"PUT", "/api/presets/studio", BodyKind::Json},
        {"POST", "/api/presets/studio/load", BodyKind::Json},
        {"POST", "/api/reset", BodyKind::Json},
        {"POST", "/api/settings/hue/reset", BodyKind::Json},
        {"PUT", "/api/six-axis", BodyKind::Json},
        {"GET", "/api/preset", BodyKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto kind = body_kind(c.method, c.target);
        ASSERT_TRUE(std::holds_alternative<BodyKind>(kind)) << std::get<ApiError>(kind).message;
        EXPECT_EQ(std::get<BodyKind>(kind), c.kind);
    }
    // What the request gets whatever its body, known before the body is read.
    const Refusal refused[] = {
        {"DELETE", "/api/settings/hue", "", 405, "DELETE"},
        {"GET", "/api/upload/table", "", 405, "only POST"},
        {"PUT", "/api/actions/auto-adjust", "", 405, "only POST"},
        {"POST", "/api/nothing/x", "", 404, "no such endpoint"},
        {"POST", "/api/%zzpload/gpio", "", 400, "%-escape"},
    };
    for (const Refusal& r : refused) {
        SCOPED_TRACE(std::string(r.method) + " " + r.target);
        auto kind = body_kind(r.method, r.target);
        ASSERT_TRUE(std::holds_alternative<ApiError>(kind));
        EXPECT_EQ(std::get<ApiError>(kind).status, r.status);
        EXPECT_NE(std::get<ApiError>(kind).message.find(r.message), std::string::npos);
    }
    for (const char* method : {"DELETE", "PATCH", "OPTIONS", "get"}) {
        auto kind = body_kind(method, "/api/settings/hue");
        ASSERT_TRUE(std::holds_alternative<ApiError>(kind)) << method;
        EXPECT_EQ(std::get<ApiError>(kind).status, 405) << method;
    }
}

TEST(WebRequest, ABodyOverItsBoundIsRefused) {
    std::string body = R"({"value": 1, "pad": ")" + std::string(kMaxJsonBody, ' ') + "\"}";
    auto parsed = parse_request("PUT", "/api/settings/hue", body);
    EXPECT_EQ(std::get<ApiError>(parsed).status, 413);
}

} // namespace
} // namespace c812::host
