// One description of the commands: the host tool's command table, the
// board's dispatcher and docs/protocol.md must agree on every row (group,
// function, b4, setting or query, acknowledgement, reply layout). The board
// is asked every query a frame can make; the document's command table is
// read as a table.
#include "command_table.h"
#include "line_reader.h"
#include "reference.h"

#include "host/in_process_line.h"
#include "support/generated_section.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace c812::host {
namespace {

using namespace std::chrono_literals;

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A row of the document's command table.
struct DocRow {
    int group;
    std::vector<int> functions;
    std::optional<std::set<int>> b4; // nothing: any b4
    std::string reply;
    std::string line;
};

std::vector<int> numbers_in(const std::string& text) {
    std::vector<int> v;
    std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        v.push_back(std::stoi(it->str()));
    return v;
}

// "4, 6, 8", "11…45 odd", "20 … 30 even", "9, 13, 21…37, 49"
std::vector<int> functions_of(const std::string& cell) {
    std::vector<int> v;
    std::stringstream in(cell);
    for (std::string part; std::getline(in, part, ',');) {
        std::vector<int> n = numbers_in(part);
        if (part.find("…") == std::string::npos || n.size() < 2) {
            v.insert(v.end(), n.begin(), n.end());
            continue;
        }
        for (int f = n[0]; f <= n[1]; f += 2)
            v.push_back(f);
    }
    return v;
}

// "b4 = 0–3", "b4 = 0 / 1 / 2", "b4 = 6"; every mention of b4 counts.
std::optional<std::set<int>> b4_of(const std::string& cell) {
    std::regex mention("b4 = ([0-9]+)((?:–[0-9]+)|(?: / [0-9]+)*)");
    std::set<int> values;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), mention);
         it != std::sregex_iterator(); ++it) {
        std::vector<int> n = numbers_in(it->str());
        if (it->str(2).find("–") != std::string::npos) {
            for (int b = n.at(0); b <= n.at(1); ++b)
                values.insert(b);
        } else {
            values.insert(n.begin(), n.end());
        }
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

std::vector<DocRow> protocol_commands() {
    std::stringstream page(file_text(C812_SOURCE_DIR "/docs/protocol.md"));
    std::vector<DocRow> rows;
    bool in_table = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind("| group | function | bytes |", 0) == 0) {
            in_table = true;
            continue;
        }
        if (!in_table || line.rfind("|---", 0) == 0)
            continue;
        if (line.empty())
            break;
        std::vector<std::string> cells;
        std::stringstream in(line.substr(1));
        for (std::string cell; std::getline(in, cell, '|');)
            cells.push_back(trimmed(cell));
        if (cells.size() < 5)
            continue;
        const std::string& reply = cells.back();
        rows.push_back({std::stoi(cells[0], nullptr, 16), functions_of(cells[1]), b4_of(cells[2]),
                        reply, line});
    }
    return rows;
}

// The document's rows for a frame; b4 matters where the frame's b4 is fixed.
std::vector<const DocRow*> rows_for(const std::vector<DocRow>& rows, int group, int function,
                                    std::optional<int> b4) {
    std::vector<const DocRow*> found;
    for (const DocRow& r : rows) {
        if (r.group != group ||
            std::find(r.functions.begin(), r.functions.end(), function) == r.functions.end())
            continue;
        if (b4 && r.b4 && r.b4->count(*b4) == 0)
            continue;
        found.push_back(&r);
    }
    return found;
}

bool acknowledged(const std::vector<const DocRow*>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const DocRow* r) { return r->reply.rfind("ACK", 0) == 0; });
}

// Where the value travels in b4, b4 is no fixed part of the frame.
std::optional<int> fixed_b4(const Command& c, std::optional<Slot> slot) {
    if (slot && (*slot == Slot::B4 || *slot == Slot::W))
        return std::nullopt;
    return c.b4;
}

TEST(ProtocolDocument, ListsEveryCommandOfTheTableWithItsReply) {
    const std::vector<DocRow> rows = protocol_commands();
    ASSERT_GT(rows.size(), 50u);
    for (const Setting& s : settings()) {
        if (s.settable()) {
            auto found = rows_for(rows, s.group, s.set_function, fixed_b4(s.set_bytes, s.slot));
            EXPECT_FALSE(found.empty())
                << s.name
                << ": no row for its setting frame in the \"Commands\" table of docs/protocol.md";
            if (!found.empty()) {
                EXPECT_EQ(acknowledged(found), s.set_acks) << s.name << ": " << found[0]->line;
            }
        }
        if (s.readable()) {
            const bool indexed = s.layout == Layout::Indexed || s.query_b4 != 0;
            auto found = rows_for(rows, s.group, s.query_function,
                                  indexed ? std::optional<int>(s.query_b4) : std::nullopt);
            ASSERT_FALSE(found.empty())
                << s.name
                << ": no row for its query in the \"Commands\" table of docs/protocol.md (the one "
                   "the board answers by; \"Queries by setting\" is generated)";
            EXPECT_EQ(found[0]->reply, layout_letter(s.layout)) << s.name << ": " << found[0]->line;
        }
    }
    for (const Action& a : actions()) {
        auto found =
            rows_for(rows, a.command.group, a.command.function, fixed_b4(a.command, a.argument));
        ASSERT_FALSE(found.empty()) << a.name;
        EXPECT_EQ(acknowledged(found), a.acks) << a.name << ": " << found[0]->line;
    }
    for (const ModeField& f : mode_fields()) {
        auto found = rows_for(rows, proto::kOutputFormat, f.function, std::nullopt);
        ASSERT_FALSE(found.empty()) << f.name;
        EXPECT_EQ(found[0]->reply, "X") << f.name;
    }
}

