#include "strings/local_strings.h"

namespace Dlg {

namespace {

struct recording {
    std::deque<tlk_string> list;
    // A big file records thousands of texts: the test for an equal one must
    // not walk the list.
    std::unordered_set<Tlk::lse, Tlk::lse_hash> seen;
};
std::optional<recording> the_recording;

}  // namespace

void start_local_strings() {
    the_recording.emplace();
}

std::optional<std::deque<tlk_string>> take_local_strings() {
    if (!the_recording) {
        return std::nullopt;
    }
    std::deque<tlk_string> out = std::move(the_recording->list);
    the_recording.reset();
    return out;
}

bool recording_local_strings() {
    return the_recording.has_value();
}

void record_local_string(const Tlk::lse& l) {
    if (!the_recording || !the_recording->seen.insert(l).second) {
        return;
    }
    the_recording->list.push_front(Local_string{l});
}

void reset_local_strings() {
    the_recording.reset();
}

}  // namespace Dlg
