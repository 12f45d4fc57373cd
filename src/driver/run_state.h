#pragma once
// The driver's state, and the one reset of the whole run's state (every layer
// below too); see foundation/run_state.h for the convention. The driver keeps
// no value of its own between calls: what it holds is in two objects.
//
//   the run        main.h    Main::run: the command line and TERM with how far
//                            the parse has read (Myarg::command_line), the option
//                            cells, the options the layers below read (options.h,
//                            each layer's part handed down by const reference),
//                            the option table, the output destination (out.h,
//                            set by --out and --append, each tool handed a view
//                            of it, its file closed with the run), whether the run
//                            asks to wait at exit, the game folder's path resolver
//                            (run::paths, made before the game loads and handed
//                            to every file call, the game referring to it), the
//                            game, the run's strings (strings/dc.h), its IDS maps
//                            (scripts/bcs_ids.h, handed to what compiles or prints
//                            scripts, the installer's through its session), its
//                            TP2 variables (foundation/var.h, seeded when the run is
//                            made, handed to the option table, the session's engine
//                            and the dialogue tools), its string tables on disk
//                            (tools/string_tables.h) and the installer's session,
//                            made by Main::entry for the run and gone with it (but
//                            for what it hands the process); and the run's origins
//                            of dialogue transitions (dialogues/origins.h), which
//                            the comparison of dialogues and the decompile share
//   the process    main.h    Main::process: whether to wait for Enter at exit, and
//                            the game of the run that ended, its resolver, the
//                            run's strings, IDS maps and variables, handed over as
//                            the run ends and left to the process's end (the exit
//                            commands use the resolver; the pause at exit asks the
//                            variables for QUENK_OS); made by the entry point
//                            (driver/entry/main.cpp) in the frame that spans the
//                            process and handed to Main::entry; a test makes one
//                            per run

namespace Main {

// The whole program's state as module initialisation leaves it, the command
// line empty.
void reset_run();

}  // namespace Main
