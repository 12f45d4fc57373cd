#pragma once
// The tools' state, for a single run, and its one reset (which resets the
// layers below too); see foundation/run_state.h for the convention.
//
//   the string tables   string_tables.h   the run: where --tlkout and --ftlkout
//                                         write, and what the saves after each
//                                         component appended and wrote, for the
//                                         end of the run's summary; an object the
//                                         driver's run owns (Main::run::tables),
//                                         handed to the saves (string_saving) and
//                                         the end phase
//
// The layer keeps no value of its own: the reset is the layers' below.

namespace Main {

// This layer and the ones below as module initialisation leaves them.
void reset_tools_run();

}  // namespace Main
