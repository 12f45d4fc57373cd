#include "foundation/stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace Stats {

namespace {

struct frame {
    double start;
    double child;
};

// The base frame belongs to no label and is never removed.
std::vector<frame> frames{{0.0, 0.0}};
// Label texts are interned so a timer holds a pointer, not a copy.
std::unordered_map<std::string, double> totals(127);

std::pair<const std::string, double>* intern(const std::string& label) {
    return &*totals.try_emplace(label, 0.0).first;
}

}  // namespace

double user_time() {
    // The program has one thread, so the thread's user time is the process's;
    // asking for the thread alone is the cheapest of the system's clocks here.
    struct rusage ru;
    getrusage(RUSAGE_THREAD, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6;
}

timer::timer(const char* label) : timer(std::string(label)) {}

timer::timer(const std::string& label) : slot_(intern(label)), start_(user_time()) {
    frames.push_back({start_, 0.0});
}

timer::~timer() {
    double t1 = user_time();
    frame f = frames.back();
    frames.pop_back();
    double own = t1 - (f.start + f.child);
    frames.back().child += f.child + own;
    slot_->second += own;
}

void update_record(const std::string& label, double seconds) {
    totals[label] += seconds;
}

double total(const std::string& label) {
    auto it = totals.find(label);
    return it == totals.end() ? 0.0 : it->second;
}

void print(std::FILE* channel, const std::string& title) {
    std::vector<std::pair<std::string, double>> rows(totals.begin(), totals.end());
    // Equal totals list by label so the report does not depend on hashing.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    double sum = 0.0;
    std::fputs(title.c_str(), channel);
    for (const auto& [label, secs] : rows) {
        std::fprintf(channel, "%-30s %7.3f\n", label.c_str(), secs);
        sum += secs;
    }
    std::fprintf(channel, "%-30s %7.3f\n", "TOTAL", sum);
    std::fflush(channel);
}

void reset() {
    frames.assign(1, frame{0.0, 0.0});
    totals.clear();
}

}  // namespace Stats
