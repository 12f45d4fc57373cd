/*
 * Keeps one process-wide optional list, where an empty optional means that recording is off. A
 * caller switches it on by assigning a vector through the returned reference.
 */
#include "dialogues/local_strings.h"

#include <algorithm>

namespace Dlg {

namespace {

std::optional<std::vector<tlk_string>> collected;

}  // namespace

std::optional<std::vector<tlk_string>>& local_strings() {
    return collected;
}

void record_local_string(const tlk_string& s) {
    if (!collected) {
        return;
    }
    std::vector<tlk_string>& list = *collected;
    if (std::find(list.begin(), list.end(), s) == list.end()) {
        // A repeated text keeps its place: recording A, B, A leaves B, A.
        list.insert(list.begin(), s);
    }
}

void reset_local_strings() {
    collected.reset();
}

}  // namespace Dlg
