// Video timings the simulated board can carry on an input, the standard ones
// by name, and the counts the chip's input counters report for a timing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace c812::sim {

struct VideoTiming {
    int htotal; // pixels per line
    int vtotal; // lines per frame (1125 for 1080i)
    int width;  // active pixels per line
    int height; // active lines per frame (1080 for 1080i)
    int hstart; // first active pixel, from the start of hsync
    int vstart; // first active line, from the start of vsync (per field when interlaced)
    int hsync_width;
    int vsync_width;
    double rate; // field rate in Hz (59.94 for 1080i59.94)
    bool interlaced;
    bool hsync_positive;
    bool vsync_positive;

    bool operator==(const VideoTiming&) const = default;
};

// The standard timings of the shipped mode table, by name: WIDTHxHEIGHT, 'p' or
// 'i', and the rate in Hz with at most two decimals ("1920x1080p60",
// "720x480i59.94"). The rate is read as a number, so "1920x1080p60.00" names
// 1920x1080p60 as well. Rates of 1000/1001 formats are exact (60/1.001 for
// "59.94"), those of PC formats follow from their pixel clock (800x600p60 runs
// at 60.32 Hz).
std::optional<VideoTiming> builtin_timing(std::string_view name);
// One name per built-in timing, each in its shortest spelling.
std::vector<std::string> builtin_timing_names();
// The name of a timing: a built-in timing's own, otherwise its active size,
// scan and rate (rounded to hundredths) spelled the same way.
std::string timing_name(const VideoTiming& t);

// Lines per frame as the counters see them: per field when interlaced (the
// half line dropped). 0 for a timing without lines.
int counted_lines(const VideoTiming& t);

// The line period count H of master-clock mode, chosen so that the program's
// rate formula trunc((master_clock_hz * 100.0 / (H + 1)) * 0.5 / counted_lines)
// gives the rate in hundredths of a hertz, truncated. H is the count whose
// formula value lies nearest the middle of that hundredth: the formula gives
// the rate whenever one count is fine enough, and is otherwise off by no more
// than half the rate step of one count (1 hundredth at 60 Hz, 2 at 120 Hz).
// 0 for a timing without lines or rate; at most 0xFFFF, the counter's width.
int counted_line_period(const VideoTiming& t, int master_clock_hz);

} // namespace c812::sim
