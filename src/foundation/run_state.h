#pragma once
// The foundation's state, for a single run. Every value a module of this layer
// keeps between calls is named here with its lifetime, and reset_run() puts
// them all back as module initialisation leaves them (tests start every case
// from it). A module that gains such a value adds it here and to reset_run().
//
// Each layer has a run_state.h like this one. A layer's reset_run() first calls
// the reset_run() of every library it links, in the order of cmake/layers.txt,
// then resets its own state: a lower layer may thus be reset more than once,
// and the last reset of each ends with what that layer sets up at start.
//
//   the run's output        util.h      the run: log file, modder and silent modes,
//                                       message count, exit status, exit commands,
//                                       command line; kept in util.cpp for the
//                                       printers, reached through its functions
//                                       (Util::set_exit_status, ...); the options
//                                       are Util::flags, a value of the run's options
//   Util::set_screen        util.h      where screen output goes: a seam that the
//                                       tests' captures set and put back themselves
//   parse contexts          context.h   one parse each; none between parses (the
//                                       innermost also reached by a pointer that
//                                       push and pop keep, for the lexers)
//   Util::inlined_files()   context.h   the run: in-memory files (the built-in TP2
//                                       library, INLINED_FILE)
//   Parsing::depth          parsing.h   one parse: parses running inside each other
//   Stats                   stats.h     the run: the timers' totals
//   Var::store              var.h       no value here: the TP2 variables (the table,
//                                       the locals, --debug-assign, the kept argv)
//                                       are an object owned by the driver's run
//                                       (Main::run::vars), seeded when the run is
//                                       made; the patch engine's state refers to it
//                                       (Tp::engine_state::vars), and the platform
//                                       variables, the option table and the dialogue
//                                       emission are handed it
//   Case_ins::resolver      case_ins.h  no value here: the path resolver of the game
//                                       folder (the folder listings and the game
//                                       folder) is an object owned by the driver's
//                                       run (Main::run::paths), made before the game
//                                       loads; the loaded game refers to it
//                                       (Load::game::paths), every backed-up writer
//                                       is made with it, and every file call that
//                                       resolves a name or keeps the indexes current
//                                       is handed it (or the writer holding it), so
//                                       one index of each folder serves the run
//   Regex                   regex.h     the run: a cache of compiled patterns
//   backup_writer           files.h     no value here: the "--backup" writer is
//                                       owned by the driver's run (Main::run), a
//                                       component's (component_backup) by the
//                                       installer's component object; each is
//                                       handed to the writes it backs up
//   the writers' upkeep     files_internal.h  the run: folders swept of stale
//                                       temporaries, the umask and process id
//   the stop signal         stop.h      the run
//   the fault plan          fault.h     the process, read once from the environment

namespace Util {

// The foundation as module initialisation leaves it.
void reset_run();

}  // namespace Util
