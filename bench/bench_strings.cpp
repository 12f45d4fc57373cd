// Resolving the texts of a large mod against a large game: 100,000 distinct
// new ~text~ strings against a dialog table of 100,000 strings (each gets the
// next free reference and joins the queue), then the same texts again (found
// among the queued ones), then texts the game already has. Every lookup is a
// hash lookup: the time per text does not grow with the table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "strings/dc.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

// Texts of a typical length (60 to 80 characters), distinct by their number.
std::string sentence(const char* kind, long long i) {
    return Util::sprintf(
        "%s %lld: You have no business here, traveller. Begone before I call "
        "the guard.",
        kind, i);
}

// A game of n strings, its female table equal to its dialog table.
Load::game make_game(long long n) {
    Load::game g;
    g.paths = &own_paths();
    g.dialog.reserve(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        Tlk::tlk_entry e;
        e.text = sentence("Old", i);
        g.dialog.push_back(std::move(e));
    }
    g.dialogf = g.dialog;
    Load::create_dialog_search(g);
    return g;
}

std::vector<Dlg::tlk_string> texts(const char* kind, long long n) {
    std::vector<Dlg::tlk_string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        std::string t = sentence(kind, i);
        out.push_back(Dlg::Local_string{{t, "", t, ""}});
    }
    return out;
}

constexpr long long count = 100000;

void resolve_all(benchmark::State& state, Dc::strings& strings_, Load::game& g,
                 const std::vector<Dlg::tlk_string>& strings, bool twice) {
    for (auto _ : state) {
        state.PauseTiming();
        strings_ = Dc::strings();
        strings_.next_strref = static_cast<long long>(g.dialog.size());
        if (twice) {
            for (const auto& s : strings) {
                strings_.resolve_tlk_string(g, s);
            }
        }
        state.ResumeTiming();
        for (const auto& s : strings) {
            benchmark::DoNotOptimize(strings_.resolve_tlk_string(g, s));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(strings.size()));
}

// Args: the number of strings in the game.
void BM_resolve_new_texts(benchmark::State& state) {
    Load::game g = make_game(state.range(0));
    Dc::strings strings_;
    resolve_all(state, strings_, g, texts("New", count), false);
    if (strings_.strings_to_add.size() != static_cast<std::size_t>(count)) {
        state.SkipWithError("not every text was queued");
    }
}
BENCHMARK(BM_resolve_new_texts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_resolve_queued_texts(benchmark::State& state) {
    Load::game g = make_game(state.range(0));
    Dc::strings strings_;
    resolve_all(state, strings_, g, texts("New", count), true);
}
BENCHMARK(BM_resolve_queued_texts)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_resolve_known_texts(benchmark::State& state) {
    Load::game g = make_game(state.range(0));
    Dc::strings strings_;
    resolve_all(state, strings_, g, texts("Old", count), false);
    if (!strings_.strings_to_add.empty()) {
        state.SkipWithError("a known text was queued");
    }
}
BENCHMARK(BM_resolve_known_texts)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor under every resolution: one timed phase.
void BM_timed_phase(benchmark::State& state) {
    for (auto _ : state) {
        Stats::timer t("bench phase");
    }
}
BENCHMARK(BM_timed_phase);

}  // namespace

BENCHMARK_MAIN();
