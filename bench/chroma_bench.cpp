// Chroma tables: a whole memory-colour table, the six-axis table and one
// continuation step. Simulated board, no trace.
#include "chroma_work.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Chroma(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    c812::bench::prepare_chroma(bench);
    const c812::bench::ChromaWork& work =
        c812::bench::chroma_works()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(work.name);
    std::size_t requests = 0;
    for (auto _ : state)
        requests = work.run(bench);
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_Chroma)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

} // namespace
