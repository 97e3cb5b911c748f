#include "sim/board.h"

#include "platform/trace.h"

#include <cerrno>
#include <string_view>

namespace c812::sim {
namespace {

constexpr int kMaxWidth = 4;

// Chip GPIO wiring of the board devices.
constexpr int kGenlockStrapPin = 20;
// The first two synthesizers share two pins and are told apart by the third.
constexpr SynthesizerPins kSynthesizerPins[3] = {{23, 24, 25}, {23, 24, 26}, {27, 28, 29}};
// The I2C bus nodes, by bus number; both there unless the board file removes them.
constexpr std::string_view kI2cNodes[kI2cBusCount] = {"/dev/i2c-0", "/dev/i2c-1"};

} // namespace

// Members are built in the order they are declared, so chip_ must stay ahead of the synthesizers
// and the multiplexer, which take its GPIO.
Board::Board(const BoardConfig& config, Clock& clock)
    : clock_(clock), config_(config), chip_(clock, config.inputs),
      synthesizers_{ClockSynthesizer(chip_.gpio(), kSynthesizerPins[0]),
                    ClockSynthesizer(chip_.gpio(), kSynthesizerPins[1]),
                    ClockSynthesizer(chip_.gpio(), kSynthesizerPins[2])},
      clock_mux_(chip_.gpio()), i2c_(board_i2c_buses(config.i2c_present)) {
    for (ClockSynthesizer& synthesizer : synthesizers_)
        chip_.gpio().add_listener(synthesizer);
    for (I2cBus& bus : i2c_)
        bus.keep_transfers(false);
    chip_.gpio().drive_externally(kGenlockStrapPin, config.genlock_circuit);
    // Output 1's PLL runs from synthesizer 0, output 2's from synthesizer 1
    // (the genlock clock behind the multiplexer is not modelled); before its
    // first word a synthesizer stands at 27 MHz.
    for (int output = 0; output < 2; ++output) {
        // The callback looks at the synthesizer each time it is called, so later programming takes
        // effect. It holds this, so the board must stay at its address.
        chip_.output_frame(output).set_reference([this, output] {
            const ClockSynthesizer& s = synthesizers_[output];
            return s.programmed() ? s.frequency_hz() : kPowerUpReferenceHz;
        });
    }
}

void Board::set_shell(const SimShell& shell, const std::filesystem::path& home) {
    // Only the address is kept, so the shell must outlive its use by the board. The node path is
    // normalized here and again in serves, so that spellings such as "a/./b" and "a/b" compare
    // equal.
    shell_ = &shell;
    gpio_node_ = (home / kGpioNodeName).lexically_normal();
}

void Board::record_requests() {
    recording_ = true;
    for (I2cBus& bus : i2c_)
        bus.keep_transfers(true);
}

const DeviceSetting& Board::setting(Node node) const {
    switch (node) {
    case Node::gpio:
        return config_.gpio;
    case Node::i2c:
        return config_.i2c;
    case Node::chip:
        break;
    }
    return config_.chip;
}

// The GPIO node exists once its driver is loaded and the node was made.
bool Board::serves(Node node, const char* path) const {
    if (path == nullptr || !setting(node).present)
        return false;
    if (node == Node::chip)
        return std::string_view(path) == kChipDevicePath;
    return shell_ != nullptr && shell_->gpio_node_created() && shell_->gpio_module_loaded() &&
           std::filesystem::path(path).lexically_normal() == gpio_node_;
}

// Counts as well as tests, so it must be called exactly once per request. With fail_after at 3,
// requests 1 and 2 succeed and everything from the third on fails; 0 turns the fault off.
bool Board::next_request_fails(Node node) {
    int n = ++nodes_[static_cast<std::size_t>(node)].requests;
    int fail_after = setting(node).fail_after;
    return fail_after > 0 && n >= fail_after;
}

void Board::apply_due_events() {
    if (next_event_ == config_.events.size())
        return;
    std::int64_t now = clock_.now_us();
    // Stops at the first event that is not yet due, so the events must be in time order. The index
    // only moves forward, and each event is applied once.
    while (next_event_ < config_.events.size() && config_.events[next_event_].at_us <= now) {
        const TimelineEvent& e = config_.events[next_event_++];
        set_input(e.port, e.signal);
    }
}

int Board::open(const char* path, int) {
    apply_due_events();
    for (int bus = 0; bus < kI2cBusCount; ++bus) {
        if (path != nullptr && path == kI2cNodes[bus] && config_.i2c.present) {
            // Numbers start at 3 and are not reused, so a descriptor that was closed stays
            // invalid.
            int fd = next_fd_++;
            open_fds_[fd] = {Node::i2c, bus};
            return fd;
        }
    }
    // The nodes this board serves; the others do not exist on it.
    for (Node node : {Node::chip, Node::gpio}) {
        if (serves(node, path)) {
            int fd = next_fd_++;
            open_fds_[fd] = {node};
            return fd;
        }
    }
    errno = ENOENT;
    return -1;
}

int Board::close(int fd) {
    apply_due_events();
    if (open_fds_.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int Board::ioctl(int fd, unsigned long request, void* arg) {
    if (charged_clock_ != nullptr)
        charged_clock_->advance(config_.request_us);
    apply_due_events();
    auto open = open_fds_.find(fd);
    if (open == open_fds_.end()) {
        errno = EBADF;
        return -1;
    }
    if (open->second.node == Node::i2c)
        return i2c_request(open->second.bus, request, arg);
    if (open->second.node == Node::gpio)
        return gpio_request(request, arg);
    if (request != kChipRequest) {
        errno = ENOTTY;
        return -1;
    }
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return chip_request(*static_cast<C81x_VIOC_Request*>(arg));
}

// Millions of these move a picture through the memory port: the record of
// a request is made only while requests are kept.
int Board::chip_request(C81x_VIOC_Request& request) {
    const bool write = request.direction == kChipWrite;
    // A transfer ends at register 0xFF; it never wraps into the bank selection.
    const bool valid = request.data != nullptr && request.width >= 1 &&
                       request.width <= kMaxWidth &&
                       request.reg + request.width <= kRegistersPerBank &&
                       (write || request.direction == kChipRead);
    // Read before the transfer, because a write to register 0x00 changes the selection and the
    // record needs the bank that was in force.
    const int bank = chip_.selected_bank();
    // The caller's data is touched only after the checks, so a null pointer or a bad width is not
    // followed.
    std::uint32_t value = write && valid ? chip_request_value(request) : 0;
    // The fault test stands first so that an invalid request is counted too; with the operands
    // swapped, the short circuit would skip it.
    const bool failed = next_request_fails(Node::chip) || !valid;
    if (!failed && write) {
        chip_.write(bank, request.reg, request.width, value);
    } else if (!failed) {
        value = chip_.read(bank, request.reg, request.width);
        auto* bytes = static_cast<std::uint8_t*>(request.data);
        for (int i = 0; i < request.width; ++i)
            bytes[i] = byte_of(value, i);
    }
    if (recording_)
        keep(request, bank, value, failed);
    if (failed) {
        // An invalid request reports EINVAL even when an injected fault falls on the same request.
        errno = valid ? EIO : EINVAL;
        return -1;
    }
    return 0;
}

void Board::keep(const C81x_VIOC_Request& request, int bank, std::uint32_t value, bool failed) {
    const bool write = request.direction == kChipWrite;
    // A write to register 0x00 is recorded as a selection: writing 0x1A there while bank 0x08 is
    // in force is kept with bank 0x1A.
    const bool select = write && request.reg == 0x00;
    requests_.push_back({write ? (select ? ChipRequest::Kind::select : ChipRequest::Kind::write)
                               : ChipRequest::Kind::read,
                         select ? static_cast<int>(value & 0xFF) : bank, request.reg, request.width,
                         value, failed});
}

int Board::gpio_request(unsigned long request, void* arg) {
    // Counted before the request code is looked at, unlike on the I2C path, where a wrong code or
    // a null argument returns first.
    if (next_request_fails(Node::gpio)) {
        errno = EIO;
        return -1;
    }
    return host_gpio_.request(request, arg);
}

int Board::i2c_request(int bus, unsigned long request, void* arg) {
    if (request != I2C_RDWR) {
        errno = ENOTTY;
        return -1;
    }
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    // A failing bus: no device acknowledges any more.
    if (next_request_fails(Node::i2c)) {
        errno = ENXIO;
        return -1;
    }
    return i2c_[static_cast<std::size_t>(bus)].transfer(
        *static_cast<const i2c_rdwr_ioctl_data*>(arg));
}

} // namespace c812::sim
