// The simulated board as the program's devices seam: the chip's driver node
// "/dev/C812VOD" in front of the chip model, the input ports and their
// timeline, device faults, and the record of every chip request for tests.
#pragma once

#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/driver_abi.h"
#include "sim/board_file.h"
#include "sim/chip_model.h"

#include <cstdint>
#include <map>
#include <vector>

namespace c812::sim {

struct ChipRequest {
    enum class Kind { select, read, write };
    Kind kind;
    int bank; // in force for a transfer; the one selected for a selection
    int reg;
    int width;
    std::uint32_t value; // written, read, or the bank selected
    bool failed;
    bool operator==(const ChipRequest&) const = default;
};

class Board : public Devices {
  public:
    Board(const BoardConfig& config, Clock& clock);
    explicit Board(Clock& clock) : Board(default_board_config(), clock) {}

    // A node that is not served, or is absent, fails with ENOENT.
    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int close(int fd) override;

    // Plugs a signal (or nothing) into a port now.
    void set_input(int port, const Signal& signal) { chip_.set_input(port, signal); }
    const Signal& input(int port) const { return chip_.input(port); }

    ChipModel& chip() { return chip_; }
    const BoardConfig& config() const { return config_; }
    const std::vector<ChipRequest>& requests() const { return requests_; }
    void clear_requests() { requests_.clear(); }

  private:
    enum class Node { chip };
    struct NodeState {
        int requests = 0; // counted from 1, failed ones included
    };

    const DeviceSetting& setting(Node node) const;
    bool next_request_fails(Node node);
    int chip_request(C81x_VIOC_Request& request);
    void apply_due_events();

    Clock& clock_;
    BoardConfig config_;
    ChipModel chip_;
    std::map<int, Node> open_fds_;
    std::map<Node, NodeState> nodes_;
    int next_fd_ = 3;
    std::size_t next_event_ = 0;
    std::vector<ChipRequest> requests_;
};

} // namespace c812::sim
