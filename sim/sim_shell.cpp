#include "sim/sim_shell.h"

#include <algorithm>
#include <charconv>

namespace c812::sim {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kGpioNode = "C81X_GPIO_Driver";
constexpr std::string_view kGpioModule = "C81X_GPIO_Driver.ko";

// Words as a shell splits them: blanks separate, single quotes keep
// everything up to the next one, a backslash outside them keeps the next
// character. An unterminated quote gives no words: nothing is carried out.
std::vector<std::string> split_words(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\'') {
            const std::size_t close = command.find('\'', i + 1);
            if (close == std::string::npos)
                return {};
            word.append(command, i + 1, close - i - 1);
            i = close;
            in_word = true;
        } else if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

// A resolved path strictly below dir, whose links are resolved here.
bool resolved_below(const fs::path& p, const fs::path& dir) {
    std::error_code ec;
    fs::path d = fs::weakly_canonical(dir, ec);
    if (ec)
        return false;
    auto [dir_end, path_end] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
    return dir_end == d.end() && path_end != p.end();
}

// Strictly below dir, symbolic links resolved.
bool lies_below(const fs::path& path, const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return !ec && resolved_below(p, dir);
}

// The directory entry itself strictly below dir: the links on the way to it
// resolved, a link it is not followed.
bool entry_below(const fs::path& path, const fs::path& dir) {
    if (!path.has_filename())
        return lies_below(path, dir);
    std::error_code ec;
    fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    return !ec && resolved_below(parent / path.filename(), dir);
}

} // namespace

SimShell::SimShell(fs::path home, fs::path working_directory)
    : home_(fs::absolute(home).lexically_normal()),
      working_directory_(fs::absolute(working_directory).lexically_normal()) {}

fs::path SimShell::absolute(std::string_view word) const {
    fs::path p(word);
    return (p.is_absolute() ? p : working_directory_ / p).lexically_normal();
}

std::optional<fs::path> SimShell::inside(std::string_view word) const {
    fs::path p = absolute(word);
    if (lies_below(p, home_) || lies_below(p, working_directory_))
        return p;
    return std::nullopt;
}

std::optional<fs::path> SimShell::entry_inside(std::string_view word) const {
    fs::path p = absolute(word);
    if (entry_below(p, home_) || entry_below(p, working_directory_))
        return p;
    return std::nullopt;
}

void SimShell::run(const std::string& command) {
    commands_.push_back(command);
    std::vector<std::string> w = split_words(command);
    if (w.size() == 2 && w[0] == "rm") {
        remove(w[1]);
    } else if (w.size() == 3 && w[0] == "mv") {
        move(w[1], w[2]);
    } else if (w.size() == 3 && w[0] == "chmod") {
        change_mode(w[1], w[2]);
    } else if (w.size() == 2 && w[0] == "insmod") {
        if (absolute(w[1]) == working_directory_ / kGpioModule)
            gpio_module_loaded_ = true;
    } else if (w.size() == 5 && w[0] == "mknod") {
        if (absolute(w[1]) == home_ / kGpioNode && w[2] == "c" && w[3] == "219" && w[4] == "0")
            gpio_node_created_ = true;
    }
}

// As rm without options: files and links only, never a directory; a link
// goes, not what it points to.
void SimShell::remove(std::string_view word) const {
    auto path = entry_inside(word);
    std::error_code ec;
    if (path && !fs::is_directory(fs::symlink_status(*path, ec)))
        fs::remove(*path, ec);
}

void SimShell::move(std::string_view from, std::string_view to) const {
    auto source = entry_inside(from);
    auto target = inside(to);
    if (!source || !target)
        return;
    std::error_code ec;
    if (fs::is_directory(*target, ec))
        *target /= source->filename();
    fs::rename(*source, *target, ec);
}

void SimShell::change_mode(std::string_view mode, std::string_view word) const {
    unsigned bits = 0;
    auto [end, ec] = std::from_chars(mode.data(), mode.data() + mode.size(), bits, 8);
    auto path = inside(word);
    // The whole word must be octal: "755" gives 0755, while "u+x" or "75x" changes nothing.
    if (mode.empty() || ec != std::errc() || end != mode.data() + mode.size() || bits > 07777 ||
        !path)
        return;
    std::error_code error;
    fs::permissions(*path, static_cast<fs::perms>(bits), fs::perm_options::replace, error);
}

} // namespace c812::sim
