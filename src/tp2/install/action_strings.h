#pragma once
// The actions of STRING_SET, STRING_SET_EVALUATE and STRING_SET_RANGE: they
// overwrite existing entries of the game's string tables in memory (written at
// the end of the run). Every overwrite leaves its undo record in the game's
// str_sets, which the installer saves with the component.

#include "tp2/install/action.h"

namespace Tp {

// STRING_SET (index text, text) ... [USING tra]: the index is a string number
// or the exact text of existing strings (every one of them is overwritten).
void run_action(tp_run& run, const Act::STRING_SET& a);
// STRING_SET_EVALUATE (value, text) ... [USING tra].
void run_action(tp_run& run, const Act::STRING_SET_EVALUATE& a);
// STRING_SET_RANGE first last USING tra: string n := @n of the TRA file for
// every n from first to last.
void run_action(tp_run& run, const Act::STRING_SET_RANGE& a);

}  // namespace Tp
