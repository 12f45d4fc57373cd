#pragma once
// The TP2 language layer's state, for a single run, and its one reset (which
// resets the layers below too); see foundation/run_state.h for the convention.
//
//   the built-in library file   tph.h      the run: put among the in-memory files at
//                                          start (the foundation's inlined files)
//   the keyword table           tlexer.h   the process: built once, never changed

namespace Tparser {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Tparser
