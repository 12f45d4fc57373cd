#pragma once
// The game-resource layer's state, for a single run, and its one reset (which
// resets the foundation too); see foundation/run_state.h for the convention.
//
//   Load::where       load.h   a value of the caller: where a load looks (the game
//                              and override folders, the string tables named on
//                              the command line); the driver builds it once
//   Load::game        load.h   the object of the loaded game, owned by the run
//                              (Main::run::game) and handed to whatever reads or
//                              writes it: its KEY, tables and opened archives,
//                              the names allowed to be missing, the CBF cache
//                              files it made, and a reference to the run's path
//                              resolver (game::paths, owned by Main::run and set
//                              by the load: load.cpp's lookups, the installer's
//                              writes and the uninstaller's restore all resolve
//                              through it) and where the run's foundation flags
//                              are (game::flags: a pointer to the one value in
//                              the run's options, no copy)
//   the type table    key.h    the process: the resource types, built once
//
// The layer keeps no global of its own: the reset is the foundation's.

namespace Load {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Load
