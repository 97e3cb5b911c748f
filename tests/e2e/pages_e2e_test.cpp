// The manual pages and the bash completion the build wrote: complete
// against the tool's own help and command table, clean for groff, and a
// completion that offers what the tool takes.
#include "c812_version.h"
#include "command_table.h"
#include "exit_status.h"
#include "register_access.h"
#include "setting_values.h"
#include "upload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace c812::e2e {
namespace {

const std::string kPages = C812_PAGES_DIR;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status;
    std::string out; // standard output and error together
};

Outcome run(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return {-1, "popen failed"};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool have(const std::string& program) {
    return run("command -v " + program).status == 0;
}

// As the page writes a word: minus signs escaped.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The names in a section of the tool's --help ("Subcommands:", "Options:"):
// the first word of each entry (not of its continuation lines), the long
// name of "-h,--help".
std::vector<std::string> help_names(const std::string& help, const std::string& section) {
    std::vector<std::string> names;
    std::istringstream in(help.substr(help.find(section) + section.size()));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            names.push_back(first.substr(first.rfind(',') + 1));
    }
    return names;
}

TEST(ManualPage, ListsEverySubcommandOptionSettingActionDeviceKindAndExitStatus) {
    const std::string page = read_file(kPages + "/c812ctl.1");
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find("\"c812ctl " C812_VERSION "\""), std::string::npos);

    Outcome help = run(std::string(C812CTL_BINARY) + " --help");
    std::vector<std::string> subcommands = help_names(help.out, "Subcommands:");
    ASSERT_GT(subcommands.size(), 5u) << help.out;
    for (const std::string& s : subcommands)
        EXPECT_NE(page.find(".TP\n\\fB" + roff(s)), std::string::npos) << "subcommand " << s;
    for (const std::string& o : help_names(help.out, "Options:")) {
        EXPECT_NE(page.find("\\fB" + roff(o) + "\\fR"), std::string::npos) << "option " << o;
    }
    for (const host::Setting& s : host::settings()) {
        std::string entry = ".TP\n\\fB" + roff(s.name) + "\\fR\n";
        std::size_t at = page.find(entry);
        ASSERT_NE(at, std::string::npos) << "setting " << s.name;
        std::string text = page.substr(at + entry.size(), page.find(".TP", at + 1) - at);
        EXPECT_NE(text.find(roff(host::describe_range(s))), std::string::npos) << s.name;
        EXPECT_NE(text.find(roff(host::type_name(s.type))), std::string::npos) << s.name;
        if (!s.unit.empty()) {
            EXPECT_NE(text.find(" " + roff(s.unit)), std::string::npos) << s.name;
        }
    }
    for (const host::Action& a : host::actions())
        EXPECT_NE(page.find(".TP\n\\fB" + roff(a.name) + "\\fR"), std::string::npos) << a.name;
    for (const host::I2cDevice& d : host::i2c_devices())
        EXPECT_NE(page.find(".TP\n\\fB" + roff(d.name) + "\\fR"), std::string::npos) << d.name;
    for (const host::UploadKind& k : host::upload_kinds())
        EXPECT_NE(page.find(".TP\n\\fB" + roff(k.name) + "\\fR\n" + std::string(k.file)),
                  std::string::npos)
            << k.name;
    std::string exits = page.substr(page.find(".SH EXIT STATUS"));
    for (const host::ExitStatus& e : host::exit_statuses())
        EXPECT_NE(exits.find(".TP\n\\fB" + std::to_string(e.code) + "\\fR\n"), std::string::npos)
            << e.code;
}

// The tool's guide is written by hand: its table of subcommands must keep up
// with --help.
TEST(HostToolGuide, TheSubcommandTableHasEverySubcommandOfTheHelp) {
    const std::string guide = read_file(C812_HOST_TOOL_GUIDE);
    std::size_t heading = guide.find("## Subcommands");
    ASSERT_NE(heading, std::string::npos);
    std::size_t rows = guide.find("\n|", heading);
    const std::string table = guide.substr(rows, guide.find("\n\n", rows) - rows);
    std::vector<std::string> subcommands =
        help_names(run(std::string(C812CTL_BINARY) + " --help").out, "Subcommands:");
    ASSERT_GT(subcommands.size(), 5u);
    // A row starts with the name, then its arguments or the closing backtick.
    for (const std::string& s : subcommands)
        EXPECT_TRUE(table.find("\n| `" + s + " ") != std::string::npos ||
                    table.find("\n| `" + s + "`") != std::string::npos)
            << "subcommand " << s;
}

// The board program's page is written by hand: it must keep up with --help.
TEST(ManualPage, TheBoardProgramsPageHasEveryOptionOfItsHelp) {
    const std::string page = read_file(kPages + "/C812A.1");
    std::istringstream help(run(std::string(C812A_BINARY) + " --help").out);
    int options = 0;
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  --", 0) != 0)
            continue;
        std::string name = line.substr(2, line.find_first_of("[= ", 2) - 2);
        ++options;
        EXPECT_NE(page.find("\\fB" + roff(name) + "\\fR"), std::string::npos) << name;
    }
    EXPECT_GE(options, 6);
    EXPECT_NE(page.find("\"C812A " C812_VERSION "\""), std::string::npos);
}

