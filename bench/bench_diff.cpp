// Diffing and patching script-sized texts: two texts of about 1 MB that differ
// in a given share of their lines.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "xdiff/xdiff.h"

namespace {

// Lines like those of a decompiled script, with many repeats, as in real ones.
std::vector<std::string> script_lines(std::size_t bytes, std::mt19937& rng) {
    static const char* const shapes[] = {"IF\n",
                                         "THEN\n",
                                         "END\n",
                                         "  RESPONSE #100\n",
                                         "    Continue()\n",
                                         "  Global(\"Quest%u\",\"GLOBAL\",%u)\n",
                                         "    SetGlobal(\"Quest%u\",\"GLOBAL\",%u)\n",
                                         "  See([ENEMY.%u.%u])\n",
                                         "    DisplayStringHead(Myself,%u%u)\n",
                                         "    ActionOverride(\"npc%u\",Wait(%u))\n"};
    std::vector<std::string> lines;
    std::size_t total = 0;
    char buf[128];
    while (total < bytes) {
        const char* shape = shapes[rng() % 10];
        std::snprintf(buf, sizeof buf, shape, unsigned(rng() % 400), unsigned(rng() % 10));
        lines.emplace_back(buf);
        total += lines.back().size();
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l;
    }
    return s;
}

struct text_pair {
    std::string old_text, new_text;
};

// `changes` lines replaced: by fresh lines (unique) or by lines copied from
// elsewhere in the text, which the search cannot set aside beforehand.
text_pair make_pair(std::size_t bytes, std::size_t changes, bool copied) {
    std::mt19937 rng(2024);
    std::vector<std::string> lines = script_lines(bytes, rng);
    text_pair p{joined(lines), {}};
    for (std::size_t c = 0; c < changes; ++c) {
        std::size_t at = rng() % lines.size();
        lines[at] = copied ? lines[rng() % lines.size()] : "    Fresh(" + std::to_string(c) + ")\n";
    }
    p.new_text = joined(lines);
    return p;
}

void diff(benchmark::State& state, bool copied) {
    text_pair p = make_pair(std::size_t(state.range(0)) << 20, std::size_t(state.range(1)), copied);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Xdiff::xdiff_diff(p.old_text, p.new_text, 3));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(p.old_text.size()));
}

void patch(benchmark::State& state, bool copied) {
    text_pair p = make_pair(std::size_t(state.range(0)) << 20, std::size_t(state.range(1)), copied);
    std::string d = Xdiff::xdiff_diff(p.old_text, p.new_text, 3);
    for (auto _ : state) {
        Xdiff::patch_result r = Xdiff::xdiff_patch(p.old_text, d);
        if (r.text != p.new_text || !r.rejects.empty()) {
            state.SkipWithError("patch did not give the new text");
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_diff_fresh_lines(benchmark::State& s) {
    diff(s, false);
}
void BM_diff_copied_lines(benchmark::State& s) {
    diff(s, true);
}
void BM_patch_fresh_lines(benchmark::State& s) {
    patch(s, false);
}
void BM_patch_copied_lines(benchmark::State& s) {
    patch(s, true);
}

// Args: text size in MB, lines changed. A megabyte holds about 51,600 lines, so
// 516 changes are 1% of the lines of a 1 MB text.
BENCHMARK(BM_diff_fresh_lines)->Args({1, 516})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_diff_copied_lines)
    ->Args({1, 0})
    ->Args({1, 52})
    ->Args({1, 516})
    ->Args({1, 5160})
    ->Args({2, 516})
    ->Args({4, 516})
    ->Args({16, 516})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_patch_fresh_lines)->Args({1, 516})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_patch_copied_lines)->Args({1, 516})->Args({4, 516})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
