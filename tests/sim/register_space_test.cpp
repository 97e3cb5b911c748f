// The chip model's wiring: one route a register, and a block that stands in
// front of another's register says so.
#include "sim/register_space.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace c812::sim {
namespace {

// Counts what reaches it and answers a fixed byte.
struct Counting : RegisterBehaviour {
    explicit Counting(std::uint8_t answer) : answer(answer) {}
    std::uint8_t read(int, int, std::uint8_t) override { return answer; }
    void written(int, int, std::uint8_t) override { ++writes; }
    std::uint8_t answer;
    int writes = 0;
};

// Sees the register first and passes everything on.
struct InFront : RegisterBehaviour {
    std::uint8_t read(int bank, int reg, std::uint8_t stored) override {
        return next->read(bank, reg, stored);
    }
    void written(int bank, int reg, std::uint8_t value) override {
        ++writes;
        next->written(bank, reg, value);
    }
    RegisterBehaviour* next = nullptr;
    int writes = 0;
};

TEST(RegisterRoutes, ASecondRouteForARegisterIsRefused) {
    RegisterRoutes routes;
    Counting a(1), b(2);
    routes.route(0x05, 0x40, 2, a);
    EXPECT_THROW(routes.route(0x05, 0x41, b), std::logic_error);
    EXPECT_EQ(routes.at(0x05, 0x41), &a);
    EXPECT_NO_THROW(routes.route(0x05, 0x42, b));
}

TEST(RegisterRoutes, AChainStandsInFrontOfTheRouteItNames) {
    RegisterRoutes routes;
    Counting port(0x80);
    InFront capture;
    EXPECT_THROW(routes.chain(0x00, 0x2B, capture), std::logic_error) << "nothing to stand before";
    routes.route(0x00, 0x2B, port);
    capture.next = &routes.chain(0x00, 0x2B, capture);
    EXPECT_EQ(capture.next, &port);
    RegisterBehaviour* at = routes.at(0x00, 0x2B);
    ASSERT_EQ(at, &capture);
    at->written(0x00, 0x2B, 1);
    EXPECT_EQ(at->read(0x00, 0x2B, 0), 0x80);
    EXPECT_EQ(capture.writes, 1);
    EXPECT_EQ(port.writes, 1);
}

} // namespace
} // namespace c812::sim
