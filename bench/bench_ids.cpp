// Loading every IDS file of a game once, as a run that compiles and decompiles
// scripts does: 60 files of the sizes real games ship (ACTION.IDS of 400
// entries with prototypes, SPELL.IDS of 2,000 symbols, many small ones),
// archived in a BIFF of a generated game folder. Also the cost of a lookup
// once the map is cached.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/biff.h"
#include "resources/key.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/bcs_ids.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

struct ids_file {
    std::string name;
    int lines;
    bool prototypes;
};

std::vector<ids_file> files() {
    std::vector<ids_file> f = {
        {"ACTION", 400, true},   {"TRIGGER", 300, true},  {"SPELL", 2000, false},
        {"ANIMATE", 450, false}, {"STATS", 200, false},   {"SPLSTATE", 200, false},
        {"OBJECT", 100, false},  {"SOUNDOFF", 60, false}, {"ITEMCAT", 40, false},
    };
    // The many small ones: EA, GENDER, RACE, CLASS, KIT, SPECIFIC and their kin.
    for (int i = 0; f.size() < 60; ++i) {
        f.push_back({Util::sprintf("SMALL%02d", i), 8 + (i * 37) % 140, false});
    }
    return f;
}

std::string text_of(const ids_file& f) {
    static const char* kinds[] = {"O:Target*", "I:Spell*Spell", "S:Name*",   "P:Point*",
                                  "I:Value*",  "S:Area*",       "O:Object*", "I:Range*"};
    std::mt19937 rng(11);
    std::string s = "IDS V1.0\n";
    for (int i = 0; i < f.lines; ++i) {
        if (f.prototypes) {
            s += Util::sprintf("%d %sAction%d(", i, f.name == "TRIGGER" ? "Trig" : "Do", i);
            const unsigned args = rng() % 4;
            for (unsigned a = 0; a < args; ++a) {
                s += std::string(a > 0 ? "," : "") + kinds[rng() % 8];
            }
            s += ")\n";
        } else if (f.name == "SPELL") {
            s += Util::sprintf("%d %s_SPELL_NAME_%d\n", 1000 + i, i % 2 ? "WIZARD" : "CLERIC", i);
        } else {
            s += Util::sprintf("0x%04x %s_SYMBOL_%d\n", i, f.name.c_str(), i);
        }
    }
    return s;
}

// A game folder in a fresh temporary folder, made the current folder.
class game_folder {
public:
    game_folder() {
        char templ[] = "/tmp/quenk-bench-ids-XXXXXX";
        dir_ = ::mkdtemp(templ);
        if (::chdir(dir_.c_str()) != 0) {
            std::abort();
        }
        std::filesystem::create_directories("loose");
        std::filesystem::create_directories("data");
        std::vector<std::string> loose;
        for (const ids_file& f : files()) {
            loose.push_back("loose/" + f.name + ".IDS");
            Util::write_file_atomically(own_paths(), loose.back(), text_of(f));
        }
        Key::key k = Biff::save_biff(own_paths(), nullptr, Key::null_key(), "data/ids.bif", loose);
        Key::save_key(own_paths(), nullptr, k, "chitin.key");
        Util::write_file_atomically(own_paths(), "dialog.tlk", Tlk::marshal_tlk(Tlk::table(1)));
        std::filesystem::remove_all("loose");
        game_ = Load::load_game(own_paths(), {.game_paths = {"."}});
    }
    ~game_folder() { std::filesystem::remove_all(dir_); }
    Load::game& game() { return game_; }
    Bcs::ids_cache& ids() { return ids_; }

private:
    std::string dir_;
    Load::game game_;
    Bcs::ids_cache ids_;
};

game_folder& folder() {
    static std::FILE* null = std::fopen("/dev/null", "w");
    Util::set_screen(null);
    static game_folder f;
    return f;
}

void BM_load_every_ids_file(benchmark::State& state) {
    Load::game& g = folder().game();
    const std::vector<ids_file> all = files();
    std::size_t entries = 0;
    for (auto _ : state) {
        Bcs::ids_cache ids;
        entries = 0;
        for (const ids_file& f : all) {
            entries += Bcs::get_ids_map(ids, g, f.name)->entries().size();
        }
    }
    state.counters["files"] = static_cast<double>(all.size());
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_load_every_ids_file)->Unit(benchmark::kMillisecond);

void BM_cached_lookup_by_symbol(benchmark::State& state) {
    Load::game& g = folder().game();
    Bcs::ids_cache& ids = folder().ids();
    Bcs::get_ids_map(ids, g, "ACTION");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bcs::int_of_sym(ids, g, "action", "doaction123"));
    }
}
BENCHMARK(BM_cached_lookup_by_symbol);

void BM_cached_symbol_of_number(benchmark::State& state) {
    Load::game& g = folder().game();
    Bcs::ids_cache& ids = folder().ids();
    Bcs::get_ids_map(ids, g, "SPELL");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bcs::sym_of_int(ids, g, "SPELL", 1999));
    }
}
BENCHMARK(BM_cached_symbol_of_number);

}  // namespace

BENCHMARK_MAIN();
