// Output pictures read back with Pillow (tests/e2e/png_check.py), for the
// end-to-end tests that look at what an output shows.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace c812::e2e {

using Rgb = std::array<int, 3>;

struct Point {
    int x, y;
};

// One answer of the Pillow helper (its usage lists the commands).
std::string png_check(const std::string& args);
// The colours at the points; {-1, -1, -1} where the helper gave none.
std::vector<Rgb> pixels(const std::filesystem::path& png, const std::vector<Point>& points);
Rgb pixel(const std::filesystem::path& png, int x, int y);

} // namespace c812::e2e
