// Named settings, actions and the mode table on top of the link: selects
// the channel or output a command needs, reads and writes values in the
// table's domain, and reads the board's mode table back row by row.
#pragma once

#include "board_link.h"
#include "command_table.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace c812::host {

// The channel (0 or 1) and output (1 or 2) that commands act on.
struct Selection {
    int channel = 0;
    int output = 1;
};

// One row of the board's mode table, the fields in mode_fields() order as
// the board sends them.
struct ModeRow {
    int row = 0;
    std::vector<int> fields;
    int field(std::string_view name) const;
    // Nothing loaded there: the board answers zeros past its table.
    bool empty() const;
    // WIDTHxHEIGHT, p or i, and the rate: "1920x1080p60", "720x480i59.94".
    std::string name() const;
};

class BoardControl {
  public:
    explicit BoardControl(BoardLink& link) : link_(link) {}

    BoardLink& link() { return link_; }
    // The firmware version as major.minor, from the version query.
    std::string version();

    // Values of readable settings, in order (nothing for a setting whose
    // reply did not fit); queries are batched per selection.
    std::vector<std::optional<int>> get(const std::vector<const Setting*>& settings,
                                        const Selection& selection);
    // Sends the setting frames in order; a pair command takes its other
    // half from values being set with it, else from the board.
    void set(const std::vector<std::pair<const Setting*, int>>& values, const Selection& selection);
    Received run(const Action& action, int argument, const Selection& selection);

    // The rows of the board's mode table up to the first empty row.
    const std::vector<ModeRow>& mode_table();
    // A format given as a row number or by name.
    std::optional<int> find_format(std::string_view text);
    std::string format_name(int row);

  private:
    void select_for_set(Scope scope, const Selection& selection);
    void select_for_query(Scope scope, const Selection& selection);

    BoardLink& link_;
    std::optional<std::vector<ModeRow>> mode_table_;
};

} // namespace c812::host
