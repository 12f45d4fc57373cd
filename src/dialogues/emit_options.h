#pragma once
// The settings of the DLG to D emitter that the command line sets: which
// comments and texts it prints, and which states (numbers N and ranges N-M given
// as file arguments). A value of the run's options, handed to each emission.

#include <utility>
#include <vector>

namespace Dlg {

struct emit_options {
    bool emit_from = true;  // cleared by --nofrom: no lists, and the reads record no origins
    bool comments = true;
    bool emit_text = false;
    bool emit_transref = false;
    bool only_selected_states = false;
    // Inclusive ranges rather than single numbers, so a range such as
    // 0-2000000000 costs one entry instead of exhausting memory.
    std::vector<std::pair<long long, long long>> selected_states;

    bool is_selected(long long state) const {
        for (const auto& [lo, hi] : selected_states) {
            if (lo <= state && state <= hi) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace Dlg