TEST(ManualPage, BothPagesCarryTheirDateAndTheToolsItsFilesAndEnvironment) {
    struct Case {
        const char* page;
        std::vector<std::string> sections;
    };
    const Case cases[] = {
        {"c812ctl.1", {".SH ENVIRONMENT\n.TP\n\\fBTMPDIR\\fR", ".SH FILES\n", "c812ctl\\-sim"}},
        {"C812A.1", {}},
    };
    const std::regex dated(R"(\n\.TH [A-Z0-9]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" )");
    for (const Case& c : cases) {
        const std::string page = read_file(kPages + "/" + c.page);
        EXPECT_TRUE(std::regex_search("\n" + page, dated)) << c.page;
        for (const std::string& section : c.sections)
            EXPECT_NE(page.find(section), std::string::npos) << c.page << ": " << section;
    }
}

TEST(ManualPage, BothPagesFormatWithoutWarnings) {
    ASSERT_TRUE(have("groff")) << "groff is missing: install the Debian package groff-base";
    for (const char* page : {"c812ctl.1", "C812A.1"}) {
        Outcome r = run("groff -ww -z -man " + kPages + "/" + page);
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.out, "") << page;
    }
}

TEST(Versions, BothProgramsPrintTheProjectVersion) {
    EXPECT_EQ(run(std::string(C812CTL_BINARY) + " --version").out, "c812ctl " C812_VERSION "\n");
    EXPECT_EQ(run(std::string(C812A_BINARY) + " --version").out, "C812A " C812_VERSION "\n");
}

// What the completion offers for a command line, the last word being
// completed; bash splits words at = and :, so "layout=p" arrives as
// "layout" "=" "p", as it does here.
std::vector<std::string> complete(const std::vector<std::string>& words) {
    std::string script = "source '" + kPages + "/c812ctl' || exit 9; COMP_WORDS=(c812ctl";
    for (const std::string& w : words)
        script += " '" + w + "'";
    script += "); COMP_CWORD=" + std::to_string(words.size()) +
              "; _c812ctl; printf '%s\\n' \"${COMPREPLY[@]}\"";
    Outcome r = run("bash -c \"$(cat <<'EOF'\n" + script + "\nEOF\n)\"");
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> offered;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            offered.push_back(line);
    return offered;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(BashCompletion, RegistersForTheTool) {
    Outcome r = run("bash -c \"source '" + kPages + "/c812ctl'; complete -p c812ctl\"");
    EXPECT_EQ(r.out, "complete -F _c812ctl c812ctl\n");
}

TEST(BashCompletion, OffersWhatTheToolTakes) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> offered; // exactly these, in any order
    };
    const Case cases[] = {
        {{"set", "bri"}, {"brightness-r=", "brightness-g=", "brightness-b="}},
        {{"set", "layout", "=", "p"}, {"pip", "pop", "prepro", "pip-min-delay"}},
        {{"set", "scaling", "=", "16", ":"}, {"9"}},
        {{"set", "freeze", "=", ""}, {"off", "on"}},
        {{"i2c", "read", ""}, {"hdmi-rx1", "hdmi-rx2", "hdmi-tx1", "hdmi-tx2", "fpga"}},
        {{"upload", ""}, {"program", "table", "gpio"}},
        {{"do", "fade"}, {"fade-to-ch2", "fade-to-ch1"}},
        {{"reg", ""}, {"read", "write", "dump"}},
        {{"get", "--channel", ""}, {"0", "1"}},
        {{"--tim"}, {"--timeout"}},
        {{"--port", "/dev/ttyUSB0", "get", "input", "sta"}, {"status"}},
        {{"reg", "read", "0x17", "0x7C", "i2"}, {"i2c"}},
        {{"set", "hue=3", "ver"}, {"version"}},
        {{"set", "output-format", "=", "1920x1080p5"}, {"1920x1080p59.94", "1920x1080p50"}},
        {{"--baud", "11"}, {"115200"}},
        {{"get", "hue", "--baud", "96"}, {"9600"}},
        {{"--port", "/dev/nul"}, {"/dev/null"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words)
            line += " " + w;
        EXPECT_EQ(sorted(complete(c.words)), sorted(c.offered)) << "c812ctl" << line;
    }
}

TEST(BashCompletion, OffersEveryNameOfTheTable) {
    std::vector<std::string> readable, settable, actions;
    for (const host::Setting& s : host::settings()) {
        if (s.readable())
            readable.emplace_back(s.name);
        if (s.settable())
            settable.push_back(std::string(s.name) + "=");
    }
    for (const host::Action& a : host::actions())
        actions.emplace_back(a.name);
    std::vector<std::string> get = complete({"get", ""});
    std::vector<std::string> set = complete({"set", ""});
    std::vector<std::string> run_action = complete({"do", ""});
    for (const std::string& n : readable)
        EXPECT_NE(std::find(get.begin(), get.end(), n), get.end()) << n;
    EXPECT_EQ(sorted(set), sorted(settable));
    EXPECT_EQ(sorted(run_action), sorted(actions));
}

} // namespace
} // namespace c812::e2e
