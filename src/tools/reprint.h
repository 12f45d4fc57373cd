#pragma once
// BAF action text reprinted for the dialogue tools, which show the actions of
// a DLG as the script printer writes them.

#include <string>

#include "dialogues/dlg_emit.h"
#include "resources/load.h"

namespace Main {

// Reprints BAF action text through the script printer for the game, each
// string reference shown by the printer; text that is not valid BAF comes back
// unchanged.
std::string reprint_d_action(Load::game& g, const std::string& text,
                             const Dlg::string_printer& printer);
// reprint_d_action for one game, as the dialogue tools take it.
Dlg::action_rewriter reprint_d_action_for(Load::game& g);

}  // namespace Main
