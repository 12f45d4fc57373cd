#pragma once
// CPU-time accounting: each phase runs under a named timer that charges its own
// user CPU time (nested timers excluded) to its label; the report goes into the
// log at exit.
//
// Timers wrap hot operations (every value evaluation, every file written), so
// starting and stopping one reads only the monotonic clock, which costs no
// system call. The process's user CPU time, a system call, is read at most once
// per millisecond of wall time: the user time of such a window is shared among
// the labels that ran in it in proportion to the wall time each ran. Every
// window's user time is charged whole, so the totals add up to the user time
// of the timed phases; within a window a label that waited on the disk is
// charged a little of the time of its neighbours.

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace Stats {

struct label_total;

// One running timer; constructing it starts the phase, destroying it charges the
// phase to its label, also when the phase fails.
class timer {
public:
    explicit timer(std::string_view label);
    ~timer();
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;
};

// Runs f under the label and returns its result, passing failures on.
template <class F>
decltype(auto) time(std::string_view label, F&& f) {
    timer t(label);
    return std::forward<F>(f)();
}

void update_record(const std::string& label, double seconds);
// Writes the title, one "%-30s %7.3f\n" line per label (smallest first) and TOTAL.
void print(std::FILE* channel, const std::string& title);
// The seconds charged to a label so far (0 for an unknown label).
double total(const std::string& label);
void reset();

// User CPU time of the process, in seconds.
double user_time();

}  // namespace Stats
