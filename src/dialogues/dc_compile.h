#pragma once
// The D compiler: turns the D statements of one or more D files into
// dialogues, created or loaded from the game, in a fixed order of phases, so
// the result depends on a statement's kind and not on where it stands. The
// driver queues statements in pending_d_actions, calls dc, writes every
// dialogue of available_dlgs and calls clear_state, also after a failure.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialogues/d_action.h"
#include "dialogues/dlg.h"

namespace Load {
struct game;
}

namespace Dc {

// (D file name, statement), in the order the driver queued them.
using pending_action = std::pair<std::string, d_action>;
std::vector<pending_action>& pending_d_actions();

// The dialogues of this compilation by upper-case name; the name order is the
// order in which their strings and labels are resolved.
std::map<std::string, Dlg::dlg>& available_dlgs();

// Runs every phase over the statements; a failure prints
// "ERROR: <phase> [<file or DLG>]: <failure>" and goes on.
void dc(Load::game& game, const std::vector<pending_action>& actions);

// Empties pending_d_actions and available_dlgs.
void clear_state();

}  // namespace Dc
