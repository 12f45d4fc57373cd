// The program's entry point: initialises every module in dependency order, then
// runs the command line.

#include "driver/main.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/init.h"
#include "driver/myarg.h"
#include "foundation/stop.h"

// Under a sanitizer the process ends normally, so its leak check runs.
#if defined(__SANITIZE_ADDRESS__)
#define QUENK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENK_LEAK_CHECKED 1
#endif
#endif
#ifndef QUENK_LEAK_CHECKED
#define QUENK_LEAK_CHECKED 0
#endif

namespace {

struct job {
    std::vector<std::string> words;
    int status = 0;
    // What the run leaves to the process's end: this frame spans the process,
    // and the process ends without destroying it.
    Main::process kept;
};

void* run(void* arg) {
    // The stop signals reach this thread only: a read waiting for an answer
    // must be the call they interrupt.
    Util::unblock_stop_signals();
    job* j = static_cast<job*>(arg);
    Main::init_modules(j->words);
    j->status = Main::entry(j->kept, Myarg::command_line_of(j->words, std::getenv("TERM")));
    return nullptr;
}

// Syntax trees of real mods nest deeply (long ELSE chains, long expressions),
// and parsing, printing, evaluating and freeing them recurse; the run gets a
// stack far larger than the default so depth is bounded by memory, not 8 MB.
constexpr std::size_t run_stack_size = std::size_t(1) << 30;

// Loading a game allocates a few hundred thousand small strings: tens of
// megabytes of heap, first touched one page at a time. The heap is set up
// once, large, and backed by huge pages where the system offers them, so that
// costs a few faults instead of thousands. Only the C library's allocator is
// tuned this way; a sanitizer's has its own.
void prepare_heap() {
#if !defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t reserve = std::size_t(256) << 20;
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(reserve + huge));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * reserve));
    mallopt(M_TOP_PAD, 64 << 20);
    void* p = std::malloc(reserve);
    if (p == nullptr) {
        return;
    }
    auto start = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(p) + reserve) & ~(huge - 1);
    std::free(p);
    if (end > start) {
        // Untouched, the reservation costs nothing; advice that fails is harmless.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // The run's one thread shares the main heap: a heap of its own would grow
    // a page at a time, one system call each.
    mallopt(M_ARENA_MAX, 1);
    prepare_heap();
    job j;
    j.words.assign(argv, argv + argc);
    Util::block_stop_signals();
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, run_stack_size) == 0 &&
        pthread_create(&thread, &attr, run, &j) == 0) {
        pthread_join(thread, nullptr);
    } else {
        run(&j);
    }
    std::fflush(nullptr);
#if QUENK_LEAK_CHECKED
    return j.status;
#else
    // Everything is written and flushed: the tables the run built (the game
    // and the folder indexes kept in j, the caches) go with the process rather
    // than being freed one by one by their destructors.
    std::_Exit(j.status);
#endif
}
