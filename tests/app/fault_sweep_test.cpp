// A failing device at every step: the chip, the host GPIO driver or the I2C
// buses fail from their N-th request on, through start-up and a scripted host
// session. Whatever N, the program runs to the end and answers "quit", never
// touches a device again that it closed after a failure, answers every frame
// as it does on a sound board, and reports each I2C failure.
#include "app/main_loop.h"
#include "support/host_frames.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace c812::test {
namespace {

enum class Device { chip, gpio, i2c };

// What the program asked of one device, in order.
struct DeviceLog {
    int opens = 0;
    int requests = 0;
    int failed = 0;
    int requests_after_failure = 0;
};

// Counts the requests of each device on their way to the board.
class CountingDevices : public Devices {
  public:
    explicit CountingDevices(Devices& inner) : inner_(inner) {}

    int open(const char* path, int flags) override {
        int fd = inner_.open(path, flags);
        std::string p = path;
        Device d = p == "/dev/C812VOD"               ? Device::chip
                   : p.starts_with("/dev/i2c-")      ? Device::i2c
                   : p.ends_with("C81X_GPIO_Driver") ? Device::gpio
                                                     : Device::chip;
        ++logs[d].opens;
        if (fd >= 0)
            devices_[fd] = d;
        return fd;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        int result = inner_.ioctl(fd, request, arg);
        if (auto it = devices_.find(fd); it != devices_.end()) {
            DeviceLog& log = logs[it->second];
            ++log.requests;
            if (log.failed > 0)
                ++log.requests_after_failure;
            if (result < 0)
                ++log.failed;
        }
        return result;
    }
    int close(int fd) override {
        devices_.erase(fd);
        return inner_.close(fd);
    }

    std::map<Device, DeviceLog> logs;

  private:
    Devices& inner_;
    std::map<int, Device> devices_;
};

// Start-up, then settings, queries and console lines that reach the chip,
// both I2C buses and the host GPIO lines, with an input change on the way.
std::vector<std::string> session() {
    return {
        frame(0x69, 0x23),
        frame(0x6B, 8, 1),
        frame(0x6C, 6, 0, 0x80, 0x02),
        frame(0x6C, 1, 0),
        frame(0x6B, 8, 0),
        frame(0x69, 0, 0x17, 0x10, 0x55),
        frame(0x69, 1, 0x17, 0x10),
        "read IT6605_1 0x10\n",
        "write IT6605_2 0x20 = 0x5A\n",
        "read IT6613_1 0x04\n",
        "write IT6613_2 0x04 = 0x1C\n",
        "read front FPGA 0x01\n",
        "read C812A BANK23\n",
        "write C812A BANK5 0x10 = 0x12 1\n",
        frame(0x73, 1),
        frame(0x73, 15),
        frame(0x74, 1),
        frame(0x78, 5, 10),
        frame(0x6D, 2, 0, 0x00, 0x05),
        frame(0x73, 1),
        "quit\n",
    };
}

struct SessionRun {
    std::map<Device, DeviceLog> logs;
    std::string out;
    std::string err;
    std::int64_t program_time_us = 0;
    int result = 0;
};

class FaultSweepTest : public ::testing::TestWithParam<Device> {
  protected:
    FaultSweepTest() : bench_(SimBench::Trace::off) {}

    // fail_after 0: a sound board.
    SessionRun run(int fail_after) {
        sim::BoardConfig config = sim::default_board_config();
        // The port 0 signal changes while the session runs.
        config.events.push_back({1'000'000, 0, sim::builtin_timing("1280x720p60")});
        device_setting(config).fail_after = fail_after;
        bench_.restore_files();
        bench_.reset(config);
        CountingDevices counting(*bench_.board);
        bench_.use_devices(counting);
        for (const std::string& line : session())
            bench_.console.send(line);
        SessionRun r;
        r.result = main_program();
        r.logs = counting.logs;
        r.out = bench_.console.out;
        r.err = bench_.console.err;
        r.program_time_us = bench_.clock.now_us();
        return r;
    }

    sim::DeviceSetting& device_setting(sim::BoardConfig& config) {
        switch (GetParam()) {
        case Device::gpio:
            return config.gpio;
        case Device::i2c:
            return config.i2c;
        case Device::chip:
            break;
        }
        return config.chip;
    }

    SimBench bench_;
};

int count(const std::string& text, const std::string& pattern) {
    int n = 0;
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++n;
    return n;
}

// Every N for the first 300 requests, then every 97th up to the last one the
// sound run made, and one past it.
std::vector<int> sweep(int requests) {
    std::vector<int> ns;
    for (int n = 1; n <= std::min(requests, 300); ++n)
        ns.push_back(n);
    constexpr int kStride = 97;
    for (int n = 300 + kStride; n <= requests; n += kStride)
        ns.push_back(n);
    ns.push_back(requests + 1);
    return ns;
}

constexpr std::int64_t kProgramTimeBoundUs = 600'000'000;

TEST_P(FaultSweepTest, ProgramEndsAndAnswersWhereverTheDeviceFails) {
    const Device device = GetParam();
    const SessionRun sound = run(0);
    ASSERT_EQ(sound.result, 1);
    const int requests = sound.logs.at(device).requests;
    ASSERT_GT(requests, 0) << "the session reaches the device";
    const int replies = count(sound.out, ":FRVC06");
    RecordProperty("sound_run_requests", requests);
    RecordProperty("runs", static_cast<int>(sweep(requests).size()));

    for (int n : sweep(requests)) {
        SCOPED_TRACE("fail-after=" + std::to_string(n));
        SessionRun r = run(n);
        const DeviceLog& log = r.logs[device];
        ASSERT_EQ(r.result, 1);
        ASSERT_TRUE(r.out.ends_with("quit\n")) << r.out.substr(r.out.size() - 200);
        ASSERT_LT(r.program_time_us, kProgramTimeBoundUs) << "a wait without bound";
        // Every frame is still answered; a closed device only changes values.
        ASSERT_EQ(count(r.out, ":FRVC06"), replies);
        if (n > requests) {
            ASSERT_EQ(log.failed, 0);
            continue;
        }
        ASSERT_GE(log.failed, 1);
        if (device == Device::i2c) {
            // The buses are opened afresh for every transfer: each failure is
            // reported, the reads on standard error, the writes on the host line.
            ASSERT_EQ(count(r.err, "C81x_I2C_READ:i2c ioctl") +
                          count(r.out, "C81x_I2C_WRITE:i2c ch"),
                      log.failed);
            ASSERT_EQ(count(r.out, "i2c read fail\n"), count(r.err, "C81x_I2C_READ:i2c ioctl"));
        } else {
            // The chip and the GPIO driver are closed after their first
            // failure and never opened again.
            ASSERT_EQ(log.failed, 1);
            ASSERT_EQ(log.requests_after_failure, 0);
            ASSERT_EQ(log.opens, 1);
            ASSERT_EQ(log.requests, n);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FaultSweepTest,
                         ::testing::Values(Device::chip, Device::gpio, Device::i2c),
                         [](const ::testing::TestParamInfo<Device>& info) {
                             switch (info.param) {
                             case Device::gpio:
                                 return std::string("Gpio");
                             case Device::i2c:
                                 return std::string("I2c");
                             case Device::chip:
                                 break;
                             }
                             return std::string("Chip");
                         });

} // namespace
} // namespace c812::test
