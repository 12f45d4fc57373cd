#pragma once
// The TP2 language layer's state, for a single run, and its one reset (which
// resets the layers below too); see foundation/run_state.h for the convention.
//
//   the built-in library file   tph.h      no value here: the driver's run puts it
//                                          among the in-memory files of its game
//                                          folder's resolver when it starts
//                                          (Case_ins::resolver::inlined_files)
//   the keyword table           tlexer.h   the process: built once, never changed

namespace Tparser {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Tparser
