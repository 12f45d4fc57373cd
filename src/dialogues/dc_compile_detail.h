#pragma once
// Pieces the files of the D compiler share: the caches one phase keeps so that
// a dialogue of the game is loaded or searched once per phase, not once per
// transition that names it. The messages stay those of an uncached run.

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dialogues/dlg.h"

namespace Load {
struct game;
}

namespace Dc {
struct compilation;
}

namespace Dc::detail {

struct phase_cache {
    // Quiet existence tests of NAME.DLG (phase 1).
    std::map<std::string, bool> exists;
    // Dialogues of the game read for COPY_TRANS (phase 4).
    std::map<std::string, Dlg::dlg> game_dlgs;
    // Whether the game has a dialogue that is not in the table (phase 6).
    std::map<std::string, bool> external_found;
    // Label to (first state, count) for dialogues of the table; only while
    // their states do not change (phase 6).
    bool index_labels = false;
    std::map<std::string, std::unordered_map<std::string, std::pair<long long, long long>>> labels;
};

bool d_file_exists(Load::game& game, const std::string& name, phase_cache& cache);
long long resolve_label(const compilation& c, const std::pair<std::string, std::string>& target,
                        Load::game& game, phase_cache& cache);
std::vector<Dlg::trans_ptr> pctta(const compilation& c, Load::game& game,
                                  const std::vector<Dlg::trans_ptr>& ts, phase_cache& cache);
std::vector<Dlg::trans_ptr> prife(Load::game& game, const std::vector<Dlg::trans_ptr>& ts,
                                  phase_cache& cache);
void resolve_symbolic_labels(const compilation& c, Dlg::dlg& d, Load::game& game,
                             phase_cache& cache);

// The table's dialogue of that name; Not_found when it is not there.
Dlg::dlg& table_dlg(compilation& c, const std::string& name);
// The state of a table dialogue at a resolved number, or the failure
// Invalid_argument("index out of bounds") for a number outside it.
Dlg::state& state_at(Dlg::dlg& d, long long n);

}  // namespace Dc::detail
