// Text patches on a large table: REPLACE_EVALUATE doubling every number, in its
// one-pass form (a SET per match) and in its general form (a READ_BYTE beside
// the SET lets the patches see the contents), and REPLACE_TEXTUALLY.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/case_ins.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch_text.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

using namespace Tp;

// rows of "row N 12 34 abc def ghi": three numbers per row.
std::string table(int rows) {
    std::string c;
    for (int i = 0; i < rows; ++i) {
        c += "row " + std::to_string(i) + " 12 34 abc def ghi\n";
    }
    return c;
}

void run(benchmark::State& state, const tp_patch& patch) {
    Load::game game;
    game.paths = &own_paths();
    Dc::strings strings;
    Bcs::ids_cache ids;
    Var::store vars;
    engine_state engine{strings, ids, vars};
    const patch_interpreter interp{patch_handlers{}, engine};
    const std::string contents = table(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(interp.process_patch2("t.2da", game, contents, patch));
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                            static_cast<long long>(contents.size()));
}

const tp_patch doubling =
    Pat::SET{literal("n"), Pe::TIMES{pe_literal("%MATCH1%"), pe_literal("2")}};

void replace_evaluate_one_pass(benchmark::State& state) {
    run(state, Pat::REPLACE_EVALUATE{std::nullopt, "\\([0-9]+\\)", {doubling}, "%n%"});
}

void replace_evaluate_general(benchmark::State& state) {
    run(state, Pat::REPLACE_EVALUATE{std::nullopt,
                                     "\\([0-9]+\\)",
                                     {doubling, Pat::READ_BYTE{pe_literal("0"), "b", std::nullopt}},
                                     "%n%"});
}

void replace_textually(benchmark::State& state) {
    run(state, Pat::REPLACE_TEXTUALLY{std::nullopt, std::nullopt, "abc", "xyz", std::nullopt});
}

}  // namespace

BENCHMARK(replace_evaluate_one_pass)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(replace_evaluate_general)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(replace_textually)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
