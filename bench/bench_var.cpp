// Variable substitution of a 1 KB text, with and without references. Every
// allocation of the process is counted, so the figures show that a text with no
// '%' is substituted without allocating.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "foundation/var.h"

namespace {
// Compares substitute, which is given a buffer, with get_string, which is not, on a text without
// references and on one full of them. The replaced operator new adds to this one counter. Each
// benchmark notes the counter after its setup and before its loop, and report divides the growth
// by the iterations.
std::atomic<long long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

std::string plain_text() {
    std::string t;
    while (t.size() < 1024) {
        t += "COPY ~mymod/itm/sw1h01.itm~ ~override~ SAY NAME1 @100 WRITE_LONG 0x64 3\n";
    }
    // The loop overshoots, so the text is cut to exactly the 1024 bytes that report counts per
    // iteration.
    t.resize(1024);
    return t;
}

// 32 references, 24 of them bound (texts and integers) in vars, in a 1 KB text.
std::string text_with_variables(Var::store& vars) {
    for (int i = 0; i < 24; ++i) {
        // Even numbers get texts and odd ones integers: v2 is "value_2" and v3 is 3000.
        if (i % 2 == 0) {
            vars.set_string("v" + std::to_string(i), "value_" + std::to_string(i));
        } else {
            vars.set_int32("v" + std::to_string(i), i * 1000);
        }
    }
    std::string t;
    // The index goes back to 0 after 31, so names repeat until the text is long enough; v24 to v31
    // are not set above and stay unbound.
    for (int i = 0; t.size() < 1024; i = (i + 1) % 32) {
        t += "text %v" + std::to_string(i) + "% and more words ";
    }
    return t;
}

void report(benchmark::State& state, long long before) {
    // Divided as doubles to keep fractions: 5 allocations over 1000 iterations show as 0.005, not
    // 0.
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}

void BM_substitute_no_percent(benchmark::State& state) {
    const Var::store vars;
    const std::string text = plain_text();
    // Declared outside the loop, so one buffer serves all the iterations.
    std::string buffer;
    long long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.substitute(text, buffer));
    }
    report(state, before);
}
BENCHMARK(BM_substitute_no_percent);

void BM_get_string_no_percent_copy(benchmark::State& state) {
    const Var::store vars;
    const std::string text = plain_text();
    long long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.get_string(text));
    }
    report(state, before);
}
BENCHMARK(BM_get_string_no_percent_copy);

void BM_substitute_with_variables(benchmark::State& state) {
    Var::store vars;
    const std::string text = text_with_variables(vars);
    std::string buffer;
    long long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.substitute(text, buffer));
    }
    report(state, before);
}
BENCHMARK(BM_substitute_with_variables);

void BM_get_string_with_variables(benchmark::State& state) {
    Var::store vars;
    const std::string text = text_with_variables(vars);
    long long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.get_string(text));
    }
    report(state, before);
}
BENCHMARK(BM_get_string_with_variables);

}  // namespace

BENCHMARK_MAIN();
