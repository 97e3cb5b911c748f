/*
 * Formats text into a std::string and hands it to the console in g in one call per message, so
 * g.os.console must be set before anything prints.
 */
#include "core/print.h"

#include "core/globals.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace c812 {
namespace {

// The first vsnprintf only measures and uses up its argument list, so it runs on a copy. Empty
// output and a formatting error both yield an empty string.
std::string format_text(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return {};
    // One extra byte takes vsnprintf's terminator, which pop_back then removes.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

} // namespace

void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    g.os.console->write_out(text);
}

void print_line(const char* text) {
    std::string line(text);
    line += '\n';
    g.os.console->write_out(line);
}

void print_err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    g.os.console->write_err(text);
}

} // namespace c812
