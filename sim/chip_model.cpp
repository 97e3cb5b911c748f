#include "sim/chip_model.h"

namespace c812::sim {
namespace {

constexpr int kBankSelect = 0x00;
constexpr int kMaxWidth = 4;

} // namespace

ChipModel::ChipModel(Clock& clock, const std::array<Signal, kInputPorts>& inputs)
    : inputs_(inputs), output_frame_(registers_), output2_frame_(registers_, kOutput2Wiring),
      status_(clock, output_frame_, output2_frame_), measurement_(registers_, inputs_),
      active_area_(inputs_), further_inputs_(registers_, inputs_), memory_port_(registers_, ddr_),
      rotation_(registers_, ddr_), frame_capture_(registers_, inputs_, ddr_, rotation_),
      gpio_(registers_), routing_(registers_, inputs_, status_), osd_(registers_, ddr_, clock),
      histogram_(registers_, ddr_, frame_capture_, chroma_table_) {
    output_frame_.attach(routes_);
    output2_frame_.attach(routes_);
    status_.attach(routes_);
    measurement_.attach(routes_);
    active_area_.attach(routes_);
    further_inputs_.attach(routes_);
    memory_port_.attach(routes_);
    frame_capture_.attach(routes_);
    gpio_.attach(routes_);
    routing_.attach(routes_);
    osd_.attach(routes_);
    histogram_.attach(routes_);
    chroma_table_.attach(routes_);
    gamma_tables_.attach(routes_);
}

std::uint32_t ChipModel::read(int bank, int reg, int width) {
    std::uint32_t value = 0;
    // Lowest register first: bytes 0x34, 0x12 read as 0x1234. Widths above 4 are cut to 4.
    for (int i = 0; i < width && i < kMaxWidth; ++i)
        value |= static_cast<std::uint32_t>(read_byte(bank, reg + i)) << (8 * i);
    return value;
}

void ChipModel::write(int bank, int reg, int width, std::uint32_t value) {
    for (int i = 0; i < width && i < kMaxWidth; ++i)
        write_byte(bank, reg + i, byte_of(value, i));
}

std::uint8_t ChipModel::read_byte(int bank, int reg) {
    bank &= 0xFF;
    reg &= 0xFF;
    // Register 0 is the bank select in every bank, so it is handled before storage and routes.
    if (reg == kBankSelect)
        return static_cast<std::uint8_t>(selected_bank_);
    std::uint8_t stored = registers_.get(bank, reg);
    RegisterBehaviour* behaviour = routes_.at(bank, reg);
    return behaviour ? behaviour->read(bank, reg, stored) : stored;
}

void ChipModel::write_byte(int bank, int reg, std::uint8_t value) {
    bank &= 0xFF;
    reg &= 0xFF;
    if (reg == kBankSelect) {
        selected_bank_ = value;
        return;
    }
    // Store first: behaviours such as ChipGpio recompute from the register file and would
    // otherwise see the old byte.
    registers_.set(bank, reg, value);
    histogram_.note_write(bank, reg);
    if (RegisterBehaviour* behaviour = routes_.at(bank, reg))
        behaviour->written(bank, reg, value);
}

void ChipModel::set_input(int port, const Signal& signal) {
    // The port must change first so that the steps below work with the new signal.
    inputs_.set_port(port, signal);
    frame_capture_.refresh();
    histogram_.note_signal_change();
    // One port may feed both channels, so the loop does not stop at the first match.
    for (int channel = 0; channel < kChannels; ++channel)
        if (port_of_channel(channel) == port)
            status_.raise_input_change(channel);
}

} // namespace c812::sim
