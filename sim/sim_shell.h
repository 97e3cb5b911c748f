// The shell of the simulated board: records every command line and carries
// out the program's file housekeeping (rm, mv, chmod) inside the board's home
// and working directories. It never starts a real shell.
#pragma once

#include "platform/shell.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace c812::sim {

class SimShell : public Shell {
  public:
    SimShell(std::filesystem::path home, std::filesystem::path working_directory);

    // "rm P", "mv A B" and "chmod MODE P" (octal), their words split and
    // unquoted as a shell would, are carried out when every path lies inside
    // the home or working directory; every other command line, and those with
    // a path elsewhere, is only recorded.
    void run(const std::string& command) override;

    const std::vector<std::string>& commands() const { return commands_; }
    // "insmod" of the GPIO module in the working directory was run.
    bool gpio_module_loaded() const { return gpio_module_loaded_; }
    // "mknod" of the GPIO node in the home directory (c 219 0) was run.
    bool gpio_node_created() const { return gpio_node_created_; }

  private:
    std::filesystem::path absolute(std::string_view word) const;
    std::optional<std::filesystem::path> inside(std::string_view word) const;
    // As inside, but a link the word names is not followed: rm and mv act
    // on the link itself.
    std::optional<std::filesystem::path> entry_inside(std::string_view word) const;
    void remove(std::string_view word) const;
    void move(std::string_view from, std::string_view to) const;
    void change_mode(std::string_view mode, std::string_view word) const;

    std::filesystem::path home_;
    std::filesystem::path working_directory_;
    std::vector<std::string> commands_;
    bool gpio_module_loaded_ = false;
    bool gpio_node_created_ = false;
};

} // namespace c812::sim
