#pragma once
// The script layer's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   the IDS maps           bcs_ids.h      Bcs::ids_cache, the run's (Main::run::ids):
//                                         the IDS files read, per game folder;
//                                         dropped when an IDS file is written, with
//                                         the count of drops the memos and the D
//                                         parser's checked texts compare. Handed to
//                                         every lookup: the compiler's and the
//                                         printer's entries take it beside the
//                                         game (a Bcs::ids_memo is made with it,
//                                         the D parser is handed it with the
//                                         game), the patch engine's state refers
//                                         to it (Tp::engine_state::ids, reached
//                                         as ctx.ids() in patches, run.ids() in
//                                         actions, eval_env::ids in values) and
//                                         the tools get it from the driver
//
// None of them is a global: the reset puts back the layers below.

namespace Bcs {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Bcs
