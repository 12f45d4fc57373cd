#pragma once
// The actions of control flow, variables, macros, included files, messages and
// shell commands. Every nested action list (branches, loop bodies, macro
// bodies, included files) runs through process_action, so each nested action
// has its own timer and failure rule. Defined in action_flow.cpp (conditions,
// loops, messages, file checks, commands, UNINSTALL), action_vars.cpp
// (variables, READLN, the random seed) and action_macros.cpp (macros, included
// action files, TRA files, inlined files).

#include "tp2/install/action.h"

namespace Tp {

// action_flow.cpp
void run_action(tp_run&, const Act::CLEAR_IDS_MAP&);
void run_action(tp_run&, const Act::SILENT&);
void run_action(tp_run&, const Act::VERBOSE&);
void run_action(tp_run&, const Act::ACTION_IF&);
void run_action(tp_run&, const Act::ACTION_FOR_EACH&);
void run_action(tp_run&, const Act::ACTION_BASH_FOR&);
void run_action(tp_run&, const Act::OUTER_FOR&);
void run_action(tp_run&, const Act::OUTER_WHILE&);
void run_action(tp_run&, const Act::OUTER_PATCH&);
void run_action(tp_run&, const Act::OUTER_PATCH_SAVE&);
void run_action(tp_run&, const Act::REQUIRE_FILE&);
void run_action(tp_run&, const Act::FORBID_FILE&);
void run_action(tp_run&, const Act::MKDIR&);
void run_action(tp_run&, const Act::AT_EXIT&);
void run_action(tp_run&, const Act::AT_INTERACTIVE_EXIT&);
void run_action(tp_run&, const Act::AT_UNINSTALL&);
void run_action(tp_run&, const Act::AT_INTERACTIVE_UNINSTALL&);
void run_action(tp_run&, const Act::AT_NOW&);
void run_action(tp_run&, const Act::AT_INTERACTIVE_NOW&);
void run_action(tp_run&, const Act::PRINT&);
void run_action(tp_run&, const Act::FAIL&);
void run_action(tp_run&, const Act::UNINSTALL&);

// action_vars.cpp
void run_action(tp_run&, const Act::CLEAR_MEMORY&);
void run_action(tp_run&, const Act::OUTER_SET&);
void run_action(tp_run&, const Act::OUTER_SPRINT&);
void run_action(tp_run&, const Act::OUTER_TEXT_SPRINT&);
void run_action(tp_run&, const Act::ACTION_READLN&);
void run_action(tp_run&, const Act::RANDOM_SEED&);

// action_macros.cpp
void run_action(tp_run&, const Act::DEFINE_ACTION_MACRO&);
void run_action(tp_run&, const Act::DEFINE_PATCH_MACRO&);
void run_action(tp_run&, const Act::LAUNCH_ACTION_MACRO&);
void run_action(tp_run&, const Act::INCLUDE&);
void run_action(tp_run&, const Act::REINCLUDE&);
void run_action(tp_run&, const Act::LOAD_TRA&);
void run_action(tp_run&, const Act::INLINED_FILE&);

}  // namespace Tp
