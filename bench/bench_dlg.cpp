// Reading and writing 2,000 dialogues held in memory, each of 30 states with
// three transitions (replies, triggers, actions, journal entries, targets in
// other dialogues): about the dialogue count and shape of a large game.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogues/dlg.h"
#include "dialogues/origins.h"
#include "foundation/util.h"

namespace {

// Turns generated dialogues into a corpus of saved bytes plus the models they came from, then
// times parsing the bytes and saving the models again. The corpus is built on the first call of
// the_corpus and then shared, so whichever benchmark runs first builds it, before its timed loop.
// The content depends on the index k alone, which keeps runs comparable. The reader uses the
// shared bytes, while the writer works on its own copy of the models.
constexpr int dialogues = 2000;

Dlg::dlg make(int k) {
    Dlg::dlg d{"D" + std::to_string(k), {}, 0};
    for (int s = 0; s < 30; ++s) {
        std::vector<Dlg::trans_ptr> ts;
        for (int j = 0; j < 3; ++j) {
            // Transition 0 leads back into dialogue k itself, 1 into the next dialogue, and 2
            // exits. The modulo keeps targets inside the corpus: for k = 1999, j = 1 names D0.
            auto t = Dlg::make_trans_of_next(
                j == 2
                    ? Dlg::trans_next(Dlg::Exit{})
                    : Dlg::trans_next(Dlg::Absolute{"D" + std::to_string((k + j) % dialogues), s}));
            t->reply = Dlg::Tlk_index{1000 + s * 3 + j};
            t->trigger =
                "Global(\"Talked" + std::to_string(s) + "\",\"GLOBAL\",0) !InParty(Myself)";
            if (j != 1) {
                t->action =
                    "SetGlobal(\"Talked" + std::to_string(s) + "\",\"GLOBAL\",1) EscapeArea()";
            }
            if (j == 2) {
                t->journal = std::make_pair(Dlg::journal_kind::Solved_journal,
                                            Dlg::tlk_string(Dlg::Tlk_index{5000 + s}));
            }
            ts.push_back(t);
        }
        Dlg::state st = Dlg::make_state_trans(Dlg::Tlk_index{s}, "", ts);
        // Even states alone carry a trigger and a weight, so 15 of the 30 have them and 15 do not.
        if (s % 2 == 0) {
            st.trigger = "NumTimesTalkedTo(" + std::to_string(s) + ")";
            st.weight = s;
        }
        d.states.push_back(std::move(st));
    }
    return d;
}

struct corpus {
    std::vector<std::string> files;
    std::vector<Dlg::dlg> models;
    std::size_t bytes = 0;
    corpus() {
        Util::set_screen(std::fopen("/dev/null", "w"));
        for (int k = 0; k < dialogues; ++k) {
            Dlg::dlg d = make(k);
            std::string out;
            Dlg::save_dlg(d, out);
            // The size must be added before the next line moves the string away.
            bytes += out.size();
            files.push_back(std::move(out));
            models.push_back(std::move(d));
        }
    }
};

const corpus& the_corpus() {
    static corpus c;
    return c;
}

void BM_read_2000_dlg(benchmark::State& state) {
    const corpus& c = the_corpus();
    // Read as a decompile reads, recording the origins.
    Dlg::origins from;
    for (auto _ : state) {
        for (int k = 0; k < dialogues; ++k) {
            benchmark::DoNotOptimize(Dlg::load_dlg_strict(c.models[k].name, c.files[k], &from));
        }
        // Freeing the recorded origins is kept off the clock.
        state.PauseTiming();
        from = Dlg::origins{};  // origins would otherwise pile up across iterations
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * c.bytes));
}
BENCHMARK(BM_read_2000_dlg)->Unit(benchmark::kMillisecond);

void BM_write_2000_dlg(benchmark::State& state) {
    // Copied before the loop, so the copy is not timed and the shared models stay as built.
    corpus c = the_corpus();
    for (auto _ : state) {
        for (Dlg::dlg& d : c.models) {
            std::string out;
            Dlg::save_dlg(d, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * c.bytes));
}
BENCHMARK(BM_write_2000_dlg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
