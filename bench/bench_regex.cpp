// Regexp replace over a 1 MB script text, as REPLACE_TEXTUALLY runs it.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/regex.h"

namespace {

// About 1 MB of script source: mostly other lines, a SetGlobal every few.
const std::string& script_text() {
    static const std::string text = [] {
        std::string t;
        // The size is tested before each block, so the text ends with a whole block, just past
        // 1,000,000 bytes.
        for (int i = 0; t.size() < 1'000'000; ++i) {
            t += "IF\r\n  Global(\"quest_" + std::to_string(i % 97) + "\",\"GLOBAL\",0)\r\n";
            t +=
                "  See([PC])\r\nTHEN\r\n  RESPONSE #100\r\n    DisplayStringHead(Myself,12345)\r\n";
            t += "    SetGlobal(\"quest_" + std::to_string(i % 97) + "\",\"GLOBAL\",1)\r\n";
            t += "    Continue()\r\nEND\r\n\r\n";
        }
        return t;
    }();
    return text;
}

void run(benchmark::State& state, const char* pattern, bool fold, const char* templ) {
    const std::string& text = script_text();
    // Compiled once outside the loop, so the time is that of matching and building the result.
    // Each pass starts again from the unchanged text.
    Regex::pattern p = Regex::compile(pattern, fold);
    std::size_t out = 0;
    for (auto _ : state) {
        std::string r = Regex::global_replace(p, templ, text);
        out += r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    benchmark::DoNotOptimize(out);
}

void BM_replace_literal_prefix(benchmark::State& state) {
    // Bare parentheses are literal and escaped ones capture: SetGlobal("quest_5","GLOBAL",1)
    // becomes SetGlobal("quest_5","GLOBAL",2).
    run(state, "SetGlobal(\"\\([a-z_0-9]+\\)\",\"GLOBAL\",\\([0-9]+\\))", false,
        "SetGlobal(\"\\1\",\"GLOBAL\",2)");
}
BENCHMARK(BM_replace_literal_prefix)->Unit(benchmark::kMillisecond);

void BM_replace_literal_prefix_case_fold(benchmark::State& state) {
    // Folding finds the same matches in this text, so the difference from the run above is the
    // cost of folding.
    run(state, "SetGlobal(\"\\([a-z_0-9]+\\)\",\"GLOBAL\",\\([0-9]+\\))", true,
        "SetGlobal(\"\\1\",\"GLOBAL\",2)");
}
BENCHMARK(BM_replace_literal_prefix_case_fold)->Unit(benchmark::kMillisecond);

void BM_replace_line_start(benchmark::State& state) {
    // One match per block. The digits stop before the carriage return, so the line ends survive.
    run(state, "^  RESPONSE #\\([0-9]+\\)", false, "  RESPONSE #50");
}
BENCHMARK(BM_replace_line_start)->Unit(benchmark::kMillisecond);

void BM_replace_leading_class(benchmark::State& state) {
    // There is no fixed first character: the 100 of RESPONSE is tried and dropped for want of a
    // closing parenthesis, while Myself,12345) becomes Myself,0).
    run(state, "[0-9]+)", false, "0)");
}
BENCHMARK(BM_replace_leading_class)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
