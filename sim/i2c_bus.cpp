#include "sim/i2c_bus.h"

#include <algorithm>
#include <cerrno>
#include <span>

namespace c812::sim {
namespace {

// The Linux I2C character device's limits on one request.
constexpr std::uint32_t kMaxMessages = I2C_RDWR_IOCTL_MAX_MSGS;
constexpr std::size_t kMaxMessageLength = 8192;

constexpr int kRegisterFile = 256;
constexpr int kFrontFpgaRegisters = 139;

// Looks at every message before the first one is carried out, so a malformed message at the end of
// a request leaves all devices unchanged. The caller puts the error into errno.
bool well_formed(const i2c_rdwr_ioctl_data& request, int& error) {
    if (request.msgs == nullptr || request.nmsgs == 0 || request.nmsgs > kMaxMessages) {
        error = EINVAL;
        return false;
    }
    for (const i2c_msg& m : std::span(request.msgs, request.nmsgs)) {
        if (m.len > kMaxMessageLength) {
            error = EINVAL;
            return false;
        }
        // An empty message may come without a buffer, since no byte of it is touched.
        if (m.len > 0 && m.buf == nullptr) {
            error = EFAULT;
            return false;
        }
    }
    return true;
}

} // namespace

I2cDevice& I2cBus::fit(int address, std::unique_ptr<I2cDevice> device) {
    return *devices_.insert_or_assign(address, std::move(device)).first->second;
}

I2cDevice* I2cBus::device(int address) {
    auto found = devices_.find(address);
    return found != devices_.end() ? found->second.get() : nullptr;
}

I2cRegisterFile* I2cBus::register_file(int address) {
    return dynamic_cast<I2cRegisterFile*>(device(address));
}

int I2cBus::transfer(const i2c_rdwr_ioctl_data& request) {
    int error = 0;
    if (!well_formed(request, error)) {
        errno = error;
        return -1;
    }
    std::span<const i2c_msg> messages(request.msgs, request.nmsgs);
    I2cTransfer record{{}, false};
    std::vector<I2cDevice*> addressed;
    for (const i2c_msg& m : messages) {
        I2cMessage message{m.addr, (m.flags & I2C_M_RD) != 0, {}};
        I2cDevice* target = device(m.addr);
        if (target == nullptr || !target->answers()) {
            error = ENXIO;
        } else {
            if (std::find(addressed.begin(), addressed.end(), target) == addressed.end())
                addressed.push_back(target);
            target->start();
            if (message.read) {
                message.data.resize(m.len);
                target->read(message.data);
            } else {
                message.data.assign(m.buf, m.buf + m.len);
                if (!target->write(message.data))
                    error = EIO;
            }
        }
        record.messages.push_back(std::move(message));
        if (error != 0)
            break;
    }
    for (I2cDevice* d : addressed)
        d->stop();
    record.failed = error != 0;
    if (keep_transfers_)
        transfers_.push_back(record);
    if (record.failed) {
        errno = error;
        return -1;
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (record.messages[i].read)
            std::copy(record.messages[i].data.begin(), record.messages[i].data.end(),
                      messages[i].buf);
    }
    return static_cast<int>(messages.size());
}

std::array<I2cBus, kI2cBusCount>
board_i2c_buses(const std::map<std::pair<int, int>, bool>& presence) {
    struct Fitted {
        int bus;
        int address;
        int registers;
    };
    static constexpr Fitted kFitted[] = {
        {0, 0x90, kRegisterFile}, {0, 0xA6, kFrontFpgaRegisters}, {1, 0x90, kRegisterFile},
        {1, 0x98, kRegisterFile}, {1, 0x9A, kRegisterFile},
    };
    std::array<I2cBus, kI2cBusCount> buses;
    for (const Fitted& f : kFitted) {
        auto listed = presence.find({f.bus, f.address});
        buses[f.bus].fit(f.address, std::make_unique<I2cRegisterFile>(
                                        f.registers, listed == presence.end() || listed->second));
    }
    for (const auto& [where, present] : presence) {
        auto [bus, address] = where;
        if (present && bus >= 0 && bus < kI2cBusCount && buses[bus].device(address) == nullptr)
            buses[bus].fit(address, std::make_unique<I2cRegisterFile>(kRegisterFile));
    }
    return buses;
}

} // namespace c812::sim
