#pragma once
// Installing TP2 files: the queue of TP2 files named on the command line (a
// running TP2 file may queue more, which run after the ones already waiting),
// the lines of an installation script, each naming a TP2 file, a language
// and the components to install or uninstall, and the commands TP2 files
// queue for the exit.

#include <functional>
#include <string>
#include <vector>

#include "tp2/install/tp_handlers.h"
#include "tp2/language/tp.h"

namespace Case_ins {
class resolver;
}

namespace Load {
struct game;
}

namespace Main {

// One line of an installation script:
//   TP2-file language-number word word ...
// where a word I or U (any case) sets the mode for the numbers after it.
struct script_line {
    std::string tp2;
    long long language = 0;
    std::vector<std::pair<long long, std::string>> components;  // (N, "I" or "U"), in line order
    bool operator==(const script_line&) const = default;
};
// Words are separated by blanks and tabs. Fewer than two words or a number
// before any mode word fail with "wrong installation script"; a language or a
// component that is not an integer fails with "int_of_string".
script_line parse_script_line(const std::string& line);
// The "%s %d\n" lines announcing a line's components, the last one first.
std::string script_line_echo(const script_line& line);
// A script's lines: split at runs of CR and LF, so no line is empty.
std::vector<std::string> script_lines(const std::string& text);

// The handlers one TP2 file is installed with: the run's installer session,
// the run's options, enqueue as the way to queue another TP2 file, and the
// saving of the string tables the run writes (string_tables.h).
Tp::tp_handlers tp_handlers_for(Tp::install_session& session,
                                std::function<void(const std::string&)> enqueue,
                                Tp::tp_options options, const Tp::string_saving& saving);

// What runs one parsed TP2 file; the installer outside tests.
using tp_runner = std::function<void(Load::game&, const Tp::tp_handlers&, const std::string&,
                                     const Tp::tp_file&)>;

// The TP2 files of the command line, in command-line order, each parsed and
// run with modder mode off; files queued meanwhile run after those waiting. A
// missing file is skipped. A failure prints "ERROR: problem parsing TP file"
// and goes on to the caller. The files install with the run's options, the
// components of --force-install and --force-uninstall forced; the run's pause
// at exit is asked for unless an answering or forcing option means nobody is
// watching. The log is read into session first, and a stopped run's work
// finished. The string tables are saved with saving.
void install_tp2_files(Tp::install_session& session, Load::game& g,
                       const std::vector<std::string>& files,
                       const std::vector<long long>& force_install,
                       const std::vector<long long>& force_uninstall, const Tp::tp_options& options,
                       const Tp::string_saving& saving, bool& pause_at_exit, const tp_runner& run);
// The installation script file, line by line; a TP2 file queued by one of its
// lines joins the script as the line "<name> 0". Each line installs with a
// fresh copy of the run's options, its language and components set and the
// answering options off. The run does not pause at exit. The string tables
// are saved with saving.
void process_script(Tp::install_session& session, Load::game& g, const std::string& file,
                    const Tp::tp_options& options, const Tp::string_saving& saving,
                    bool& pause_at_exit, const tp_runner& run);

// Runs the commands queued for exit, each announced as "Executing: [%s]", and
// empties the queue; the game folder's indexes in paths are dropped after each.
void run_at_exit_commands(Case_ins::resolver& paths);

}  // namespace Main
