// The resource lookup in an override folder of 100,000 files, in the exact
// spelling, in another letter case and for absent names; and finding a string
// by its text in a table of 90,000 strings through the search table.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "resources/tlk.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

constexpr int override_files = 100000;
const std::string game_dir = "/tmp/quenk-bench-override";

void quiet() {
    static std::FILE* null = std::fopen("/dev/null", "w");
    Util::set_screen(null);
}

std::string file_name(int i) {
    return Util::sprintf("F%07d.ITM", i);
}

// Written once and kept for later runs.
const std::string& override_dir() {
    static const std::string dir = [] {
        std::string d = game_dir + "/override";
        if (!Util::file_exists(own_paths(), game_dir + "/stamp")) {
            Util::recursive_mkdir(own_paths(), d, 0777);
            for (int i = 0; i < override_files; ++i) {
                std::ofstream(d + "/" + file_name(i)) << "ITM V1  " << i;
            }
            std::ofstream(game_dir + "/stamp") << "ok\n";
        }
        own_paths().forget();
        return d;
    }();
    return dir;
}

Load::game override_game() {
    Load::game g;
    g.paths = &own_paths();
    g.game_dir = game_dir;
    g.override_dirs = {override_dir()};
    return g;
}

// The first lookup lists the folder into its index; that is all it costs.
void BM_override_index_build(benchmark::State& state) {
    const std::string& d = override_dir();
    for (auto _ : state) {
        own_paths().forget();
        benchmark::DoNotOptimize(Util::file_size(own_paths(), d + "/f0000001.itm"));
    }
}
BENCHMARK(BM_override_index_build)->Unit(benchmark::kMillisecond);

// Existence tests once the index is built: one hash lookup per path part.
void BM_override_lookup(benchmark::State& state) {
    const std::string& d = override_dir();
    const int mode = static_cast<int>(state.range(0));
    std::mt19937 rng(5);
    std::vector<std::string> paths;
    for (int i = 0; i < 1024; ++i) {
        std::string n = file_name(static_cast<int>(rng() % override_files));
        if (mode == 1) {
            n = Util::lowercase(n);
        } else if (mode == 2) {
            n[0] = 'G';
        }
        paths.push_back(d + "/" + n);
    }
    Util::file_size(own_paths(), paths[0]);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Util::file_size(own_paths(), paths[k++ & 1023]));
    }
    state.SetLabel(mode == 0 ? "exact spelling" : mode == 1 ? "other letter case" : "absent");
}
BENCHMARK(BM_override_lookup)->Arg(0)->Arg(1)->Arg(2);

// load_resource of an override file named in lower case: lookup and read.
void BM_load_resource_from_override(benchmark::State& state) {
    quiet();
    Load::game g = override_game();
    std::mt19937 rng(6);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) {
        names.push_back(Util::sprintf("f%07d", static_cast<int>(rng() % override_files)));
    }
    Load::load_resource("bench", g, true, names[0], "itm");
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Load::load_resource("bench", g, true, names[k++ & 1023], "itm"));
    }
}
BENCHMARK(BM_load_resource_from_override);

Tlk::table strings(int n) {
    std::mt19937 rng(7);
    Tlk::table t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[static_cast<std::size_t>(i)].text =
            Util::sprintf("Text number %d, %u", i, static_cast<unsigned>(rng())) +
            std::string(rng() % 150, 'x');
    }
    return t;
}

// The text of a random existing string found through the search table.
void BM_find_string_by_text(benchmark::State& state) {
    Load::game g;
    g.paths = &own_paths();
    g.dialog = strings(90000);
    Load::create_dialog_search(g);
    std::mt19937 rng(8);
    std::vector<Tlk::lse> wanted;
    for (int i = 0; i < 1024; ++i) {
        wanted.push_back({g.dialog[rng() % g.dialog.size()].text, "", "", ""});
    }
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Tlk::find_string_fast(wanted[k++ & 1023], g.dialog, nullptr, g.dialog_search));
    }
}
BENCHMARK(BM_find_string_by_text);

// The same string found by scanning the table, for comparison.
void BM_find_string_by_scan(benchmark::State& state) {
    Tlk::table t = strings(90000);
    Tlk::lse wanted{t[45000].text, "", "", ""};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tlk::find_string(wanted, t, nullptr));
    }
}
BENCHMARK(BM_find_string_by_scan)->Unit(benchmark::kMicrosecond);

// Building the search table over 90,000 strings: the binding (what loading
// does) and the hashing its first search does.
void BM_create_dialog_search(benchmark::State& state) {
    Load::game g;
    g.paths = &own_paths();
    g.dialog = strings(90000);
    for (auto _ : state) {
        Load::create_dialog_search(g);
        benchmark::DoNotOptimize(g.dialog_search.any_newest_first("", [](int) { return true; }));
    }
}
BENCHMARK(BM_create_dialog_search)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
