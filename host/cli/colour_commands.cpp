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

// Options left unset keep the value of the file or of the neutral set.
struct AxisOptions {
    std::optional<int> gain, hue, value;
};

struct SixAxisOptions {
    std::array<AxisOptions, 6> axes;
    std::optional<std::string> interpolation;
    std::vector<int> rings;
    std::optional<bool> rings_off;
    std::string file;
    bool neutral = false;
};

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

SixAxisSet six_axis_set(const SixAxisOptions& o) {
    SixAxisSet set = o.file.empty() ? SixAxisSet{} : read_six_axis_file(o.file);
    nlohmann::json given = nlohmann::json::object();
    for (std::size_t k = 0; k < o.axes.size(); ++k) {
        nlohmann::json axis = nlohmann::json::object();
        if (o.axes[k].gain)
            axis["gain"] = *o.axes[k].gain;
        if (o.axes[k].hue)
            axis["hue"] = *o.axes[k].hue;
        if (o.axes[k].value)
            axis["value"] = *o.axes[k].value;
        if (!axis.empty())
            given[std::string(kSixAxisNames[k])] = axis;
    }
    if (o.interpolation)
        given["interpolation"] = *o.interpolation;
    if (!o.rings.empty())
        given["rings"] = o.rings;
    if (o.rings_off)
        given["rings-off"] = *o.rings_off;
    // The options go through the file's checks, so both say the same.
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
    SelectionOptions s = selection_options(t, sub);
    auto o = std::make_shared<SixAxisOptions>();
    auto* file = sub->add_option("--file", o->file, "a JSON file of the set (docs/host-tool.md)")
                     ->type_name("FILE");
    auto* neutral =
        sub->add_flag("--neutral", o->neutral, "send the neutral set (the default of every field)");
    for (std::size_t k = 0; k < kSixAxisNames.size(); ++k) {
        const std::string axis(kSixAxisNames[k]);
        sub->add_option("--" + axis + "-gain", o->axes[k].gain,
                        axis + " saturation gain in % (" + range_text(kSixAxisGain) + ")")
            ->type_name("PERCENT");
        sub->add_option("--" + axis + "-hue", o->axes[k].hue,
                        axis + " hue shift in degrees (" + range_text(kSixAxisHue) + ")")
            ->type_name("DEGREES");
        sub->add_option("--" + axis + "-value", o->axes[k].value,
                        axis + " value factor in % (" + range_text(kSixAxisValue) + ")")
            ->type_name("PERCENT");
    }
    sub->add_option("--interpolation", o->interpolation, "between axes: linear or cosine")
        ->check(CLI::IsMember({"linear", "cosine"}));
    sub->add_option("--rings", o->rings,
                    "8 weights in % of the value factors at distances 0, 100, ... 700 from the "
                    "centre (" +
                        range_text(kSixAxisRing) + ")")
        ->delimiter(',')
        ->expected(kSixAxisRings)
        ->type_name("W,...");
    sub->add_option("--rings-off", o->rings_off, "weight 100 % everywhere: on or off")
        ->transform(CLI::Transformer({{"on", "1"}, {"off", "0"}}))
        ->type_name("on|off");
    neutral->excludes(file);
    plan(t, sub, {"six-axis"}, [&t, s, o] {
        SixAxisSet set = six_axis_set(*o);
        Selection sel = selection(t, s);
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
