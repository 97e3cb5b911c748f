// The simulated board as the program's devices seam: the chip's driver node
// "/dev/C812VOD" in front of the chip model, the I2C bus nodes "/dev/i2c-0"
// and "/dev/i2c-1", the input ports and their timeline, device faults, and,
// while a test asks for it, the record of the chip requests.
#pragma once

#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/driver_abi.h"
#include "sim/board_file.h"
#include "sim/chip_model.h"
#include "sim/clock_mux.h"
#include "sim/clock_synthesizer.h"
#include "sim/host_gpio.h"
#include "sim/i2c_bus.h"
#include "sim/sim_clock.h"
#include "sim/sim_shell.h"

#include <array>
#include <cstdint>
#include <filesystem>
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
    // Bus 0 or 1.
    I2cBus& i2c(int bus) { return i2c_.at(static_cast<std::size_t>(bus)); }
    const BoardConfig& config() const { return config_; }

    // Every device request from now on moves clock (the program's virtual
    // clock, the one the board runs on) on by the board file's request time
    // before it is served. Without this a request takes no program time.
    void charge_requests_to(ManualClock& clock) { charged_clock_ = &clock; }

    // The shell whose mknod and insmod make the host GPIO node appear in
    // home; without one that node is never served.
    void set_shell(const SimShell& shell, const std::filesystem::path& home);

    // Synthesizer 0 clocks output 1, 1 output 2, 2 runs at 48 MHz.
    const ClockSynthesizer& synthesizer(int index) const { return synthesizers_.at(index); }
    const ClockMux& clock_mux() const { return clock_mux_; }
    const HostGpio& host_gpio() const { return host_gpio_; }
    // The chip requests served, in order, kept only from record_requests()
    // on: a board that runs for days must keep its memory flat.
    // The I2C buses' transfers are kept from then on as well.
    void record_requests();
    const std::vector<ChipRequest>& requests() const { return requests_; }
    void clear_requests() { requests_.clear(); }

  private:
    enum class Node { chip, gpio, i2c };
    static constexpr std::size_t kNodes = 3;
    struct NodeState {
        int requests = 0; // counted from 1, failed ones included
    };

    const DeviceSetting& setting(Node node) const;
    bool serves(Node node, const char* path) const;
    bool next_request_fails(Node node);
    int chip_request(C81x_VIOC_Request& request);
    // Keeps the record of a request served in bank (the one in force before it).
    void keep(const C81x_VIOC_Request& request, int bank, std::uint32_t value, bool failed);
    int gpio_request(unsigned long request, void* arg);
    int i2c_request(int bus, unsigned long request, void* arg);
    void apply_due_events();

    Clock& clock_;
    ManualClock* charged_clock_ = nullptr;
    BoardConfig config_;
    ChipModel chip_;
    std::array<ClockSynthesizer, 3> synthesizers_;
    ClockMux clock_mux_;
    HostGpio host_gpio_;
    const SimShell* shell_ = nullptr;
    std::filesystem::path gpio_node_;
    std::array<I2cBus, kI2cBusCount> i2c_;
    struct OpenNode {
        Node node;
        int bus = 0; // of an I2C node
    };
    std::map<int, OpenNode> open_fds_;
    std::array<NodeState, kNodes> nodes_{}; // by Node
    int next_fd_ = 3;
    std::size_t next_event_ = 0;
    bool recording_ = false;
    std::vector<ChipRequest> requests_;
};

} // namespace c812::sim
