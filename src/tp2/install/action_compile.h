#pragma once
// The actions of COMPILE, EXTEND_TOP/BOTTOM, APPEND, APPEND_COL and SET_COL:
// they turn a mod's D and BAF sources into game files and change the game's
// scripts and text tables in place. Every file they write goes through the
// backed-up writer, so uninstalling the component puts the old file back.

#include "tp2/install/action.h"

namespace Tp {

// COMPILE [EVALUATE_BUFFER] files [USING tras]: BAF files become
// override/<base>.bcs at once; the statements of D files are queued and
// compiled together at the end of the action, the changed dialogues saved in
// override. A folder stands for the files directly in it.
void run_action(tp_run& run, const Act::COMPILE& a);

// EXTEND_TOP / EXTEND_BOTTOM [_REGEXP]: the blocks of a BAF file put before
// (TOP) or after (BOTTOM) those of a game script; a missing script counts as
// empty. A BAF file that cannot be read or compiled adds nothing.
void run_action(tp_run& run, const Act::EXTEND_TOP& a);
void run_action(tp_run& run, const Act::EXTEND_BOTTOM& a);

// APPEND (a game resource, written to override) and APPEND_OUTER (a plain
// file): the text as a new last line, when the conditions hold.
void run_action(tp_run& run, const Act::APPEND& a);

// APPEND_COL: one more item at the end of every line of a game table.
void run_action(tp_run& run, const Act::APPEND_COL& a);

// SET_COL: one more cell put into every line of a game table at a column.
void run_action(tp_run& run, const Act::SET_COL& a);

}  // namespace Tp
