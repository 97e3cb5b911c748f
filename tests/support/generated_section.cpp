#include "support/generated_section.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace c812::test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

std::string line_diff(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> a = lines_of(expected);
    const std::vector<std::string> b = lines_of(actual);
    std::size_t first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first])
        ++first;
    std::size_t tail = 0;
    while (tail < a.size() - first && tail < b.size() - first &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::ostringstream out;
    for (std::size_t i = first; i < a.size() - tail; ++i)
        out << "- " << i + 1 << ": " << a[i] << "\n";
    for (std::size_t i = first; i < b.size() - tail; ++i)
        out << "+ " << i + 1 << ": " << b[i] << "\n";
    return out.str();
}

::testing::AssertionResult carries_section(const std::string& path, const std::string& begin,
                                           const std::string& end, const std::string& generated,
                                           const std::string& regenerate) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    std::size_t from = page.find(begin + "\n");
    const std::size_t to = page.find(end);
    if (!in || from == std::string::npos || to == std::string::npos || to < from)
        return ::testing::AssertionFailure()
               << path << " lacks the section between \"" << begin << "\" and \"" << end << "\"";
    from += begin.size() + 1;
    const std::string carried = page.substr(from, to - from);
    if (carried == generated)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << path << " differs from what is generated now (- the file, + generated; line "
           << "numbers within the section); regenerate with: " << regenerate << "\n"
           << line_diff(carried, generated);
}

} // namespace c812::test
