#include "status_commands.h"

#include "board_report.h"
#include "mode_table_file.h"
#include "transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace c812::host {

ordered_json status(BoardControl& board, bool json) {
    const BoardStatus st = board.status();
    if (json)
        return status_json(st);
    const Setting& input = *find_setting("input");
    const Setting& layout = *find_setting("layout");
    std::printf("firmware:   %s\nlayout:     %s\ngenlock:    %s\n", st.firmware.c_str(),
                st.layout ? format_value(layout, *st.layout).c_str() : "(no answer)",
                st.genlock_type == 1 ? "multi-sync circuit" : "no multi-sync circuit");
    for (const ChannelStatus& c : st.channels) {
        std::string text =
            "input " + (c.input ? format_value(input, *c.input) : std::string("(no answer)"));
        if (!c.signal_id) {
            text += ", no signal";
        } else {
            text += ", signal " + std::to_string(*c.signal_id);
            if (!c.format.empty())
                text += " (" + c.format + ")";
            if (c.field_rate) {
                char rate[32];
                std::snprintf(rate, sizeof rate, ", field rate %.2f Hz", hertz(*c.field_rate));
                text += rate;
            }
        }
        std::printf("channel %d:  %s\n", c.channel, text.c_str());
    }
    for (const OutputStatus& o : st.outputs) {
        std::string format = o.format_row
                                 ? "format " + std::to_string(*o.format_row) + " (" + o.format + ")"
                                 : std::string("format not set");
        char rate[32] = "rate not reported";
        if (o.rate)
            std::snprintf(rate, sizeof rate, "%.2f Hz", hertz(*o.rate));
        std::printf("output %d:   %s, %dx%d total, %dx%d active, %s, %s\n", o.output,
                    format.c_str(), o.htotal, o.vtotal, o.hactive, o.vactive, rate,
                    o.interlaced ? "interlaced" : "progressive");
    }
    return nullptr;
}

void add_status(Tool& t) {
    auto* sub = t.app.add_subcommand("status", "inputs, signals and outputs");
    plan(t, sub, {"status"}, [&t](const Given&) {
        return Step([&t](Connection& c) { return status(c.board(), t.o.json); });
    });
}

void add_version(Tool& t) {
    auto* sub = t.app.add_subcommand("version", "firmware version of the board");
    plan(t, sub, {"version"}, [&t](const Given&) {
        return Step([&t](Connection& c) {
            std::string v = c.board().version();
            if (!t.o.json)
                std::printf("firmware version %s\n", v.c_str());
            return ordered_json{{"firmware", v}};
        });
    });
}

namespace {

// The shipped mode table beside the board program: the columns the board
// does not report come from it.
std::string shipped_mode_table(const GlobalOptions& o) {
    const std::filesystem::path program =
        o.program.empty() ? find_board_program() : std::filesystem::path(o.program);
    std::ifstream in(program.parent_path() / "ORVANTA_SigModeTBL.csv");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

void add_formats(Tool& t) {
    auto* sub = t.app.add_subcommand("formats", "the board's mode table, row by row");
    sub->add_option("--csv", "write the table as CSV to FILE (- for standard output)")
        ->type_name("FILE");
    plan(t, sub, {"formats"}, [&t](const Given& g) {
        auto csv = std::make_shared<std::string>(g.value("--csv"));
        // One document on standard output: the table goes to a file.
        if (t.o.json && *csv == "-")
            throw UsageError("--json and --csv - both write to standard output: give --csv FILE");
        return Step([&t, csv](Connection& c) {
            BoardControl& board = c.board();
            const std::vector<ModeRow>& rows = board.mode_table();
            auto fields = mode_fields();
            ordered_json list = ordered_json::array();
            for (const ModeRow& r : rows)
                list.push_back(mode_row_json(r));
            if (!csv->empty()) {
                std::ofstream file;
                if (*csv != "-") {
                    file.open(*csv);
                    if (!file)
                        throw Refused("cannot write " + *csv + ": " + std::strerror(errno));
                }
                std::ostream& out = *csv == "-" ? std::cout : file;
                out << mode_table_csv(rows, shipped_mode_table(t.o));
                out.flush();
                if (!out)
                    throw Refused("cannot write " + *csv + ": " + std::strerror(errno));
            } else if (!t.o.json) {
                std::printf("%4s %-18s %6s %7s %6s %6s %7s %6s %6s %5s %5s %4s %4s %8s %4s %4s\n",
                            "row", "name", "htotal", "vtotal", "width", "height", "rate", "hstart",
                            "vstart", "hsync", "vsync", "hpol", "vpol", "pclk", "vic", "dmt");
                for (const ModeRow& r : rows) {
                    auto num = [&](std::string_view name) {
                        for (const ModeField& f : fields) {
                            if (f.name == name)
                                return scaled_text(r.field(name), f.per_unit);
                        }
                        return std::string();
                    };
                    std::printf(
                        "%4d %-18s %6s %7s %6s %6s %7s %6s %6s %5s %5s %4s %4s %8s %4s %4s\n",
                        r.row, r.name().c_str(), num("htotal").c_str(), num("vtotal").c_str(),
                        num("width").c_str(), num("height").c_str(), num("rate").c_str(),
                        num("hstart").c_str(), num("vstart").c_str(), num("hsync").c_str(),
                        num("vsync").c_str(), num("hpol").c_str(), num("vpol").c_str(),
                        num("pclk").c_str(), num("vic").c_str(), num("dmt").c_str());
                }
            }
            return list;
        });
    });
}

} // namespace c812::host
