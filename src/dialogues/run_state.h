#pragma once
// The dialogue layer's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   a compilation           dc_compile.h    Dc::compilation, one per compile: made by
//                                           COMPILE (tp2/install/action_compile.cpp),
//                                           COMPILE_D_TO_DLG (Dc::handle_d_buffer) and
//                                           the command line's D files (driver
//                                           operations) and handed to what the compile
//                                           runs: the statements queued, the dialogues
//                                           loaded, and the trigger and action texts
//                                           checked, with their printed form
//                                           (checked_texts.h; a parse handed none
//                                           keeps its own)
//   the label counters      d_action.h      Dc::label_counters, the run's (in its
//                                           session's Tp::engine_state::chain_labels):
//                                           labels CHAIN3 and chains make up, numbered
//                                           on over the run's compilations; handed to
//                                           each compilation when it is made, and
//                                           reached by its parses through it (a
//                                           compilation or parse handed none keeps
//                                           its own)
//   the origins             origins.h       Dlg::origins, the run's (Main::run::origins):
//                                           where each state is entered from, for the
//                                           "// from:" lists; handed to the reads that
//                                           record (a reader's parameter, null unless
//                                           the run's emit options keep the lists,
//                                           --nofrom) and to the emissions that list
//                                           them (the decompile, the comparison); the
//                                           compiler's and the patches' reads, which
//                                           run after those, record none
//   the TRA numbers         dlg_emit.h      Dlg::tra_numbers, one decompile's (a local
//                                           of tools/convert.cpp's dlg_to_d, handed to
//                                           each emission in its Dlg::tra_out): the @N
//                                           handed out so far
//
// None of them is a global: the reset puts back the layers below. The
// literal texts the D grammar reads go to the recording of its text target
// (Dlg::recording, strings/run_state.h).

namespace Dlg {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Dlg
