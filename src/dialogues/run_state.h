#pragma once
// The dialogue layer's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   the D compiler's table  dc_compile.h    one component, or the command line's D
//                                           files: the statements queued and the
//                                           dialogues loaded; Dc::clear_state ends it
//   the checked texts       dparser.h       as long as the table: trigger and action
//                                           texts checked, with their printed form
//   the label counters      d_action.h      the run: labels CHAIN3 and chains make up
//   the origins             dlg.h           the run: where each state is entered
//                                           from, for the emitter's "// from:" lists,
//                                           and whether reads record them (--nofrom)
//   the TRA numbers         dlg_emit.h      one emission: the @N handed out so far

namespace Dlg {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Dlg
