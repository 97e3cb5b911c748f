// The link to a board whose line misbehaves: replies that come late, are
// swapped or garbled, or were pending before the tool came. Whatever the
// line does, a value read is the value the board holds, or the read fails.
#include "board_control.h"
#include "command_table.h"

#include "core/globals.h"
#include "host/in_process_line.h"
#include "support/case_name.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace c812::host {
namespace {

using namespace std::chrono_literals;

enum class Fault {
    None,
    Pending, // a version reply waits on the line before the first exchange
    Held,    // the board's answers to the first request come after it timed out
    Swapped, // each pair of replies arrives in the other order
    Garbled, // each data reply carries two more digits
};

// The simulated board's line with a fault between it and the library.
class FaultyLine : public Transport {
  public:
    FaultyLine(Transport& board, Fault fault) : board_(board), fault_(fault) {
        if (fault == Fault::Pending)
            out_ = ":FRVC0601015f00\r\n";
        holding_ = fault == Fault::Held;
    }
    void write(std::string_view bytes) override { board_.write(bytes); }
    std::string read(std::chrono::milliseconds timeout) override {
        std::string text = board_.read(timeout);
        partial_ += text;
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            pass(partial_.substr(0, end + 1));
            partial_.erase(0, end + 1);
        }
        if (holding_)
            return {};
        return std::exchange(out_, {});
    }
    // The held answers go out with whatever comes next.
    void release() { holding_ = false; }

  private:
    void pass(std::string line) {
        const bool data = line.rfind(":FRVC0601", 0) == 0;
        if (fault_ == Fault::Garbled && data)
            line.insert(line.find_first_of("\r\n"), "ff");
        if (fault_ == Fault::Swapped && data) {
            if (swap_.empty()) {
                swap_ = line;
                return;
            }
            line += std::exchange(swap_, {});
        }
        out_ += line;
    }

    Transport& board_;
    Fault fault_;
    bool holding_ = false;
    std::string partial_;
    std::string out_;
    std::string swap_;
};

struct FaultCase {
    const char* name;
    Fault fault;
    // The first read answers; else it fails, and a second read answers
    // once the line behaves (Held) or fails as well.
    bool first_answers;
    bool second_answers;
};

class MisbehavingLine : public c812::test::SimFixture,
                        public ::testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override {
        start_up();
        board_line = std::make_unique<test::InProcessLine>(console);
        line = std::make_unique<FaultyLine>(*board_line, GetParam().fault);
        link = std::make_unique<BoardLink>(*line, 100ms);
        board = std::make_unique<BoardControl>(*link);
    }

    std::unique_ptr<test::InProcessLine> board_line;
    std::unique_ptr<FaultyLine> line;
    std::unique_ptr<BoardLink> link;
    std::unique_ptr<BoardControl> board;
};

// What the freshly started board holds, or an exception.
void expect_board_values(BoardControl& board, bool answers) {
    std::vector<const Setting*> names;
    for (const char* n : {"brightness-r", "contrast-r", "hue", "gamma"})
        names.push_back(find_setting(n));
    if (!answers) {
        EXPECT_THROW(board.get(names, {}), NoReply);
        return;
    }
    std::vector<std::optional<int>> values = board.get(names, {});
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(values[i], names[i]->default_value(0)) << names[i]->name;
}

TEST_P(MisbehavingLine, AValueReadIsTheBoardsOrTheReadFails) {
    const FaultCase& c = GetParam();
    expect_board_values(*board, c.first_answers);
    line->release();
    expect_board_values(*board, c.second_answers);
}

const FaultCase kFaultCases[] = {
    {"InStep", Fault::None, true, true},
    {"PendingReplyIsDrained", Fault::Pending, true, true},
    {"LateRepliesAreNotTakenForTheNextQuery", Fault::Held, false, true},
    {"SwappedReplies", Fault::Swapped, false, false},
    {"GarbledReplies", Fault::Garbled, false, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, MisbehavingLine, ::testing::ValuesIn(kFaultCases),
                         c812::test::CaseName{});

class InStepLine : public c812::test::SimFixture {
  protected:
    void SetUp() override {
        start_up();
        line = std::make_unique<test::InProcessLine>(console);
        link = std::make_unique<BoardLink>(*line, 100ms);
        board = std::make_unique<BoardControl>(*link);
    }

    std::unique_ptr<test::InProcessLine> line;
    std::unique_ptr<BoardLink> link;
    std::unique_ptr<BoardControl> board;
};

// A query among an exchange's lines whose reply equals the version reply
// (window height 95 of channel 1: 01 01 5f 00) does not end the exchange.
TEST_F(InStepLine, AReplyEqualToTheVersionReplyIsAnExchangesReplyLikeAnyOther) {
    const Setting& height = *find_setting("window-height");
    board->set({{&height, 95}}, {1, 1});
    Received r = link->exchange(query_command(height));
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(reply_text(r.replies[0]), ":FRVC0601015f00");
    EXPECT_EQ(board->get({find_setting("brightness-r"), &height}, {1, 1}),
              (std::vector<std::optional<int>>{0, 95}));
}

// A value outside its setting's range is no value of it: the reply is shown.
TEST_F(InStepLine, AValueOutsideItsSettingsRangeIsABadReply) {
    g.PM_CONTRAST_R[0] = 65526;
    try {
        board->get({find_setting("contrast-r")}, {});
        FAIL() << "a contrast of 65526 % was taken";
    } catch (const BadReply& e) {
        EXPECT_STREQ(e.what(),
                     "the board's reply does not fit contrast-r (0..400): :FRVC0601f6ff00");
    }
}

} // namespace
} // namespace c812::host
