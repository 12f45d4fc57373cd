// KEY and TLK loading at the sizes of real games, and extraction from plain
// archives against the cost of reading the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/biff.h"
#include "resources/key.h"
#include "resources/tlk.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    // One resolver for the whole process, built on the first call, so all file calls here share
    // its state.
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

void quiet() {
    // Static, so the null device is opened once however many benchmarks call this.
    static std::FILE* null = std::fopen("/dev/null", "w");
    Util::set_screen(null);
}

std::string temp_path(const std::string& name) {
    return "/tmp/quenk-bench-" + name;
}

// Returns the bytes of a key with the given counts. The fixed seed gives the same key on each run,
// so timings can be compared.
std::string make_key(int resources, int biffs) {
    static const int types[] = {1005, 1011, 1007, 1012, 1009, 1006, 1000, 1003, 4, 1010};
    std::mt19937 rng(42);
    Key::key k;
    for (int j = 0; j < biffs; ++j) {
        k.biffs.push_back({1 << 20, Util::sprintf("DATA\\ARCHIVE%03d.BIF", j), 1});
    }
    for (int i = 0; i < resources; ++i) {
        int type = types[rng() % 10];
        // Names are distinct by their number. Only type 1003 gets a nonzero value after the index,
        // from 1 to 63; the last value picks one of the archives made above, so it stays below
        // biffs.
        k.resources.push_back({Util::sprintf("R%07d", i), type, i % 16000,
                               type == 1003 ? 1 + i % 63 : 0, static_cast<int>(rng() % biffs)});
    }
    return Key::marshal_key(k);
}

// A table of n strings averaging about avg bytes.
std::string make_tlk(int n, int avg) {
    std::mt19937 rng(7);
    Tlk::table t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Lengths run from 0 to 2 * avg - 1, so avg = 100 gives 0 to 199 with a mean near 100, and
        // some strings are empty.
        std::size_t len = rng() % static_cast<unsigned>(2 * avg);
        t[static_cast<std::size_t>(i)].text.assign(len, static_cast<char>('a' + i % 26));
        t[static_cast<std::size_t>(i)].flags = 1;
        // A fifth of the entries name a sound: 18,000 of 90,000.
        if (i % 5 == 0) {
            t[static_cast<std::size_t>(i)].sound = Util::sprintf("SND%05d", i % 100000);
        }
    }
    return Tlk::marshal_tlk(t);
}

void BM_load_key(benchmark::State& state) {
    quiet();
    // The arguments are the resource and archive counts. The bytes are made before the loop, so
    // generating them is not timed.
    std::string bytes =
        make_key(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Key::key k = Key::load_key("chitin.key", bytes);
        benchmark::DoNotOptimize(k);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                            static_cast<long long>(bytes.size()));
}
BENCHMARK(BM_load_key)->Args({47000, 120})->Args({56000, 280})->Unit(benchmark::kMillisecond);

void BM_find_resource(benchmark::State& state) {
    quiet();
    Key::key k = Key::load_key("chitin.key", make_key(56000, 280));
    int i = 0;
    for (auto _ : state) {
        // Walks the key in order and wraps after the last entry. Name and type come from the key
        // itself, so each search is for a resource that exists; turning them into strings is part
        // of the time.
        const auto& r = k.resources[static_cast<std::size_t>(i++ % 56000)];
        benchmark::DoNotOptimize(Key::find_resource(k, r.name.str(), Key::ext_of_key(r.res_type)));
    }
}
BENCHMARK(BM_find_resource);

