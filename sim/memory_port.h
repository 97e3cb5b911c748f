// The memory port of bank 0x00: byte-wise access to the DDR memory through a
// data port with separate read and write pointers.
#pragma once

#include "sim/ddr_memory.h"
#include "sim/register_space.h"

namespace c812::sim {

class MemoryPort : public RegisterBehaviour {
  public:
    MemoryPort(const RegisterFile& registers, DdrMemory& ddr) : registers_(registers), ddr_(ddr) {}
    void attach(RegisterRoutes& routes);

    // Reading the data port moves the read pointer on first, then returns the
    // byte there; register 0x2B shows bit 3 while a read is being prepared.
    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    // Writing register 0x26 sets the write pointer; writing the data port
    // stores a byte and moves it on; writing 1 to 0x2B loads the read pointer.
    void written(int bank, int reg, std::uint8_t value) override;

  private:
    const RegisterFile& registers_;
    DdrMemory& ddr_;
    std::uint32_t read_pointer_ = 0;
    std::uint32_t write_pointer_ = 0;
    int preparing_reads_ = 0;
};

} // namespace c812::sim
