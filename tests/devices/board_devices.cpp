/*
 * Sets up the simulated board for the device tests and filters what it recorded. A restart builds
 * the board, attaches shell and pin recorder, opens the chip, optionally loads the GPIO driver,
 * and finally clears the records so that tests see their own traffic.
 */
#include "board_devices.h"

#include "core/chip_access.h"
#include "devices/gpio.h"

namespace c812::test {

std::vector<bool> PinRecorder::of(int pin) const {
    std::vector<bool> levels;
    for (const PinChange& change : changes)
        if (change.pin == pin)
            levels.push_back(change.level);
    return levels;
}

void BoardDevicesTest::restart(const sim::BoardConfig& config, bool load_driver) {
    reset(config);
    board->set_shell(*shell, home_dir);
    // The recorder is attached after reset because it has to listen to the new board's pins.
    board->chip().gpio().add_listener(pins);
    pins.changes.clear();
    open_chip();
    if (load_driver) {
        load_gpio_driver();
        C81X_CPU_GPIO_Init();
    }
    board->clear_requests();
    forget_output();
}

void BoardDevicesTest::load_gpio_driver() {
    g.os.shell->run("mknod " + g.os.home_path("C81X_GPIO_Driver") + " c 219 0");
    g.os.shell->run("insmod ./C81X_GPIO_Driver.ko");
}

std::vector<sim::ChipRequest> BoardDevicesTest::register_writes() const {
    std::vector<sim::ChipRequest> writes;
    for (const sim::ChipRequest& r : board->requests())
        if (r.kind == sim::ChipRequest::Kind::write && r.bank != sim::ChipGpio::kBank)
            writes.push_back(r);
    return writes;
}

} // namespace c812::test
