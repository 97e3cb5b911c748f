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

// What the board reports of one channel's input.
struct ChannelStatus {
    int channel = 0;
    std::optional<int> input;      // index into the input setting's menu
    std::optional<int> signal_id;  // the mode table row identified; nothing: no signal
    std::string format;            // that row's name
    std::optional<int> field_rate; // hundredths of a hertz, while there is a signal
};

// What the board reports of one output's timing.
struct OutputStatus {
    int output = 1;
    // The format row, only when the timing in force is that row's: a board
    // answers row 0 for a format never set.
    std::optional<int> format_row;
    std::string format;
    int htotal = 0, vtotal = 0, hactive = 0, vactive = 0;
    // Hundredths of a hertz: the row's rate while a row is in force (the
    // board keeps only whole hertz of it), else the timing's; nothing when
    // the board reports 0.
    std::optional<int> rate;
    bool interlaced = false;
};

struct BoardStatus {
    std::string firmware;
    std::optional<int> layout; // index into the layout setting's menu
    std::optional<int> genlock_type;
    std::vector<ChannelStatus> channels; // 0 and 1
    std::vector<OutputStatus> outputs;   // 1 and 2
};

// What the simulated board made of a snapshot: the picture files it wrote,
// each file it could not write with its reason, or its reason for taking no
// picture at all. A file it does not name belongs to an output that is not
// running.
struct SnapshotResult {
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> failed; // file, reason
    std::string refused;

    // Why no file was written, in the board's words; empty when it said nothing.
    std::string reason() const;
};

// The board's answer lines to a snapshot: "snapshot: wrote FILE",
// "snapshot: cannot write FILE: REASON" or "snapshot: REASON".
SnapshotResult read_snapshot_answer(const std::vector<std::string>& lines);

class BoardControl {
  public:
    explicit BoardControl(BoardLink& link) : link_(link) {}

    BoardLink& link() { return link_; }
    // The firmware version as major.minor, from the version query.
    std::string version();

    // Values of readable settings, in order (nothing for a setting that
    // cannot be read); queries are batched per selection. A reply that does
    // not fit its query or its setting's range throws BadReply.
    std::vector<std::optional<int>> get(const std::vector<const Setting*>& settings,
                                        const Selection& selection);
    // Sends the setting frames in order; a pair command takes its other
    // half from values being set with it, else from the board.
    void set(const std::vector<std::pair<const Setting*, int>>& values, const Selection& selection);
    // Waits as long as the action may take (see acknowledged).
    Received run(const Action& action, int argument, const Selection& selection);
    // Whether the board did what it acknowledges when done: an action that
    // takes an acknowledgement got one (a capture the board could not make
    // gets none); any other action counts as done.
    static bool acknowledged(const Action& action, const Received& received);

    // Firmware, layout, both inputs and both outputs.
    BoardStatus status();

    // The rows of the board's mode table up to the first empty row.
    const std::vector<ModeRow>& mode_table();
    // A format given as a row number or by name.
    std::optional<int> find_format(std::string_view text);
    std::string format_name(int row);

    // Pictures of the outputs as path (output 2's with "-2" before ".png");
    // only the simulated board takes them, from its own working directory.
    SnapshotResult snapshot(const std::string& path);

  private:
    std::chrono::milliseconds longest(const Action& action, const Selection& selection);
    void select_for_set(Scope scope, const Selection& selection);
    void select_for_query(Scope scope, const Selection& selection);

    BoardLink& link_;
    std::optional<std::vector<ModeRow>> mode_table_;
};

} // namespace c812::host
