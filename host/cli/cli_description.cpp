#include "cli_description.h"

#include "completion.h"
#include "manual_page.h"

#include <iostream>
#include <memory>
#include <regex>

namespace c812::host {
namespace {

// CLI11 writes a range check as "INT in [1 - 600000]" after the type.
std::optional<std::pair<long, long>> range_of(const std::string& type_name) {
    static const std::regex range(R"(in \[(-?[0-9]+) - (-?[0-9]+)\])");
    std::smatch m;
    if (!std::regex_search(type_name, m, range))
        return std::nullopt;
    return std::make_pair(std::stol(m[1]), std::stol(m[2]));
}

// A check that lists what it takes writes them as "{a,b,c}".
std::vector<std::string> choices_of(const std::string& type_name) {
    static const std::regex list(R"(\{([^{}]*)\})");
    std::smatch m;
    std::vector<std::string> choices;
    if (!std::regex_search(type_name, m, list))
        return choices;
    std::string items = m[1];
    for (std::size_t start = 0; start <= items.size();) {
        std::size_t comma = std::min(items.find(',', start), items.size());
        choices.push_back(items.substr(start, comma - start));
        start = comma + 1;
    }
    return choices;
}

CliOption option_of(const CLI::Option& o) {
    CliOption c;
    for (const std::string& n : o.get_lnames())
        c.names.push_back("--" + n);
    for (const std::string& n : o.get_snames())
        c.names.push_back("-" + n);
    if (o.get_type_size() != 0) {
        std::string type = o.get_type_name();
        c.value = type.substr(0, type.find(':'));
        c.value_optional = o.get_expected_min() == 0;
        c.range = range_of(type);
        c.choices = choices_of(type);
    }
    c.help = o.get_description();
    c.default_value = o.get_default_str();
    return c;
}

} // namespace

CliCommand describe_command_line(const CLI::App& app) {
    CliCommand c;
    c.name = app.get_name();
    c.help = app.get_description();
    c.needs_subcommand = app.get_require_subcommand_min() > 0;
    c.fallthrough = app.get_fallthrough();
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_group().empty())
            continue;
        if (o->get_positional())
            c.positionals.push_back({o->get_name(), o->get_required(), o->get_expected_max() > 1});
        else
            c.options.push_back(option_of(*o));
    }
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (!sub->get_name().empty() && !sub->get_group().empty())
            c.subcommands.push_back(describe_command_line(*sub));
    }
    return c;
}

void add_generate_option(CLI::App& app) {
    auto table = std::make_shared<std::string>();
    app.add_option("--mode-table", *table, "")
        ->check(CLI::ExistingFile)
        ->trigger_on_parse()
        ->group("");
    app.add_option_function<std::string>(
           "--generate",
           [&app, table](const std::string& what) {
               CliCommand cli = describe_command_line(app);
               std::cout << (what == "man" ? manual_page(cli)
                                           : bash_completion(cli, mode_table_names(*table)));
               throw CLI::Success();
           },
           "")
        ->check(CLI::IsMember({"man", "bash"}))
        ->trigger_on_parse()
        ->group("");
}

} // namespace c812::host
