#pragma once
// D files queued for the D compiler, the compiler's results saved as DLG
// files, and the in-memory conversions the installer uses to decompile a
// dialogue, change its text and compile it again.

#include <string>

#include "strings/dc.h"

namespace Util {
class backup_writer;
}

namespace Load {
struct game;
}
namespace Bcs {
class ids_cache;
}
namespace Var {
class store;
}

namespace Dc {

struct compilation;
class label_counters;

// A D file parsed, its trigger and action texts checked against g (its IDS
// maps read through ids) and its texts resolved against texts; its statements,
// each paired with the file name, join the pending list of c. A failure
// empties c first.
void handle_d_filename(compilation& c, Load::game& g, Bcs::ids_cache& ids, text_target texts,
                       const std::string& file);
// A DLG held in memory printed as D text: no comments, no "// from:" lists, no
// texts beside references, every state, action texts as they are but for the
// variables of vars substituted.
std::string handle_dlg_buffer(Load::game& g, const Var::store& vars, const std::string& name,
                              const std::string& bytes);
// A D text that creates exactly one dialogue, compiled into DLG bytes; anything
// else fails with "COMPILE_D_TO_DLG -- must simply define a DLG" before the
// compiler runs. A compilation of its own, gone either way, with the run's
// label counters. Its new texts are numbered in run_strings.
std::string handle_d_buffer(label_counters& labels, strings& run_strings, Load::game& g,
                            Bcs::ids_cache& ids, const std::string& name, const std::string& text);
// Compiles the D statements queued in c and writes every dialogue of the
// compilation as folder/NAME.dlg through the backed-up writer w. c is emptied
// at the end, also after a failure. The new texts are numbered in run_strings.
void emit_dlg_files(compilation& c, Util::backup_writer* w, strings& run_strings, Load::game& g,
                    const std::string& folder);

}  // namespace Dc
