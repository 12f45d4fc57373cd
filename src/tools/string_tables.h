#pragma once
// The string tables through the run. The tables the run writes (--tlkout,
// --ftlkout) are saved after every component that changed them, so that a
// component is never logged as installed while the strings it uses are not in
// the saved tables; those saves say nothing on the screen. The end of the run
// says, as one summary, how many strings were added and which tables were
// written, and saves what changed since.

#include <optional>
#include <string>

#include "tp2/install/tp_uninstall.h"

namespace Load {
struct game;
}

namespace Util {
class backup_writer;
}

namespace Main {

// Where the run writes its tables; set once the options are read.
void set_string_outputs(const std::optional<std::string>& tlkout,
                        const std::optional<std::string>& ftlkout);
// The saving handed to the installer; the tables are written through backup
// (the run's "--backup" writer, or null).
Tp::string_saving string_saving(Util::backup_writer* backup);

// The end of the run's share, in two steps with the merges of --tlkmerge
// between them: first the queued strings are appended ("%lld characters, %d
// entries added to DIALOG.TLK\n" for all the run added), then each written
// table that changed is saved ("[%s] created, %d string entries\n" for each
// the run wrote), through backup.
void append_queued_strings(Load::game& g);
void save_changed_tables(Load::game& g, Util::backup_writer* backup);

void reset_string_tables();

}  // namespace Main
