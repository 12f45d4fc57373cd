// The TP2 grammar over a generated 1.6 MB mod (lexing, parsing and building
// the tree, freeing it included), and over long else-if chains.

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/tp2/patch/generated_tp2.h"
#include "foundation/context.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tparser.h"

namespace {

void BM_tp2_grammar(benchmark::State& state) {
    Tlexer::init();
    const std::string text = Generated::tp2(1600 * 1024, 40);
    std::size_t components = 0;
    for (auto _ : state) {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("bench.tp2", text);
        Util::context_guard adopted;
        components = Tparser::tp_file(*lb).components.size();
        benchmark::DoNotOptimize(components);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["components"] = static_cast<double>(components);
}
BENCHMARK(BM_tp2_grammar)->Unit(benchmark::kMillisecond);

// The same without freeing the tree: lexing, parsing and building only.
void BM_tp2_grammar_without_freeing(benchmark::State& state) {
    Tlexer::init();
    const std::string text = Generated::tp2(1600 * 1024, 40);
    for (auto _ : state) {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("bench.tp2", text);
        Util::context_guard adopted;
        Tp::tp_file f = Tparser::tp_file(*lb);
        state.PauseTiming();
        f = Tp::tp_file{};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_tp2_grammar_without_freeing)->Unit(benchmark::kMillisecond);

// One PATCH_IF with an else-if chain of the given length.
void BM_tp2_else_if_chain(benchmark::State& state) {
    Tlexer::init();
    std::string text = "PATCH_IF a BEGIN END";
    for (int i = 0; i < state.range(0); ++i) {
        text += " ELSE PATCH_IF a = " + std::to_string(i) + " BEGIN x = 1 END";
    }
    for (auto _ : state) {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("bench.tpp", text);
        Util::context_guard adopted;
        benchmark::DoNotOptimize(Tparser::tpp_file(*lb).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_tp2_else_if_chain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