void BM_load_tlk(benchmark::State& state) {
    quiet();
    std::string path = temp_path("dialog.tlk");
    std::string bytes =
        make_tlk(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The loader takes a path, so the table goes to disk first, outside the timing.
    Util::write_file_atomically(own_paths(), path, bytes);
    for (auto _ : state) {
        // The table dies at the end of each pass, so freeing it is part of this time, unlike in
        // the benchmark below.
        Tlk::table t = Tlk::load_tlk(path);
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                            static_cast<long long>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    ::unlink(path.c_str());
}
// 90,000 strings of about 11 MB read whole; 300,000 strings of about 38 MB
// read entry by entry.
BENCHMARK(BM_load_tlk)->Args({90000, 100})->Args({300000, 100})->Unit(benchmark::kMillisecond);

// The load and then every entry used (decoded), as a run that reads every
// string does.
void BM_load_tlk_and_use_every_entry(benchmark::State& state) {
    quiet();
    // The same path as in BM_load_tlk: each benchmark writes its own table there and removes it,
    // so the two must not run at the same time.
    std::string path = temp_path("dialog.tlk");
    std::string bytes =
        make_tlk(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Util::write_file_atomically(own_paths(), path, bytes);
    for (auto _ : state) {
        Tlk::table t = Tlk::load_tlk(path);
        // Summing the lengths touches the text of each entry, and handing the sum to DoNotOptimize
        // keeps the loop from being dropped.
        std::size_t chars = 0;
        for (const Tlk::tlk_entry& e : t) {
            chars += e.text.size();
        }
        benchmark::DoNotOptimize(chars);
        // The game's tables are never freed by a run (the process ends).
        state.PauseTiming();
        // Emptied with the clock stopped, or the destructor would charge the release of the
        // entries to the load.
        t.clear();
        state.ResumeTiming();
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_load_tlk_and_use_every_entry)
    ->Args({90000, 100})
    ->Args({300000, 100})
    ->Unit(benchmark::kMillisecond);

void BM_big_reader_on_small_table(benchmark::State& state) {
    quiet();
    std::string path = temp_path("small.tlk");
    // The same table as the 90,000 string case of BM_load_tlk, so the two times compare the
    // readers on equal input.
    Util::write_file_atomically(own_paths(), path, make_tlk(90000, 100));
    for (auto _ : state) {
        Tlk::table t = Tlk::load_big_slow_tlk(path);
        benchmark::DoNotOptimize(t);
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_big_reader_on_small_table)->Unit(benchmark::kMillisecond);

// An archive of 2,000 resources of 16 KB.
struct archive {
    // The archive writer takes paths relative to the game folder.
    std::string path = "quenk-bench-plain.bif";
    archive() {
        // Must come first: path is relative, and the writer, the loaders and the destructor all
        // resolve it against the current folder, which stays /tmp afterwards.
        if (::chdir("/tmp") != 0) {
            std::abort();
        }
        std::string dir = temp_path("loose");
        std::vector<std::string> files;
        ::mkdir(dir.c_str(), 0777);
        for (int i = 0; i < 2000; ++i) {
            std::string f = Util::sprintf("%s/r%04d.itm", dir.c_str(), i);
            // The fill byte is the low byte of i, so it repeats every 256 files: 0 and 256 hold
            // the same content.
            Util::write_file_atomically(own_paths(), f, std::string(16384, static_cast<char>(i)));
            files.push_back(f);
        }
        Biff::save_biff(own_paths(), nullptr, Key::null_key(), path, files);
        // The loose files are needed only until the archive is written. They go before the folder,
        // since rmdir removes only an empty one.
        for (const std::string& f : files) {
            ::unlink(f.c_str());
        }
        ::rmdir(dir.c_str());
    }
    ~archive() { ::unlink(path.c_str()); }
};

void BM_extract_plain(benchmark::State& state) {
    quiet();
    archive a;
    // Loaded once, so opening the archive is not timed. Declared after a, b is destroyed before
    // the archive file is unlinked.
    Biff::biff b = Biff::load_biff(a.path);
    for (auto _ : state) {
        for (long long i = 0; i < 2000; ++i) {
            benchmark::DoNotOptimize(Biff::extract_file(b, i));
        }
    }
    // Each pass extracts 2000 * 16384 = 32,768,000 bytes; the figures must match those in the
    // archive constructor.
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * 2000 * 16384);
}
BENCHMARK(BM_extract_plain)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read with one pread each into a fresh string.
void BM_pread_same_bytes(benchmark::State& state) {
    quiet();
    archive a;
    // Loaded only for the offsets and sizes of its entries; the reads go through a separate
    // descriptor.
    Biff::biff b = Biff::load_biff(a.path);
    int fd = ::open(a.path.c_str(), O_RDONLY);
    for (auto _ : state) {
        for (const Biff::file_entry& e : b.files) {
            // The string is allocated and zero-filled inside the loop, so the floor includes the
            // cost of a fresh buffer per resource.
            std::string s(e.size, '\0');
            benchmark::DoNotOptimize(::pread(fd, s.data(), e.size, e.offset));
            benchmark::DoNotOptimize(s);
        }
    }
    ::close(fd);
    // The same byte count as in BM_extract_plain, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * 2000 * 16384);
}
BENCHMARK(BM_pread_same_bytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
