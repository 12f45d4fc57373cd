// A timed phase (start, stop, charge) and a log print: both sit on hot paths.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/stats.h"
#include "foundation/util.h"

namespace {

void timed_phase(benchmark::State& state) {
    const std::string label = "eval_pe";
    for (auto _ : state) {
        Stats::timer t(label);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(timed_phase);

void log_print(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    Util::set_log_channel(sink);
    Util::set_silent_mode(true);
    for (auto _ : state) {
        Util::log_and_print("[%s] copied to [%s], %d bytes\n", "override/sw1h01.itm",
                            "backup/0/sw1h01.itm", 330);
    }
    Util::set_log_channel(nullptr);
    std::fclose(sink);
}
BENCHMARK(log_print);

}  // namespace

BENCHMARK_MAIN();
