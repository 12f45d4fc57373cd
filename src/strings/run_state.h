#pragma once
// The string layer's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   Dc::st()              dc.h             the run: the translation-table stack, the
//                                          new strings queued with their numbers and
//                                          next_strref, the game that texts being
//                                          parsed resolve against (--traify's way with
//                                          unresolved script texts is a parameter of
//                                          the parse: Bafparser::unresolved_text)
//   the recorded texts    local_strings.h  one --traify or TRA extraction: the ~texts~
//                                          read while a recording is open

namespace Dc {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Dc
