#pragma once
// The comparisons of dialogues and compiled scripts: the REPLACE text that turns
// one DLG into another, the script patch (a unified diff and the TP2 text that
// applies it) that turns one BCS into another, and applying such a patch to a
// script. The byte and string-table comparisons live with the string tools.

#include <string>

#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tools/output.h"

namespace Var {
class store;
}

namespace Main {

// --dcmp-from/--dcmp-to: a REPLACE statement holding every state of dialogue b
// that differs from a's, printed with the emitter's settings emit, on standard
// output whatever --out says; its "// from:" lists show the run's origins,
// which the two reads join unless emit says no lists; the run's variables vars
// are substituted into the script texts. Failures end the run.
void compare_dlgs(Load::game& g, Bcs::ids_cache& ids, const std::string& a, const std::string& b,
                  const Dlg::emit_options& emit, const Var::store& vars, Dlg::origins& origins);

// --bcmp-from/--bcmp-to: writes the diff from script a to script b into
// b + ".patch" and prints the TP2 text that applies it to out. A failure is
// reported and the run goes on.
void compare_bcs(Load::game& g, const std::string& a, const std::string& b, const output& out);

// --bcmp-orig/--bcmp-patch: applies the patch to the script and writes the
// result to orig + ".new" unless it changes nothing. A patch with hunks that
// do not apply writes nothing. A failure is reported and the run goes on.
void apply_bcs_patch(Load::game& g, const std::string& orig, const std::string& patch);

// --tcmp-from/--tcmp-to: the entries of TRA file a whose numbers b lacks, to
// out; with a folder a, each regular file in it against the file of the same
// name in folder b. A pair that cannot be read is reported and the next one
// follows. The texts shown are those of the run's strings' translations.
void compare_tras(const Dc::strings& strings, Load::game& g, const std::string& a,
                  const std::string& b, const output& out);

}  // namespace Main
