#pragma once
// Single files turned into their other form (BAF compiled to BCS, BCS printed
// as BAF, DLG files decompiled into D files and TRA files with --trans) and
// the effects of EFF, ITM and SPL resources listed.

#include <string>
#include <utility>
#include <vector>

#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "scripts/bcs_options.h"
#include "strings/dc.h"
#include "tools/output.h"

namespace Var {
class store;
}

namespace Main {

// Every BAF file of the command line compiled to <dir>/<base>.bcs, dir being
// the output folder of out, against the IDS maps read through ids, their texts
// resolved against texts. A failure names the file and ends the run.
void compile_baf_files(Load::game& g, Bcs::ids_cache& ids, Dc::text_target texts,
                       const std::vector<std::string>& files, const Bcs::presence_options& presence,
                       const output& out);
// Every BCS file of the command line (a file, else a game resource) printed
// as <dir>/<base>.baf in the output folder of out, with comments unless --nocom
// cleared them. A failure names the file; the run goes on.
void decompile_bcs_files(Load::game& g, Bcs::ids_cache& ids, const std::vector<std::string>& files,
                         bool comments, const output& out);
// The effects of each resource of the effect list, to out. Failures end the
// run.
void list_effects(Load::game& g, const std::vector<std::string>& entries, const output& out);

// The command line's say in the D files written.
struct d_output_options {
    bool trans = false;       // --trans: the texts go into a TRA file beside each D file
    bool header = true;       // the header comment, cleared by --noheader
    bool transitive = false;  // --transitive
    bool toplevel = false;    // --toplevel
    bool full_from = false;   // --full-from
    std::string creator;      // the program path, as the header names it
    Dlg::emit_options emit;   // the emitter's settings
};

// Converts every DLG of the list, given as (NAME, "DLG") in command-line
// order, most recently named first, into the output folder or file of out;
// when the last of --out and --append was --append, the D text goes to out's
// channel. The whole pass runs twice with --transitive or --full-from, so
// that the second pass prints the origins that reading the other dialogues
// recorded. Failures are printed with the file they concern and end the run.
// For TRA output the action texts are reprinted through the game's script
// printer. The "// from:" lists show the run's origins, which every dialogue
// read joins unless o.emit says no lists. The run's variables vars are
// substituted into the script texts.
void dlg_to_d(Load::game& g, Bcs::ids_cache& ids,
              const std::vector<std::pair<std::string, std::string>>& dlg_files,
              const d_output_options& o, const Var::store& vars, const output& out,
              Dlg::origins& origins);

}  // namespace Main
