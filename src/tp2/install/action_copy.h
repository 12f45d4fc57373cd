#pragma once
// The actions of COPY, COPY_EXISTING(_REGEXP), COPY_LARGE, COPY_RANDOM and COPY_ALL_GAM_FILES.
//
// A COPY reads each source (a file of the mod, an in-memory file, or for the
// _EXISTING forms a game resource), tests its conditions on the contents as
// loaded, runs the patches and writes the result through the backed-up writer,
// so the old file is kept in the component's backup folder and the path is
// listed for uninstallation. Nothing is written for a file whose conditions
// fail, whose patches fail, or (BUT_ONLY_IF_IT_CHANGES) that did not change.
// COPY_LARGE streams files without loading them. COPY_RANDOM and
// COPY_ALL_GAM_FILES build ordinary copies and run them as actions.
//
// Destinations come from mod text: one outside the game folder (climbing out
// with "..", an absolute path elsewhere, a link leading out) is refused, so a
// typo or an empty variable never writes outside the game. The backed-up
// writer refuses such a write from any action; the copies ask first to name
// the file in their message.

#include <functional>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "tp2/install/action.h"

namespace Var {
class store;
}

namespace Tp {

void run_action(tp_run& run, const Act::COPY& a);
void run_action(tp_run& run, const Act::COPY_LARGE& a);
void run_action(tp_run& run, const Act::COPY_RANDOM& a);
void run_action(tp_run& run, const Act::COPY_ALL_GAM_FILES& a);

// A write held back until every file of the action has been read (the copies
// COPY_RANDOM builds, whose files swap names).
struct deferred_write {
    std::string source;
    std::string target;
    std::string contents;
};

// One COPY action while it runs: its record and its held-back writes.
struct copy_job {
    tp_run& run;
    const tp_copy& copy;
    std::vector<deferred_write> deferred;
};

// The per-file steps of a COPY for source s and destination d: load, READ
// pass, conditions, patches, change test, write (or hold back).
void copy_one_file(copy_job& job, std::string s, std::string d);
// COPY_LARGE's counterpart: one file copied in chunks, or handed to a COPY
// when the source is an in-memory file.
void copy_large_one_file(tp_run& run, const Act::COPY_LARGE& a, std::string s, std::string d);

// Fails unless the file a write of path replaces lies inside the game folder
// (the game resolver's inside_game of its write_target: an absolute path below
// the current folder is inside), printing "ERROR: %s ~%s~ ~%s~ FAILED:
// destination is outside the game folder\n" (what, source, path); a name
// holding a NUL byte is refused.
void check_inside_game(Case_ins::resolver& paths, const std::string& what,
                       const std::string& source, const std::string& path);

// Forgets the game's IDS maps in ids when path names an IDS file (its
// extension, in any letter case), so that scripts compiled later read the file
// written.
void forget_ids_if_written(Bcs::ids_cache& ids, const Load::game& game, const std::string& path);

// The component arrangement of COPY_RANDOM: an order of the indices 0..n-1
// drawn from the run's seedable generator (random), in which, for two or more
// names, no name stays where it was (names compared as texts). Fails when no
// such order turns up in a bounded number of draws (a group repeating one name
// too often).
std::vector<std::size_t> random_arrangement(eval_state& random,
                                            const std::vector<std::string>& names);

// Steps the COPY actions share.
namespace copy_steps {

// The text after the last slash, and the text before it (empty without one).
std::string last_component(const std::string& path);
std::string folder_part(const std::string& path);
// Each source expanded by the platform's globbing, paired with its destination;
// the matches of a source in the reverse of the order globbing gave them.
std::vector<file_pair> expand_glob(const std::vector<file_pair>& pairs);
// Calls one(source, destination) for the pair, its source substituted; a
// source folder gives each of its plain files (folder/entry, destination/entry).
void for_each_file(Case_ins::resolver& paths, const Var::store& vars, const file_pair& pair,
                   const std::function<void(const std::string&, const std::string&)>& one);
// The log line of a file written, naming a missing backup.
void log_copied(bool backup, const std::string& s, const std::string& target);

}  // namespace copy_steps

}  // namespace Tp
