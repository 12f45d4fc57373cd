/*
 * Keeps each literal text once, newest at the front, with a hash set to turn repeats away.
 */
#include "strings/local_strings.h"

#include <utility>

namespace Dlg {

void recording::record(const Tlk::lse& l) {
    if (!seen_.insert(l).second) {
        return;
    }
    list_.push_front(Local_string{l});
}

std::deque<tlk_string> recording::take() {
    std::deque<tlk_string> out = std::move(list_);
    list_.clear();
    seen_.clear();
    return out;
}

}  // namespace Dlg
