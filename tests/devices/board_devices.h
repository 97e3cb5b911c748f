// Bench for the board-device tests: a simulated board whose shell makes the
// host GPIO node appear, the chip open, and a record of every chip GPIO pin
// change.
#pragma once

#include "sim/chip_gpio.h"
#include "support/sim_fixture.h"

#include <vector>

namespace c812::test {

struct PinChange {
    int pin;
    bool level;
    bool operator==(const PinChange&) const = default;
};

class PinRecorder : public sim::PinListener {
  public:
    void pin_changed(int pin, bool level) override { changes.push_back({pin, level}); }
    // The changes of one pin, in order.
    std::vector<bool> of(int pin) const;

    std::vector<PinChange> changes;
};

class BoardDevicesTest : public SimFixture {
  protected:
    void SetUp() override { restart(); }

    // Fresh program state on a board built from config, the chip open; with
    // the driver loaded as start-up loads it and the host GPIO opened.
    void restart(const sim::BoardConfig& config = sim::default_board_config(),
                 bool load_driver = true);
    // The shell commands of start-up that make the GPIO node.
    void load_gpio_driver();
    // The chip writes made since the last clear, outside bank 0x17 (status
    // and GPIO rows).
    std::vector<sim::ChipRequest> register_writes() const;

    bool level(int pin) const { return board->chip().gpio().level(pin); }
    bool is_output(int pin) const { return board->chip().gpio().is_output(pin); }

    PinRecorder pins;
};

} // namespace c812::test
