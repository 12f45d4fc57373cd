#pragma once
// CPU-time accounting: each phase runs under a named timer that charges its own
// user CPU time (nested timers excluded) to its label; the report goes into the
// log at exit.

#include <cstdio>
#include <string>
#include <utility>

namespace Stats {

// One running timer; constructing it starts the phase, destroying it charges the
// phase to its label, also when the phase fails.
class timer {
public:
    explicit timer(const char* label);
    explicit timer(const std::string& label);
    ~timer();
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

private:
    std::pair<const std::string, double>* slot_;
    double start_;
};

// Runs f under the label and returns its result, passing failures on.
template <class F>
decltype(auto) time(const char* label, F&& f) {
    timer t(label);
    return std::forward<F>(f)();
}
template <class F>
decltype(auto) time(const std::string& label, F&& f) {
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
