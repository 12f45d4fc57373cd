#pragma once
// File arguments sorted by extension, and BAF action text reprinted for the
// dialogue tools.

#include <string>

#include "dialogues/dlg_emit.h"
#include "driver/main.h"

namespace Main {

// The anonymous-argument handler: sorts a file argument into its list, selects
// dialogue states N or N-M, or rejects the word (status 4).
void handleArg(run& r, const std::string& word);

}  // namespace Main

namespace Main {

// Reprints BAF action text through the script printer for the game, each
// string reference shown by the printer; text that is not valid BAF comes back
// unchanged.
std::string reprint_d_action(Load::game& g, const std::string& text,
                             const Dlg::string_printer& printer);
// reprint_d_action for one game, as the dialogue tools take it.
Dlg::action_rewriter reprint_d_action_for(Load::game& g);

}  // namespace Main
