#pragma once
// The patch engine's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   Tp::engine_state      engine.h         the run: action and patch macros, the
//                                          patch files parsed, the counters of the
//                                          labels the run's D compilations make up
//                                          (chain_labels, also for the command
//                                          line's D files), the evaluator's
//                                          state (engine_state::eval, eval.h:
//                                          integer-error reporting, the random
//                                          generator), the run's strings
//                                          (strings/dc.h, the driver's, referred to),
//                                          the run's IDS maps (scripts/bcs_ids.h,
//                                          the driver's, referred to: ids()),
//                                          the run's variables (foundation/var.h,
//                                          the driver's, referred to: a patch
//                                          reaches them as patch_context::vars(),
//                                          a value through its eval_env), and a
//                                          seam: reading a line; an object of
//                                          the installer's session
//                                          (tp2/install/install_session.h), reached
//                                          through patch_interpreter::state
//   whether a TP2 file's  patch.h          one TP2 file: the installer's, asked
//   components are                         through patch_handlers::interactive
//   processed at the
//   player's request
//   Tp::component_state   component.h      one component: the READLN answers and
//                                          the backed-up writer, an object made by
//                                          the installer, reached through
//                                          patch_handlers::component
//   patch_interpreter     patch.h          one TP2 file: the patches' handlers
//                                          (the installation log's queries among
//                                          them, patch_handlers::log: the log sits
//                                          above) and the evaluator's options, a
//                                          copy of the run's; its evaluator()
//                                          hands each value the engine's state
//   patch nesting         patch.cpp        one patch: how deep patches run inside
//                                          each other, balanced by its guard

namespace Tp {

// This layer and the ones below as module initialisation leaves them.
void reset_patch_run();

}  // namespace Tp
