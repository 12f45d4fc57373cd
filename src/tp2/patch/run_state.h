#pragma once
// The patch engine's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   Tp::engine()          engine.h         the run: action and patch macros, the
//                                          patch files parsed; one TP2 file: whether
//                                          its components are processed at the
//                                          player's request; a seam: reading a line
//   Tp::component_state   component.h      one component: the READLN answers and
//                                          the backed-up writer, an object made by
//                                          the installer, reached through
//                                          patch_handlers::component
//   the evaluator         eval.h           the run: integer-error reporting, the
//                                          random generator; the installation log's
//                                          queries (a hook: the log sits above)
//   patch_interpreter     patch.h          one TP2 file: the patches' handlers and
//                                          the evaluator's options, a copy of the
//                                          run's
//   patch nesting         patch.cpp        one patch: how deep patches run inside
//                                          each other, balanced by its guard

namespace Tp {

// This layer and the ones below as module initialisation leaves them.
void reset_patch_run();

}  // namespace Tp
