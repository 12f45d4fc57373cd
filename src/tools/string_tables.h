#pragma once
// The string tables through the run. The tables the run writes (--tlkout,
// --ftlkout) are saved after every component that changed them, so that a
// component is never logged as installed while the strings it uses are not in
// the saved tables; those saves say nothing on the screen. The end of the run
// says, as one summary, how many strings were added and which tables were
// written, and saves what changed since.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tp2/install/tp_uninstall.h"

namespace Load {
struct game;
}

namespace Util {
class backup_writer;
}

namespace Dc {
class strings;
}

namespace Main {

// A string the run appended to the tables: its number and the length of its
// text.
struct added_string {
    std::size_t strref = 0;
    std::size_t chars = 0;
};

// The run's string tables on disk (Main::run::tables): where it writes them,
// set once the options are read, and what the saves during the run appended,
// oldest first, and wrote.
struct string_outputs {
    std::optional<std::string> tlkout;
    std::optional<std::string> ftlkout;
    std::vector<added_string> added;
    bool dialog_written = false;
    bool dialogf_written = false;
};

// The saving handed to the installer: the queued strings of strings are
// appended and the tables written through backup (the run's "--backup"
// writer, or null). It refers to outputs and strings, which outlive it.
Tp::string_saving string_saving(string_outputs& outputs, Dc::strings& strings,
                                Util::backup_writer* backup);

// The end of the run's share, in two steps with the merges of --tlkmerge
// between them: first the queued strings are appended ("%lld characters, %d
// entries added to DIALOG.TLK\n" for all the run added), then each written
// table that changed is saved ("[%s] created, %d string entries\n" for each
// the run wrote), through backup.
void append_queued_strings(string_outputs& outputs, Dc::strings& strings, Load::game& g);
void save_changed_tables(const string_outputs& outputs, Load::game& g, Util::backup_writer* backup);

}  // namespace Main
