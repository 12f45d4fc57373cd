#pragma once
// The game-resource layer's state, for a single run, and its one reset (which
// resets the foundation too); see foundation/run_state.h for the convention.
//
//   Load::st()        load.h   the run: the game folders and override folders
//                              searched, the string tables named on the command
//                              line, the names allowed to be missing, the CBF cache
//                              files made, and the loaded game itself (game_ref),
//                              which holds the run's path resolver (game::paths:
//                              load.cpp's lookups, the installer's writes and the
//                              uninstaller's restore all resolve through it)
//   the type table    key.h    the process: the resource types, built once

namespace Load {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Load
