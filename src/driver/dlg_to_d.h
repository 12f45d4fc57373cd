#pragma once
// The conversion of the DLG files named on the command line into D files (and
// TRA files with --trans), in the output folder or the file --out names.

#include <string>
#include <utility>
#include <vector>

#include "dialogues/dlg_emit.h"
#include "resources/load.h"
#include "tools/output.h"

namespace Main {

// The command line's say in the D files written.
struct d_output_options {
    bool trans = false;       // --trans: the texts go into a TRA file beside each D file
    bool header = true;       // the header comment, cleared by --noheader
    bool transitive = false;  // --transitive
    bool toplevel = false;    // --toplevel
    bool full_from = false;   // --full-from
    std::string creator;      // the program path, as the header names it
};

// Converts every DLG of the list, given as (NAME, "DLG") most recently named
// first, into the output folder or file of out; when the last of --out and
// --append was --append, the D text goes to out's channel. The whole pass
// runs twice with --transitive or --full-from, so that the second pass prints
// the origins that reading the other dialogues recorded. Failures are printed
// with the file they concern and end the run.
//
// reprint rewrites action texts for TRA output; the default keeps them as
// they are.
void dlg_to_d(Load::game& g, const std::vector<std::pair<std::string, std::string>>& dlg_files,
              const d_output_options& o, const output& out,
              const Dlg::action_rewriter& reprint = Dlg::keep_action_text);

}  // namespace Main
