#include "colour_commands.h"

#include "long_frames.h"
#include "six_axis.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace c812::host {
namespace {

SixAxisSet read_six_axis_file(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw Refused("cannot read " + path + ": " + std::strerror(errno));
    nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded())
        throw Refused(path + " is not a JSON document");
    std::string error;
    std::optional<SixAxisSet> set = parse_six_axis(document, SixAxisSet{}, error);
    if (!set)
        throw Refused(path + ": " + error);
    return *set;
}

nlohmann::json whole_number(const Given& g, const std::string& option) {
    const std::string text = g.value(option);
    std::optional<long> v = parse_number(text);
    if (!v)
        throw Refused(option + ": '" + text + "' is not a number");
    return *v;
}

// The set of the file or the neutral one, with the options given over it;
// the options go through the file's checks, so both say the same.
SixAxisSet six_axis_set(const Given& g) {
    SixAxisSet set = g.has("--file") ? read_six_axis_file(g.value("--file")) : SixAxisSet{};
    nlohmann::json given = nlohmann::json::object();
    for (std::string_view name : kSixAxisNames) {
        const std::string axis(name);
        for (const char* field : {"gain", "hue", "value"}) {
            const std::string option = "--" + axis + "-" + field;
            if (g.has(option))
                given[axis][field] = whole_number(g, option);
        }
    }
    if (g.has("--interpolation"))
        given["interpolation"] = g.value("--interpolation");
    if (g.has("--rings")) {
        given["rings"] = nlohmann::json::array();
        for (const std::string& w : g.values("--rings")) {
            std::optional<long> v = parse_number(w);
            if (!v)
                throw Refused("--rings: '" + w + "' is not a number");
            given["rings"].push_back(*v);
        }
    }
    if (g.has("--rings-off"))
        given["rings-off"] = g.value("--rings-off") == "on";
    std::string error;
    std::optional<SixAxisSet> merged = parse_six_axis(given, set, error);
    if (!merged)
        throw Refused("six-axis: " + error);
    return *merged;
}

std::string range_text(SixAxisRange r) {
    return std::to_string(r.min) + ".." + std::to_string(r.max);
}

} // namespace

void add_six_axis(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "six-axis", "six-axis colour adjustment of a channel: per hue axis a saturation gain, a "
                    "hue shift and a value factor, and the radial profile of the value factors");
    sub->footer("Unset fields are neutral (gain 100 %, hue 0, value 100 %, rings 100 %), or as "
                "--file holds them. The board keeps no copy of the set: each six-axis sends the "
                "whole set.");
    selection_options(sub);
    auto* file =
        sub->add_option("--file", "a JSON file of the set (docs/host-tool.md)")->type_name("FILE");
    sub->add_flag("--neutral")
        ->description("send the neutral set (the default of every field)")
        ->excludes(file);
    for (std::string_view name : kSixAxisNames) {
        const std::string axis(name);
        sub->add_option("--" + axis + "-gain")
            ->description(axis + " saturation gain in % (" + range_text(kSixAxisGain) + ")")
            ->type_name("PERCENT");
        sub->add_option("--" + axis + "-hue")
            ->description(axis + " hue shift in degrees (" + range_text(kSixAxisHue) + ")")
            ->type_name("DEGREES");
        sub->add_option("--" + axis + "-value")
            ->description(axis + " value factor in % (" + range_text(kSixAxisValue) + ")")
            ->type_name("PERCENT");
    }
    sub->add_option("--interpolation", "between axes: linear or cosine")
        ->check(CLI::IsMember({"linear", "cosine"}));
    sub->add_option("--rings")
        ->description("8 weights in % of the value factors at distances 0, 100, ... 700 from the "
                      "centre (" +
                      range_text(kSixAxisRing) + ")")
        ->delimiter(',')
        ->expected(kSixAxisRings)
        ->type_name("W,...");
    sub->add_option("--rings-off", "weight 100 % everywhere: on or off")
        ->check(CLI::IsMember({"on", "off"}))
        ->type_name("on|off");
    plan(t, sub, {"six-axis"}, [&t](const Given& g) {
        const SixAxisSet set = six_axis_set(g);
        const Selection sel = selection(t, g);
        return Step([&t, set, sel](Connection& c) {
            send_long_frame(c.link(), sel.channel, six_axis_frame(set, sel.channel), "six-axis");
            c.six_axis_sent[sel.channel] = set;
            if (!t.o.json)
                std::printf("channel %d: six-axis set sent\n", sel.channel);
            return ordered_json{{"channel", sel.channel}, {"six-axis", six_axis_json(set)}};
        });
    });
}

} // namespace c812::host
