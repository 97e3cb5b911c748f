#include "e2e/picture_reading.h"

#include <cstdio>
#include <sstream>

namespace c812::e2e {

std::string png_check(const std::string& args) {
    const std::string command = "/usr/bin/python3 " C812_PNG_CHECK " " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

std::vector<Rgb> pixels(const std::filesystem::path& png, const std::vector<Point>& points) {
    std::string args = "pixels " + png.string();
    for (const Point& p : points)
        args += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    std::istringstream in(png_check(args));
    std::vector<Rgb> out(points.size(), Rgb{-1, -1, -1});
    for (Rgb& p : out)
        in >> p[0] >> p[1] >> p[2];
    return out;
}

Rgb pixel(const std::filesystem::path& png, int x, int y) {
    return pixels(png, {{x, y}})[0];
}

} // namespace c812::e2e
