/*
 * Defines the chroma table works and the board preparation they rely on. A work that drives the
 * chip runs through requests_of, which counts what the board recorded, while the arithmetic-only
 * works fold their entries into a sink and report 0 requests. prepare_chroma has to run once
 * before any work that reaches the chip.
 */
#include "chroma_work.h"

#include "app/startup.h"
#include "color/clrm_table.h"
#include "color/clrm_warp.h"
#include "core/chip_access.h"

#include <cstdint>

namespace c812::bench {
namespace {

// Needs a board that records its requests. Work is a plain function pointer, so the lambdas passed
// here capture nothing.
std::size_t requests_of(BenchBoard& bench, void (*work)()) {
    bench.board->clear_requests();
    work();
    return bench.board->requests().size();
}

// Spreads the axes so that no two share a gain: a start of 1.2 gives 1.2, 1.3 and so on to 1.7 on
// the sixth. Callers wanting 655.35 as the largest gain therefore pass 655.35 - 0.5.
SixAxisSettings with_gains(double gain, int hue) {
    SixAxisSettings s{};
    for (int k = 0; k < kSixAxes; ++k) {
        s.gain[k] = gain + 0.1 * k;
        s.hue[k] = hue - 2 * k;
        s.value[k] = 1.0 + 0.05 * k;
    }
    for (double& r : s.ring)
        r = 1.0;
    return s;
}

// Keeps the computed entries from being optimised away.
volatile std::uint32_t sink;

template <typename Entry> std::size_t compute_table(Entry entry) {
    std::uint32_t all = 0;
    // Folding with XOR makes the result depend on each entry, so none can be skipped.
    for (int i = 0; i < kChromaTableEntries; ++i)
        all ^= entry(i / kChromaTableSize, i % kChromaTableSize);
    sink = all;
    return 0;
}

} // namespace

void prepare_chroma(BenchBoard& /*bench*/) {
    C81x_VIOC_Init();
    Set_C81x_Bank_Backup(0);
    MY_SET();
}

const std::vector<ChromaWork>& chroma_works() {
    static const std::vector<ChromaWork> works = {
        {"set_clrm whole table, amounts 0",
         [](BenchBoard& b) {
             return requests_of(b, [] { set_clrm(0, 0, 0, 0, kClrmWholeTable); });
         }},
        {"set_clrm whole table, amounts 128",
         [](BenchBoard& b) {
             return requests_of(b, [] { set_clrm(0, 128, 128, 128, kClrmWholeTable); });
         }},
        {"memory-colour arithmetic only, amounts 128",
         [](BenchBoard&) {
             ClrmRegions regions = clrm_regions(128, 128, 128);
             return compute_table([&](int r, int c) { return clrm_entry(regions, r, c); });
         }},
        {"set_uvlut neutral",
         [](BenchBoard& b) { return requests_of(b, [] { set_uvlut(0, with_gains(1.0, 0)); }); }},
        {"set_uvlut gains 1.2-1.7, shifts",
         [](BenchBoard& b) { return requests_of(b, [] { set_uvlut(0, with_gains(1.2, 10)); }); }},
        {"set_uvlut gains 655.35",
         [](BenchBoard& b) {
             return requests_of(b, [] { set_uvlut(0, with_gains(655.35 - 0.5, 0)); });
         }},
        {"six-axis arithmetic only, gains 655.35",
         [](BenchBoard&) {
             SixAxisSettings s = with_gains(655.35 - 0.5, 0);
             return compute_table([&](int r, int c) { return uvlut_entry(s, r, c); });
         }},
        {"continuation step (blue row, amounts 128)",
         [](BenchBoard& b) {
             g.PM_CLRM1[0] = g.PM_CLRM2[0] = g.PM_CLRM3[0] = 128;
             // Restarts the continuation count, so that repeated runs measure the same step. The
             // window update below is part of the run's time, but requests_of clears its requests
             // before counting.
             g.PM_CNT_CLRM[0] = 0;
             clrm_window_update(0, kClrmBlueWindow); // the first row; the step is the next
             return requests_of(b, [] { continue_clrm(); });
         }},
    };
    return works;
}

} // namespace c812::bench
