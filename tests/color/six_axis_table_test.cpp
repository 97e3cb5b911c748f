/*
 * Checks the calculation of a 64 by 64 chroma lookup table with six colour axes and its transfer
 * to the chip. uvlut_entry turns settings and a grid position into a packed word, which decode()
 * splits into two signed coordinates and a gain. Most tests start from neutral(), change a few
 * settings and compare entries with known values or with a simpler calculation. The last two tests
 * cover the way around that arithmetic: writing the table through set_uvlut and taking one
 * channel's settings out of the interleaved record.
 */
#include "color/six_axis_table.h"

#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using Kind = sim::ChipRequest::Kind;

// The empty braces zero the hue shifts, the interpolation mode and ring_off; the factors have to
// be raised to 1.0 because zero would wipe out colour and gain.
SixAxisSettings neutral() {
    SixAxisSettings s{};
    for (int k = 0; k < kSixAxes; ++k) {
        s.gain[k] = 1.0;
        s.value[k] = 1.0;
    }
    for (double& k : s.ring)
        k = 1.0;
    return s;
}

// Every axis with the settings of one axis of s.
SixAxisSettings uniform(const SixAxisSettings& s, int axis) {
    // Copying first keeps the ring values and modes of s. With six equal axes, interpolating
    // between them changes nothing, which makes the result a reference for one axis alone.
    SixAxisSettings u = s;
    for (int k = 0; k < kSixAxes; ++k) {
        u.gain[k] = s.gain[axis];
        u.hue[k] = s.hue[axis];
        u.value[k] = s.value[axis];
    }
    return u;
}

struct Entry {
    int x, y, g; // x and y as signed coordinates
    bool operator==(const Entry&) const = default;
};

Entry decode(std::uint32_t e) {
    // Bits 0 to 9 hold x + 512, bits 10 to 19 hold y + 512 and bits 20 to 30 the gain, where 1024
    // means 1.0. The word 0x40000000 thus decodes to (-512, -512, 1024).
    return {static_cast<int>(e & 0x3FF) - 512, static_cast<int>((e >> 10) & 0x3FF) - 512,
            static_cast<int>((e >> 20) & 0x7FF)};
}

Entry entry(const SixAxisSettings& s, int row, int column) {
    return decode(uvlut_entry(s, row, column));
}

// The pull-back as the loop takes it: one step of 0.01 at a time.
SixAxisPoint literal_pull_back(double rho, double c, double s) {
    int x = static_cast<int>(std::round(rho * c));
    int y = static_cast<int>(std::round(rho * s));
    // The range is uneven, down to -512 but up to 511, so the test has to be made on the rounded
    // coordinates. Both shrink together with rho, which keeps the point on its ray.
    while (x < -512 || x > 511 || y < -512 || y > 511) {
        rho -= 0.01;
        x = static_cast<int>(std::round(rho * c));
        y = static_cast<int>(std::round(rho * s));
    }
    return {x, y};
}

TEST(SixAxisTable, NeutralSettingsMapEveryGridPointToItself) {
    SixAxisSettings s = neutral();
    for (int ring_off : {0, 1}) {
        s.ring_off = ring_off;
        for (int interpolation : {0, 1}) {
            s.interpolation = interpolation;
            for (int i = 0; i < 4096; ++i) {
                int row = i / 64, column = i % 64;
                // Rows run along y and columns along x in steps of 16, from -512 to 496, so grid
                // point 32, 32 is the centre. Gain factors of one must give this result in every
                // mode combination.
                ASSERT_EQ(entry(s, row, column), (Entry{16 * column - 512, 16 * row - 512, 1024}))
                    << "row " << row << " column " << column;
            }
        }
    }
    EXPECT_EQ(uvlut_entry(neutral(), 0, 0), 0x40000000u);
}

