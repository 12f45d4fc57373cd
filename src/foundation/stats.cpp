#include "foundation/stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Stats {

struct label_total {
    double seconds = 0.0;
    // Wall seconds run as the innermost timer in the open window.
    double pending = 0.0;
    bool in_window = false;
};

namespace {

// A window's user time is read when it has lasted this long.
constexpr double window_length = 1e-3;

struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Label texts are interned so a running timer holds a pointer, not a copy.
std::unordered_map<std::string, label_total, text_hash, std::equal_to<>> totals(127);
// The time outside every timer belongs to no label.
label_total outside;
// The labels of the running timers, innermost last, above the outside.
std::vector<label_total*> running{&outside};
// The labels that ran in the open window.
std::vector<label_total*> window;
bool started = false;
double last_event = 0.0;
double window_wall = 0.0;
double window_user = 0.0;

double wall_time() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

label_total* intern(std::string_view label) {
    auto it = totals.find(label);
    if (it == totals.end()) {
        it = totals.emplace(std::string(label), label_total{}).first;
    }
    return &it->second;
}

// Charges the open window's user time to the labels that ran in it.
void close_window(double now) {
    const double user = user_time();
    const double wall = now - window_wall;
    for (label_total* l : window) {
        if (wall > 0.0) {
            l->seconds += (user - window_user) * (l->pending / wall);
        }
        l->pending = 0.0;
        l->in_window = false;
    }
    window.clear();
    outside.seconds = 0.0;
    window_wall = now;
    window_user = user;
}

// The time since the last start or stop goes to the innermost timer.
void advance(bool settle) {
    const double now = wall_time();
    if (!started) {
        started = true;
        last_event = window_wall = now;
        window_user = user_time();
        return;
    }
    label_total* top = running.back();
    if (!top->in_window) {
        top->in_window = true;
        window.push_back(top);
    }
    top->pending += now - last_event;
    last_event = now;
    if (settle || now - window_wall >= window_length) {
        close_window(now);
    }
}

}  // namespace

double user_time() {
    // The program has one thread, so the thread's user time is the process's;
    // asking for the thread alone is the cheapest of the system's clocks here.
    struct rusage ru;
    getrusage(RUSAGE_THREAD, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6;
}

timer::timer(std::string_view label) {
    label_total* slot = intern(label);
    advance(false);
    running.push_back(slot);
}

timer::~timer() {
    advance(false);
    // A reset while the timer ran has dropped its label already.
    if (running.size() > 1) {
        running.pop_back();
    }
}

void update_record(const std::string& label, double seconds) {
    intern(label)->seconds += seconds;
}

double total(const std::string& label) {
    auto it = totals.find(std::string_view(label));
    if (it == totals.end()) {
        return 0.0;
    }
    if (started) {
        advance(true);
    }
    return it->second.seconds;
}

void print(std::FILE* channel, const std::string& title) {
    if (started) {
        advance(true);
    }
    std::vector<std::pair<std::string, double>> rows;
    rows.reserve(totals.size());
    for (const auto& [label, t] : totals) {
        rows.emplace_back(label, t.seconds);
    }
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
    totals.clear();
    running.assign(1, &outside);
    window.clear();
    outside = label_total{};
    started = false;
}

}  // namespace Stats
