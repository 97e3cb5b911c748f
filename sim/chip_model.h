// The video processor as the program sees it through its driver: the register
// space with bank selection, the blocks whose registers read back more than
// was written, the DDR memory and the signals at its input ports.
#pragma once

#include "platform/clock.h"
#include "sim/active_area.h"
#include "sim/chip_gpio.h"
#include "sim/chip_inputs.h"
#include "sim/chip_status.h"
#include "sim/chroma_table.h"
#include "sim/ddr_memory.h"
#include "sim/frame_capture.h"
#include "sim/further_inputs.h"
#include "sim/gamma_tables.h"
#include "sim/histogram_counters.h"
#include "sim/input_measurement.h"
#include "sim/input_routing.h"
#include "sim/memory_port.h"
#include "sim/osd_engine.h"
#include "sim/output_frame.h"
#include "sim/register_space.h"
#include "sim/rotation_engine.h"

#include <cstdint>

namespace c812::sim {

class ChipModel {
  public:
    // Power-up: bank 0 selected, all registers 0, no change bit set.
    explicit ChipModel(Clock& clock, const std::array<Signal, kInputPorts>& inputs = {});
    ChipModel(const ChipModel&) = delete;
    ChipModel& operator=(const ChipModel&) = delete;

    // One transfer of width bytes (1 to 4) covering reg .. reg + width - 1,
    // least significant byte first. Register 0x00 of any bank is the bank
    // selection: writing it selects a bank, reading it returns the selection.
    std::uint32_t read(int bank, int reg, int width);
    void write(int bank, int reg, int width, std::uint32_t value);
    int selected_bank() const { return selected_bank_; }

    // Contents as stored, without read-back behaviour or side effects.
    std::uint8_t stored(int bank, int reg) const { return registers_.get(bank, reg); }
    std::uint32_t stored(int bank, int reg, int width) const {
        return registers_.word(bank, reg, width);
    }

    DdrMemory& ddr() { return ddr_; }
    const DdrMemory& ddr() const { return ddr_; }

    const Signal& input(int port) const { return inputs_.port(port); }
    // A new signal at a port raises the change bits of the channel it feeds.
    void set_input(int port, const Signal& signal);
    // Follows the routing the program writes (InputRouting).
    int port_of_channel(int channel) const { return inputs_.port_of_channel(channel); }
    // The picture a port carries, as the frame buffers receive it.
    Pixel test_pixel(int port, int x, int y) const { return frame_capture_.test_pixel(port, x, y); }

    ChipGpio& gpio() { return gpio_; }
    const ChipGpio& gpio() const { return gpio_; }

    // The chroma lookup table of each channel as the program wrote it.
    const ChromaTable::Table& chroma_table(int channel) const {
        return chroma_table_.table(channel);
    }
    // The gamma tables of both output blocks as the program loaded them.
    const GammaTables& gamma_tables() const { return gamma_tables_; }

    // An output's frame timing (0: output 1, 1: output 2), which paces its
    // output frame bit.
    OutputFrame& output_frame(int output = 0) {
        return output == 1 ? output2_frame_ : output_frame_;
    }

    const RegisterFile& registers() const { return registers_; }
    const ChipInputs& inputs() const { return inputs_; }
    // Puts into DDR what the channels captured, and what the rotation engine
    // turned of it, so that memory shows the frame buffers as the display
    // side reads them now (computed where read).
    void update_frame_buffers() { frame_capture_.update(); }
    const OsdEngine& osd() const { return osd_; }
    HistogramCounters& histogram() { return histogram_; }

  private:
    std::uint8_t read_byte(int bank, int reg);
    void write_byte(int bank, int reg, std::uint8_t value);

    RegisterFile registers_;
    RegisterRoutes routes_;
    ChipInputs inputs_;
    DdrMemory ddr_;
    int selected_bank_ = 0;

    OutputFrame output_frame_;
    OutputFrame output2_frame_;
    ChipStatus status_;
    InputMeasurement measurement_;
    ActiveAreaMeasurement active_area_;
    FurtherInputs further_inputs_;
    MemoryPort memory_port_;
    RotationEngine rotation_;
    FrameCapture frame_capture_;
    ChipGpio gpio_;
    InputRouting routing_;
    OsdEngine osd_;
    ChromaTable chroma_table_;
    GammaTables gamma_tables_;
    HistogramCounters histogram_;
};

} // namespace c812::sim
