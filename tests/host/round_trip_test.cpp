// Every command of the table against the simulated board, through the host
// library: a setting is changed on channel 1 and output 2 and read back (or,
// where the board cannot report it, found in the board's store), and the
// same setting of channel 0 and output 1 stays as it was.
#include "board_control.h"
#include "command_table.h"
#include "setting_values.h"

#include "core/globals.h"
#include "host/board_session.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace c812::host {
namespace {

using namespace std::chrono_literals;

// Channels count from 0 and outputs from 1. The two selections differ in both members, so a value
// that lands on the wrong one shows.
const Selection kSelected{1, 2};
const Selection kOther{0, 1};

// Settings the board cannot report, where the test finds them in its store
// (for channel 1 and output 2), and values it can report, read there as well.
const std::map<std::string_view, std::function<int()>> kStored = {
    {"freeze", [] { return g.PM_FREEZE[1]; }},
    {"rotate", [] { return g.PM_FLIP_90DEGREE[1]; }},
    {"invert", [] { return g.PM_COLOR_INVERT[1]; }},
    {"no-signal-black", [] { return g.PM_NO_SIGNAL_BLACK[1]; }},
    {"input-htotal", [] { return g.PI_HTOTAL[1]; }},
    {"input-vtotal", [] { return g.PI_VTOTAL[1]; }},
    {"input-width", [] { return g.PI_ACT_HW[1]; }},
    {"input-height", [] { return g.PI_ACT_VW[1]; }},
    {"histogram", [] { return g.PM_DIS_HISTOGRAM[1]; }},
    {"fade-time", [] { return g.PM_FADE_IN_FADE_OUT_TIME; }},
    {"color-key-alpha", [] { return g.PM_COLOR_KEY_ALPHA; }},
    {"genlock", [] { return g.PM_GENLOCK_ON_OFF; }},
    {"timing-hstart", [] { return g.P2_PANEL_ACT_HST; }},
    {"timing-vstart", [] { return g.P2_PANEL_ACT_VST; }},
    {"signal-id", [] { return g.PM_SIGMODE[1]; }},
    {"field-rate", [] { return g.InputFormat_FV[1]; }},
    {"format-changed", [] { return g.InputFormat_Changed[1]; }},
    {"genlock-type", [] { return static_cast<int>(g.GENLOCK_Type); }},
    {"layer", [] { return g.PM_LAYER; }},
    {"logo-width", [] { return g.PM_IWIN_HW_LOGO; }},
    {"logo-height", [] { return g.PM_IWIN_VW_LOGO; }},
    {"logo-x", [] { return g.PM_IWIN_HST_LOGO; }},
    {"logo-y", [] { return g.PM_IWIN_VST_LOGO; }},
    {"logo-format", [] { return g.PM_IFORMAT_LOGO; }},
};

// One value for the whole board, though set through the selected channel.
bool shared_by_channels(const Setting& s) {
    return s.name == "scaling";
}

// A value in the setting's range that reads back differently from current.
int other_value(const Setting& s, int current) {
    if (s.type == Type::Menu) {
        for (std::size_t k = 1; k < s.menu.size(); ++k) {
            std::size_t i = (static_cast<std::size_t>(current) + k) % s.menu.size();
            if (s.menu[i].read_code != s.menu[static_cast<std::size_t>(current)].read_code)
                return static_cast<int>(i);
        }
    }
    if (s.type == Type::Bool)
        return current != 0 ? 0 : 1;
    // Within the range: the board reports back only what the setting can be.
    if (current != s.min + 1)
        return s.min + 1;
    return s.min + 2 <= s.max ? s.min + 2 : s.min;
}

struct Case {
    std::string name;
    const Setting* setting;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
    // bytes of the struct.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

std::vector<Case> setting_cases() {
    std::vector<Case> cases;
    for (const Setting& s : settings()) {
        // Dashes are not allowed in a GoogleTest parameter name, so color-key-alpha runs as
        // color_key_alpha. The case points to the table's row and does not copy it.
        std::string name(s.name);
        for (char& c : name)
            c = c == '-' ? '_' : c;
        cases.push_back({name, &s});
    }
    return cases;
}

using test::BoardSession;

class SettingRoundTrip : public BoardSession, public ::testing::WithParamInterface<Case> {};

TEST_P(SettingRoundTrip, ReachesTheSelectedChannelOrOutputOnly) {
    const Setting& s = *GetParam().setting;
    auto stored = kStored.find(s.name);
    // A setting that can only be read has nothing to change, so the reply is compared with the
    // board's own store.
    if (!s.settable()) {
        ASSERT_NE(stored, kStored.end()) << "no store reference for " << s.name;
        int expected = stored->second();
        EXPECT_EQ(get(s, kSelected), expected);
        return;
    }
    std::optional<int> other_before;
    // Settings of system scope and scaling hold one value for the board, so the second selection
    // would rightly change with the first.
    if (s.readable() && s.scope != Scope::System && !shared_by_channels(s))
        other_before = get(s, kOther);
    int current = 0;
    if (s.readable()) {
        std::optional<int> v = get(s, kSelected);
        ASSERT_TRUE(v) << "no fitting reply";
        current = *v;
    } else {
        // Without a query the store is the only witness, so such a setting needs an entry in
        // kStored.
        ASSERT_NE(stored, kStored.end()) << "no store reference for " << s.name;
        current = stored->second();
    }
    const int value = other_value(s, current);
    board->set({{&s, value}}, kSelected);
    if (s.readable()) {
        std::optional<int> now = get(s, kSelected);
        ASSERT_TRUE(now);
        // Codes are compared, not positions, because a menu item may read back as another item
        // with the same code.
        EXPECT_EQ(read_code(s, *now), read_code(s, value))
            << format_value(s, value) << " set, " << format_value(s, *now) << " read";
    } else {
        // A menu item's position is what the board keeps (freeze on: 1).
        EXPECT_EQ(stored->second(), value);
    }
    if (other_before) {
        EXPECT_EQ(get(s, kOther), other_before);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, SettingRoundTrip, ::testing::ValuesIn(setting_cases()),
                         [](const auto& info) { return info.param.name; });

struct ActionCase {
    std::string name;
    const Action* action;
    friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<ActionCase> action_cases() {
    std::vector<ActionCase> cases;
    for (const Action& a : actions()) {
        std::string name(a.name);
        for (char& c : name)
            c = c == '-' ? '_' : c;
        cases.push_back({name, &a});
    }
    return cases;
}

class ActionRoundTrip : public BoardSession, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionRoundTrip, IsAcknowledgedAsTheTableSaysAndLeavesTheLinkInStep) {
    const Action& a = *GetParam().action;
    Received r = board->run(a, a.max, kSelected);
    const bool acked =
        std::any_of(r.replies.begin(), r.replies.end(), [](const Reply& x) { return x.is_ack; });
    EXPECT_EQ(acked, a.acks);
    // A late or surplus reply to the action could be taken for the answer to this query, so a
    // correct version shows that the link is in step.
    EXPECT_EQ(board->version(), "1.95");
    EXPECT_EQ(g.PM_CHANNEL, a.scope == Scope::Channel ? 1 : g.PM_CHANNEL);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, ActionRoundTrip, ::testing::ValuesIn(action_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(BoardSession, ReadsTheModeTableUpToItsLastRow) {
    const std::vector<ModeRow>& rows = board->mode_table();
    // Must hold before the loop, which uses the row numbers as indexes into the board's table.
    ASSERT_EQ(static_cast<int>(rows.size()), g.imode_p);
    for (const ModeRow& r : rows) {
        const Imode_Record& m = g.imode[r.row];
        EXPECT_EQ(r.field("htotal"), m.HTOTAL) << r.row;
        EXPECT_EQ(r.field("width"), m.ACT_HW) << r.row;
        EXPECT_EQ(r.field("rate"), m.FV) << r.row;
        EXPECT_EQ(r.field("interlaced"), m.SCAN_MODE) << r.row;
    }
    // Names resolve to row numbers, and one that matches no row gives nothing instead of the
    // nearest rate.
    EXPECT_EQ(board->find_format("1920x1080p60"), 11);
    EXPECT_EQ(board->find_format("720x480i59.94"), 0);
    EXPECT_EQ(board->find_format("1920x1080p61"), std::nullopt);
}

TEST_F(BoardSession, AFreshBoardHoldsEveryDefaultTheTableGives) {
    // As the program starts: both inputs identified, which decides the rest.
    set_up_both_channels();
    for (const Setting& s : settings()) {
        for (int channel : {0, 1}) {
            std::optional<int> d = s.default_value(channel);
            if (!d || s.read_clears)
                continue;
            if (s.readable()) {
                EXPECT_EQ(get(s, {channel, channel + 1}), d) << s.name << " of " << channel;
            } else if (auto stored = kStored.find(s.name);
                       stored != kStored.end() && channel == 1) {
                EXPECT_EQ(stored->second(), *d) << s.name;
            }
        }
    }
}

TEST(BoardLinkWait, EndsAtTheTimeoutOfTheRequestWhateverElseArrives) {
    struct Talker : Transport {
        bool chatter = false;
        void write(std::string_view) override {}
        std::string read(std::chrono::milliseconds) override {
            return chatter ? "Set System Param\r\n" : "";
        }
    };
    for (bool chatter : {false, true}) {
        Talker board;
        board.chatter = chatter;
        BoardLink link(board, 20ms);
        EXPECT_THROW(link.exchange(proto::version_query()), NoReply) << chatter;
        EXPECT_THROW(link.query_all({proto::version_query()}), NoReply) << chatter;
    }
}

} // namespace
} // namespace c812::host