// Frames of the document the tool does not offer by name, and why.
const std::set<std::pair<int, int>> kNotOffered = {
    {0x69, 0},  // raw register write: the tool writes through the register console
    {0x6D, 0},  // zoom: the same input window as the crop settings
    {0x73, 40}, // dual-input mode: one wide picture over both inputs
    {0x76, 30}, // layer alphas: the tool sets the window alphas
    {0x76, 32},
};

TEST(ProtocolDocument, ListsNoCommandTheTableLacks) {
    std::set<std::pair<int, int>> known = kNotOffered;
    for (const Setting& s : settings()) {
        known.insert({s.group, s.set_function});
        known.insert({s.group, s.query_function});
    }
    for (const Action& a : actions())
        known.insert({a.command.group, a.command.function});
    for (const ModeField& f : mode_fields())
        known.insert({proto::kOutputFormat, f.function});
    for (int f : {proto::kRegisterRead, proto::kVersion})
        known.insert({proto::kSystem, f});
    for (int f : {proto::kSelectOutput, proto::kSelectedChannel, proto::kSelectChannel})
        known.insert({proto::kMultiWindow, f});
    for (int f : {1, 2, 4})
        known.insert({proto::kUpload, f});
    for (const DocRow& r : protocol_commands()) {
        // The long frames have their own section and no setting.
        if (r.group >= 0xF0)
            continue;
        for (int f : r.functions)
            EXPECT_TRUE(known.count({r.group, f})) << r.line;
    }
}

TEST(ProtocolDocument, CarriesTheQueryTableMadeFromTheCommandTable) {
    EXPECT_TRUE(c812::test::carries_section(C812_SOURCE_DIR "/docs/protocol.md",
                                            "<!-- queries: c812ctl reference --queries -->",
                                            "<!-- end of queries -->", query_table_text(),
                                            "build/default/c812ctl reference --queries"));
}

class BoardDispatcher : public c812::test::SimFixture {
  protected:
    void SetUp() override {
        start_up();
        forget_output();
        line = std::make_unique<test::InProcessLine>(console);
    }
    // The board's data reply to one frame, straight from its output.
    std::optional<Reply> answer(const Command& c) {
        line->write(encode(c) + "\n");
        LineReader reader;
        reader.feed(line->read(0ms));
        while (std::optional<std::string> l = reader.next()) {
            if (std::optional<Reply> r = decode_reply(*l); r && !r->is_ack)
                return r;
        }
        return std::nullopt;
    }

    std::unique_ptr<test::InProcessLine> line;
};

constexpr int kB4Probed = 16;

TEST_F(BoardDispatcher, AnswersExactlyTheQueriesOfTheTable) {
    // b4 values the table queries per group and function; nothing: any b4.
    // A query reads b4 when one of its settings is indexed or names a b4.
    std::map<std::pair<int, int>, std::optional<std::set<int>>> table;
    for (const Setting& s : settings()) {
        if (s.readable() && (s.layout == Layout::Indexed || s.query_b4 != 0))
            table[{s.group, s.query_function}] = std::set<int>{};
    }
    for (const Setting& s : settings()) {
        if (!s.readable())
            continue;
        auto& b4 = table[{s.group, s.query_function}];
        if (b4)
            b4->insert(s.query_b4);
    }
    for (const ModeField& f : mode_fields())
        table[{proto::kOutputFormat, f.function}] = std::nullopt;
    for (int f : {proto::kRegisterRead, proto::kVersion})
        table[{proto::kSystem, f}] = std::nullopt;
    table[{proto::kMultiWindow, proto::kSelectedChannel}] = std::nullopt;

    // Every group the dispatcher knows but the upload and title groups,
    // whose odd functions act (the upload takes the line, 0x95/25 the logo).
    const int groups[] = {0x69, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x72, 0x73,
                          0x74, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x80};
    for (int g : groups) {
        for (int f = 1; f < 64; f += 2) {
            std::set<int> answered;
            for (int b4 = 0; b4 < kB4Probed; ++b4) {
                if (answer({static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(f),
                            static_cast<std::uint8_t>(b4)}))
                    answered.insert(b4);
            }
            auto in_table = table.find({g, f});
            if (in_table == table.end()) {
                EXPECT_TRUE(answered.empty()) << "the board answers " << std::hex << g << "/"
                                              << std::dec << f << ", which the table lacks";
                continue;
            }
            std::set<int> expected;
            if (in_table->second) {
                expected = *in_table->second;
            } else {
                for (int b4 = 0; b4 < kB4Probed; ++b4)
                    expected.insert(b4);
            }
            EXPECT_EQ(answered, expected) << std::hex << g << "/" << std::dec << f;
        }
    }
    // 0x73/42 is the one even query.
    EXPECT_TRUE(answer({0x73, 42}));
}

TEST_F(BoardDispatcher, RepliesInTheLayoutTheTableReads) {
    for (const Setting& s : settings()) {
        if (!s.readable())
            continue;
        std::optional<Reply> r = answer(query_command(s));
        ASSERT_TRUE(r) << s.name;
        const auto& b = r->bytes;
        EXPECT_EQ(b[0], 1) << s.name;
        switch (s.layout) {
        case Layout::Byte:
            EXPECT_EQ(b[2] | b[3], 0) << s.name;
            break;
        case Layout::Word:
            EXPECT_EQ(b[3], 0) << s.name;
            break;
        case Layout::Indexed:
            EXPECT_EQ(b[1], s.query_b4) << s.name;
            break;
        case Layout::PairFirst:
        case Layout::PairSecond:
            EXPECT_EQ(b[1], 0) << s.name;
            break;
        }
    }
}

} // namespace
} // namespace c812::host