TEST(SixAxisTable, APointOnAnAxisTakesThatAxisAlone) {
    SixAxisSettings s = neutral();
    // The gains, hues and values differ from axis to axis, so any share taken from a neighbouring
    // axis would change the entry.
    const double gains[kSixAxes] = {1.3, 0.6, 1.2, 0.8, 1.1, 0.7};
    const int hues[kSixAxes] = {5, -7, 12, 0, -3, 9};
    const double values[kSixAxes] = {0.5, 1.5, 0.9, 1.2, 0.7, 1.8};
    for (int k = 0; k < kSixAxes; ++k) {
        s.gain[k] = gains[k];
        s.hue[k] = hues[k];
        s.value[k] = values[k];
    }
    s.ring_off = 1;
    struct Case {
        const char* name;
        int row, column, axis;
    };
    // Row and column 40 mean x = y = 128, at 45 degrees; 24 means -128 for both, at 225 degrees.
    // The point at 60, 60 lies on the same ray as the first, at a larger distance.
    const Case cases[] = {
        {"45 degrees, magenta", 40, 40, 5},
        {"225 degrees, green", 24, 24, 2},
        {"45 degrees far out", 60, 60, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int interpolation : {0, 1}) {
            s.interpolation = interpolation;
            EXPECT_EQ(entry(s, c.row, c.column), entry(uniform(s, c.axis), c.row, c.column))
                << "interpolation " << interpolation;
        }
    }
    // Between two axes the modes differ.
    SixAxisSettings linear = s, cosine = s;
    // On an axis both modes agree, so the loop above would pass even if the mode were ignored. The
    // point (64, 288), at about 77 degrees, tells them apart.
    linear.interpolation = 0;
    cosine.interpolation = 1;
    EXPECT_NE(entry(linear, 50, 36), entry(cosine, 50, 36));
}

TEST(SixAxisTable, RingValuesWeightTheValueFactorByDistance) {
    SixAxisSettings s = uniform(neutral(), 0);
    for (double& v : s.value)
        v = 2.0;
    s.ring[0] = 0.0; // no effect at the centre, the full factor from distance 100 on
    EXPECT_EQ(entry(s, 32, 32).g, 1024) << "centre";
    // The ring weight rises linearly from 0 at the centre to 1 at distance 100. At 48 the factor
    // is 1.48, and the gain is 1024 + 491 = 1515 with the fraction cut off.
    EXPECT_EQ(entry(s, 32, 35).g, 1024 + 1024 * 48 / 100) << "distance 48";
    // A factor of 2.0 would be 2048, one more than eleven bits can hold.
    EXPECT_EQ(entry(s, 32, 40).g, 2048 - 1) << "distance 128: factor 2.0, saturated";
    s.ring_off = 1;
    EXPECT_EQ(entry(s, 32, 32).g, 2047) << "ring off: full weight everywhere";
    for (double& v : s.value)
        v = 0.0;
    EXPECT_EQ(entry(s, 32, 40).g, 0);
}

TEST(SixAxisTable, AGainBeyondTheRangeIsPulledBackAlongItsRay) {
    SixAxisSettings s = neutral();
    for (double& gain : s.gain)
        gain = 655.35;
    // A stride of 37 shares no factor with 64, so the sample wanders over all columns instead of
    // staying in a few.
    for (int i = 0; i < 4096; i += 37) {
        int row = i / 64, column = i % 64;
        // The centre has no direction, so there is no ray to compare with.
        if (row == 32 && column == 32)
            continue;
        Entry e = entry(s, row, column);
        SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
        // On the edge of the range, in the direction of the grid point.
        EXPECT_TRUE(e.x == -512 || e.x == 511 || e.y == -512 || e.y == 511);
        double u = 16 * column - 512, v = 16 * row - 512;
        // The tolerance is in radians and covers the rounding of both coordinates to integers.
        EXPECT_NEAR(std::atan2(e.y, e.x), std::atan2(v, u), 0.01);
    }
}

