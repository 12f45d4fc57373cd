#pragma once
// The foundation's state, for a single run or for the process. Every value a
// module of this layer keeps between calls is named here with its lifetime,
// and reset_run() puts them all back as module initialisation leaves them
// (tests start every case from it). A module that gains such a value adds it
// here and to reset_run().
//
// Each layer has a run_state.h like this one. A layer's reset_run() first calls
// the reset_run() of every library it links, in the order of cmake/layers.txt,
// then resets its own state: a lower layer may thus be reset more than once,
// and the last reset of each ends with what that layer sets up at start.
//
//   the process's output    util.h      the process: log file, modder and silent
//                                       modes, message count, exit status, exit
//                                       commands, command line. One per process, as
//                                       stdout is: the printers (some 440 calls, at
//                                       every depth) write through it without being
//                                       handed anything, the status is what the
//                                       process returns, and the log and the exit
//                                       commands outlive the run (Main::entry writes
//                                       the timings to the log after the run, then
//                                       runs the commands and closes it). Kept in
//                                       util.cpp, reached through its functions
//                                       (Util::set_exit_status, ...); Util::reset()
//                                       starts it afresh for a test. The two modes
//                                       are how the printers print, switched by the
//                                       installer for a while: silent from SILENT to
//                                       VERBOSE or the component's end, modder as a
//                                       TP2 file's MODDER flag sets it when the file
//                                       is read. The options are Util::flags, a
//                                       value of the run's options
//   Util::set_screen        util.h      where screen output goes: a seam that the
//                                       tests' captures set and put back themselves
//   parse contexts          context.h   one parse each; none between parses (the
//                                       innermost also reached by a pointer that
//                                       push and pop keep, for the lexers)
//   Parsing::depth          parsing.h   one parse: parses running inside each other
//   Stats                   stats.h     the process: the timers' totals and the
//                                       window of CPU time being shared among them;
//                                       they share out the process's CPU time, and
//                                       the report, written at exit after the run,
//                                       covers all of it. Stats::reset() for a test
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
//                                       one index of each folder serves the run.
//                                       It also holds the in-memory files
//                                       (inlined_files(): the built-in TP2 library,
//                                       INLINED_FILE), which every read of the folder
//                                       finds first, and the writers' upkeep of each
//                                       folder (swept of stale temporaries; its file
//                                       system makes no nameless files); forget()
//                                       keeps both
//   Regex                   regex.h     the process: a memo of compiled patterns,
//                                       keyed by the text and the two modes, so an
//                                       entry is the same in any run (at most 512,
//                                       then emptied); Regex::reset() empties it
//   backup_writer           files.h     no value here: the "--backup" writer is
//                                       owned by the driver's run (Main::run), a
//                                       component's (component_backup) by the
//                                       installer's component object; each is
//                                       handed to the writes it backs up
//   the process's facts     files_internal.h  the process: the umask, the process
//                                       id and whether nameless files can be named,
//                                       asked once (reset_run() asks again, for the
//                                       tests that change the umask); the serial of
//                                       temporary names, never reset, so that no name
//                                       is offered twice in the process. Whether a
//                                       write is of the program's own records is no
//                                       state: the write is handed no component
//                                       writer (or probes with game_only false)
//   the stop signal         stop.h      the process: the signal noted, whether it
//                                       was announced, the stop holds in force; a
//                                       signal is delivered to the process and its
//                                       handler can reach only a global.
//                                       Util::reset_stop() forgets them for a test
//   the fault plan          fault.h     the process, read once from the environment

namespace Util {

// The foundation as module initialisation leaves it.
void reset_run();

}  // namespace Util
