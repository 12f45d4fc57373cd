#pragma once
// The script layer's state, for a single run, and its one reset (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
//   the IDS maps           bcs_ids.h      the run: the IDS files read, per game folder;
//                                         dropped when an IDS file is written, and
//                                         the count of drops the memos check

namespace Bcs {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Bcs
