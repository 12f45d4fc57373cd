#pragma once
// The driver's state, for a single run, and the one reset of the whole run's
// state (every layer below too); see foundation/run_state.h for the convention.
//
//   Myarg::st()    myarg.h   the run: the command line and TERM, the next word
//   Main::st()     main.h    the run: whether to wait for Enter at exit, and the
//                            game of the run that ended, its resolver, the run's
//                            strings and variables, left to the process's end (the
//                            exit commands drop the resolver's indexes; the pause
//                            at exit asks the variables for QUENK_OS)
//   Main::theout() out.h     the run: the output destination (--out, --append)
//   the run        main.h    Main::run: the option cells, the options the layers
//                            below read (options.h, each layer's part handed down by
//                            const reference), the option table, the game folder's
//                            path resolver (run::paths, made before the game loads
//                            and handed to every file call, the game referring to
//                            it), the game, the run's strings (strings/dc.h), its
//                            TP2 variables (foundation/var.h, seeded when the run is
//                            made, handed to the option table, the session's engine
//                            and the dialogue tools), its string tables on disk
//                            (tools/string_tables.h) and the installer's session,
//                            made by Main::main for the run and gone with it (but
//                            for the game, its resolver, the strings and the
//                            variables, kept in Main::st()); and the run's origins of
//                            dialogue transitions (dialogues/origins.h), which the
//                            comparison of dialogues and the decompile share

namespace Main {

// The whole program's state as module initialisation leaves it, the command
// line empty.
void reset_run();

}  // namespace Main
