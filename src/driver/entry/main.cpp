// The program's entry point: initialises every module in dependency order, then
// runs the command line.

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/init.h"
#include "driver/main.h"

namespace {

struct job {
    std::vector<std::string> words;
    int status = 0;
};

void* run(void* arg) {
    job* j = static_cast<job*>(arg);
    Main::init_modules(j->words);
    j->status = Main::entry();
    return nullptr;
}

// Syntax trees of real mods nest deeply (long ELSE chains, long expressions),
// and parsing, printing, evaluating and freeing them recurse; the run gets a
// stack far larger than the default so depth is bounded by memory, not 8 MB.
constexpr std::size_t run_stack_size = std::size_t(1) << 30;

}  // namespace

int main(int argc, char** argv) {
    // One thread allocates at a time, so the run shares the main heap: a heap
    // of its own would grow a page at a time, one system call each.
    mallopt(M_ARENA_MAX, 1);
    job j;
    j.words.assign(argv, argv + argc);
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, run_stack_size) == 0 &&
        pthread_create(&thread, &attr, run, &j) == 0) {
        pthread_join(thread, nullptr);
    } else {
        run(&j);
    }
    std::fflush(nullptr);
    return j.status;
}
