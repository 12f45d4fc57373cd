#pragma once
// The program's run: start modes, the command line, loading the game, the
// requested operations in their fixed order, the end phase, and the exit with
// the timing report, the exit commands and the pause.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogues/origins.h"
#include "driver/myarg.h"
#include "driver/options.h"
#include "driver/out.h"
#include "foundation/case_ins.h"
#include "foundation/files.h"
#include "foundation/var.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tools/string_tables.h"
#include "tp2/install/install_session.h"

namespace Load {
struct game;
}

namespace Main {

// Everything one run holds: its command line, the option cells, the options
// the layers read, the table that fills both, the output destination, the
// program's names, the game folder's path resolver, the game, the run's
// strings, its IDS maps and its TP2 variables.
struct run {
    // Seeds the variables with the platform's.
    run();

    // The words the options are read from, and TERM.
    Myarg::command_line command_line;
    cells c;
    options opts;
    Myarg::table table;
    std::string program_path;  // word 0, exactly as invoked
    std::string program_name;  // base name upper-cased, extension removed
    std::string usage_text;
    // Where the tools put their text (--out, --append); each tool is handed a
    // view of it.
    out_destination out;
    // Whether the run asks to wait for Enter at the process's exit (a question
    // answered at the keyboard, an unwritable --tlkout, setup-program mode):
    // handed to the process when the run ends (process::pause_at_exit).
    bool pause_at_exit = false;
    // The path resolver of the game folder (the current folder): made with the
    // run, before the game is loaded (the load itself looks for chitin.key and
    // the tables through it), and referred to by the game. Every file call of
    // the run resolves through it, so one index of each folder is kept.
    std::unique_ptr<Case_ins::resolver> paths = std::make_unique<Case_ins::resolver>();
    // The game, loaded once the command line is read; each operation is
    // handed it from here.
    std::shared_ptr<Load::game> game;
    // The "--backup" writer (copies, no list), made once the command line is
    // read, or null: each tool and the saves of the string tables are handed
    // it for their writes; it ends with the end phase.
    std::unique_ptr<Util::backup_writer> backup;
    // The run's translations and new strings: each operation that reads or
    // adds texts is handed it, the installer through its session.
    Dc::strings strings;
    // The IDS maps the run has read, dropped when it writes an IDS file: each
    // operation that compiles or prints scripts is handed them, the installer
    // through its session's patch engine.
    Bcs::ids_cache ids;
    // The run's TP2 variables, seeded with the predefined and the platform's
    // ones when the run is made: the patch engine's state refers to them
    // (through the session), the command line sets argv[n] and --debug-assign
    // in them.
    Var::store vars;
    // Where the string tables are written and what the saves wrote, for the
    // end of the run.
    string_outputs tables;
    // The installer's state of the run (the journal, the installation log),
    // handed to every TP2 file the run installs.
    Tp::install_session session{strings, ids, vars};
    // Where the transitions of the dialogues the run reads for printing lead,
    // for the "// from:" lists: the comparison of dialogues and the decompile
    // share them, and run before anything compiles or installs, whose reads
    // therefore record none.
    Dlg::origins origins;
};

// One operation of the fixed run order. writes: whether it writes files into
// the game folder (or may, as the tools that write into the output folder do),
// when it runs; empty for one that only reads or prints.
struct operation {
    int number;
    std::function<bool(const run&)> when;
    std::function<void(run&)> perform;
    std::function<bool(const run&)> writes = {};
};
// The operations in run order (the table is in operations.cpp); each joins
// it when it is built.
const std::vector<operation>& operations();
// Whether the run may write a file of the game folder: an operation that
// writes runs, or the string tables are to be saved (--tlkout, --ftlkout).
// Such a run holds the folder's lock; a run that only reads takes none.
bool writes_game_files(const run& r);

// What outlives the run, to the process's end. The process's entry
// (driver/entry/main.cpp) makes it in the frame that spans the process and
// hands it to entry(); the run hands its part over as it ends, however it ends.
struct process {
    // Whether to wait for Enter at exit, as the run asked.
    bool pause_at_exit = false;
    // The game, the strings and the IDS maps of the run that ended, kept for
    // the end of the process: the process's end reclaims their tables at once,
    // where freeing them entry by entry costs a short run a fifth of its time.
    std::shared_ptr<Load::game> ended_game;
    Dc::strings ended_strings;
    Bcs::ids_cache ended_ids;
    // The game's resolver, which the game refers to, kept with it for the same
    // reason; the exit commands drop its indexes too.
    std::unique_ptr<Case_ins::resolver> ended_paths;
    // The run's variables as it left them: the pause at exit asks QUENK_OS.
    Var::store ended_vars;
};

// The whole program after module initialisation, on its command line and
// TERM: returns the exit status.
int entry(process& p, Myarg::command_line command_line);
// The same on a run the caller made, empty but for its command line and what
// the caller put there first (a test's variables).
int entry(process& p, run& r);
// The run itself, on a run the caller made, empty but for its command line and
// what the caller put there first (a test's queued strings).
void main(process& p, run& r);

// A word quoted for the shell.
std::string shell_quote(const std::string& word);

}  // namespace Main
