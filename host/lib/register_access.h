// Chip registers and the I2C devices behind the board, through the query
// frame for single chip registers and the board's plain-text register
// console for writes and dumps.
#pragma once

#include "board_link.h"

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace c812::host {

// The board's console refused, did not confirm or reported failed a request.
class ConsoleError : public BoardRefused {
  public:
    using BoardRefused::BoardRefused;
};

struct I2cDevice {
    std::string_view name;    // as the tool names it
    std::string_view keyword; // as the console names it
    std::string_view echo;    // the console's answer lines start with this
    int registers;            // a dump covers 0 .. registers - 1
};

std::span<const I2cDevice> i2c_devices();
const I2cDevice* find_i2c_device(std::string_view name);

// Registers of one chip bank a dump covers.
inline constexpr int kBankDumpRegisters = 128;
// Bank numbers the console takes (two decimal digits).
inline constexpr int kConsoleBanks = 100;

class RegisterAccess {
  public:
    explicit RegisterAccess(BoardLink& link) : link_(link) {}

    // width bytes from reg on, least significant first; without channel offset.
    long read(int bank, int reg, int width);
    void write(int bank, int reg, int value, int width);
    std::vector<int> dump(int bank);

    // A read the board reports failed, or a write it could not make,
    // throws ConsoleError with its line; a register past the device's
    // throws std::out_of_range before anything is sent.
    int i2c_read(const I2cDevice& device, int reg);
    void i2c_write(const I2cDevice& device, int reg, int value);
    // Every register; -1 for one whose read failed or that the board did not print.
    std::vector<int> i2c_dump(const I2cDevice& device);

  private:
    std::vector<std::string> console(const std::string& line,
                                     std::chrono::milliseconds longer = {});

    BoardLink& link_;
};

} // namespace c812::host