TEST(SixAxisPullBack, EqualsTheStepByStepLoop) {
    // A deterministic sample over the whole circle: radii from just outside
    // the range up to the farthest point at the largest gain.
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps at 32 bits, and the division maps the state to a value from 0 to
    // just below 1. The fixed seed makes a failing sample repeatable.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state / 4294967296.0;
    };
    // The last radius takes the literal loop more than 47 million steps, so raising it or adding
    // similar ones slows the test noticeably.
    std::vector<double> radii = {512.0, 723.9, 1024.0, 474516.4};
    for (int i = 0; i < 300; ++i)
        radii.push_back(512 + std::pow(2.0, 1 + next() * 13)); // up to about 16 900
    for (std::size_t i = 0; i < radii.size(); ++i) {
        double phi = next() * 6.283184;
        double c = std::cos(phi), s = std::sin(phi);
        // Demands exact equality, so a shortcut has to land on the very step where the loop stops,
        // not just near the edge.
        ASSERT_EQ(six_axis_pull_back(radii[i], c, s), literal_pull_back(radii[i], c, s))
            << "rho " << radii[i] << " phi " << phi;
    }
    // Exactly on the diagonal, where both coordinates leave the range together.
    double c = std::cos(0.785398), s = std::sin(0.785398);
    EXPECT_EQ(six_axis_pull_back(90000.0, c, s), literal_pull_back(90000.0, c, s));
}

class SetUvlutTest : public SimFixture {
  protected:
    void SetUp() override { open_chip(); }
};

TEST_F(SetUvlutTest, WritesTheWholeTableInGroupsWithItsControlSequence) {
    board->clear_requests();
    SixAxisSettings s = neutral();
    // One changed axis makes the table differ from the identity, so entries written to the wrong
    // place are more likely to show.
    s.gain[0] = 1.5;
    set_uvlut(1, s);
    const auto& r = board->requests();
    std::vector<sim::ChipRequest> others;
    int data_writes = 0;
    for (const sim::ChipRequest& q : r) {
        // Separates the data bytes from everything else, so the short control sequence can be
        // compared in full and in order.
        if (q.kind == Kind::write && q.bank == 0x10 && q.reg == 0x4D && q.width == 1)
            ++data_writes;
        else
            others.push_back(q);
    }
    // Each 32-bit entry goes out as four single-byte writes, 16384 in total.
    EXPECT_EQ(data_writes, 4 * 4096);
    EXPECT_THAT(others,
                ::testing::ElementsAre(sim::ChipRequest{Kind::select, 0x0B, 0x00, 1, 0x0B, false},
                                       sim::ChipRequest{Kind::select, 5, 0x00, 1, 5, false},
                                       sim::ChipRequest{Kind::select, 0x10, 0x00, 1, 0x10, false},
                                       sim::ChipRequest{Kind::write, 0x10, 0x4B, 1, 2, false},
                                       sim::ChipRequest{Kind::write, 0x10, 0x4C, 1, 0, false},
                                       sim::ChipRequest{Kind::write, 0x10, 0x4C, 1, 0, false},
                                       sim::ChipRequest{Kind::write, 0x10, 0x4A, 1, 1, false},
                                       sim::ChipRequest{Kind::write, 0x10, 0x4B, 1, 5, false}));
    const auto& table = board->chip().chroma_table(1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(table[i], uvlut_entry(s, i / 64, i % 64)) << i;
}

TEST(SixAxisSettingsRecord, TakesOneChannelOutOfTheInterleavedRecord) {
    ColorCorrectionSettings record{};
    // The arrays start at 0, 100, 200 and 300, so a value reveals both the array and the index it
    // came from.
    for (int i = 0; i < 12; ++i) {
        record.saturation_gain[i] = i;
        record.hue_shift[i] = 100 + i;
        record.value_factor[i] = 200 + i;
    }
    for (int i = 0; i < 16; ++i)
        record.ring[i] = 300 + i;
    record.interpolation_mode[1] = 7;
    record.ring_off[1] = 8;
    SixAxisSettings s = six_axis_settings(record, 1);
    // The channels alternate, so element k of a channel sits at 2k + channel: gain 2 of channel 1
    // is at index 5, and ring 7 is at 15, or 14 for channel 0.
    EXPECT_EQ(s.gain[2], 5);
    EXPECT_EQ(s.hue[5], 111);
    EXPECT_EQ(s.value[0], 201);
    EXPECT_EQ(s.ring[7], 315);
    EXPECT_EQ(s.interpolation, 7);
    EXPECT_EQ(s.ring_off, 8);
    EXPECT_EQ(six_axis_settings(record, 0).ring[7], 314);
}

} // namespace
} // namespace c812::test
