#pragma once
// The conversion of the DLG files named on the command line into D files (and
// TRA files with --trans), in the output folder or the file --out names.

#include "dialogues/dlg_emit.h"
#include "driver/main.h"
#include "resources/load.h"

namespace Main {

// Converts every DLG of the command line, most recently named first. The whole
// pass runs twice with --transitive or --full-from, so that the second pass
// prints the origins that reading the other dialogues recorded. Failures are
// printed with the file they concern and end the run.
//
// reprint rewrites action texts for TRA output; until the script printer is
// wired in, the texts are kept as they are.
void dlg_to_d(Load::game& g, const run& r,
              const Dlg::action_rewriter& reprint = Dlg::keep_action_text);

}  // namespace Main
