#include "sim/board.h"

#include "platform/trace.h"

#include <cerrno>
#include <string_view>

namespace c812::sim {
namespace {

constexpr int kMaxWidth = 4;

} // namespace

Board::Board(const BoardConfig& config, Clock& clock)
    : clock_(clock), config_(config), chip_(clock, config.inputs) {}

const DeviceSetting& Board::setting(Node) const {
    return config_.chip;
}

bool Board::next_request_fails(Node node) {
    int n = ++nodes_[node].requests;
    int fail_after = setting(node).fail_after;
    return fail_after > 0 && n >= fail_after;
}

void Board::apply_due_events() {
    std::int64_t now = clock_.now_us();
    while (next_event_ < config_.events.size() && config_.events[next_event_].at_us <= now) {
        const TimelineEvent& e = config_.events[next_event_++];
        set_input(e.port, e.signal);
    }
}

int Board::open(const char* path, int) {
    apply_due_events();
    // The nodes this board serves; the others do not exist on it.
    struct Served {
        std::string_view path;
        Node node;
    };
    static constexpr Served kServed[] = {{kChipDevicePath, Node::chip}};
    for (const Served& s : kServed) {
        if (path != nullptr && path == s.path && setting(s.node).present) {
            int fd = next_fd_++;
            open_fds_[fd] = s.node;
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
    apply_due_events();
    auto open = open_fds_.find(fd);
    if (open == open_fds_.end()) {
        errno = EBADF;
        return -1;
    }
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

int Board::chip_request(C81x_VIOC_Request& request) {
    bool write = request.direction == kChipWrite;
    bool select = write && request.reg == 0x00;
    ChipRequest record{write ? (select ? ChipRequest::Kind::select : ChipRequest::Kind::write)
                             : ChipRequest::Kind::read,
                       chip_.selected_bank(),
                       request.reg,
                       request.width,
                       0,
                       false};
    bool valid = request.data != nullptr && request.width >= 1 && request.width <= kMaxWidth &&
                 (write || request.direction == kChipRead);
    if (write && valid)
        record.value = chip_request_value(request);
    if (select)
        record.bank = static_cast<int>(record.value & 0xFF);

    if (next_request_fails(Node::chip) || !valid) {
        record.failed = true;
        requests_.push_back(record);
        errno = valid ? EIO : EINVAL;
        return -1;
    }
    if (write) {
        chip_.write(chip_.selected_bank(), request.reg, request.width, record.value);
    } else {
        record.value = chip_.read(chip_.selected_bank(), request.reg, request.width);
        auto* bytes = static_cast<std::uint8_t*>(request.data);
        for (int i = 0; i < request.width; ++i)
            bytes[i] = byte_of(record.value, i);
    }
    requests_.push_back(record);
    return 0;
}

} // namespace c812::sim
