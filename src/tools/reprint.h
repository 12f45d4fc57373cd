#pragma once
// BAF action text reprinted for the dialogue tools, which show the actions of
// a DLG as the script printer writes them.

#include "dialogues/dlg_emit.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"

namespace Main {

// Reprints BAF action text through the script printer for the game (its IDS
// maps read through ids), each string reference shown by the printer it is
// handed; text that is not valid BAF comes back unchanged.
Dlg::action_rewriter reprint_d_action_for(Load::game& g, Bcs::ids_cache& ids);

}  // namespace Main
