#pragma once
// Putting the game back after a component: its backup folder <backup>/<n> holds
// the uninstall list UNINSTALL.<n> written by the backed-up writer (its line
// forms and their reader: foundation/uninstall_list.h), copies of the files the
// component replaced, and the records of tp_records.h. Restoring walks the list
// newest first: a path with a backup copy gets the copy back, a path whose copy
// name is free did not exist before the component and is deleted.
//
// Game files are what players lose when this goes wrong, so the restore errs
// towards leaving a file alone: a copy goes over its target through a
// temporary file renamed into place (the old file stays if the copy fails), a
// path is deleted only when its own line names it and says it had no copy, and
// a line whose copy cannot be told apart from another's (an old list naming
// two paths of one base name, or a base name equal to one of the folder's own
// records) leaves its file as it is, with a warning. An unterminated last line
// was cut short while being written and is skipped.
//
// A listed path names the file the writer wrote: the game's resolver
// (Load::game::paths, Case_ins::resolver::write_target), which the writer was
// made with, finds it for the restore as it did for the writer, in the spelling the disk holds and
// through symbolic links (a link stays a link; the file a component made
// through a dangling link is deleted, the link kept). A path whose file lies
// outside the game folder (a list edited by hand, a link made since) is left
// as it is with "WARNING: [%s] is outside the game folder: left as it is\n".
//
// Every step can be repeated after a stop. The restore goes on past a path it
// cannot put back and keeps the list and every copy until all paths are back
// and the strings saved; only then is the string record deleted and the list
// emptied, each on disk before the next step (neither needs room on a full
// disk), then the copies and the list deleted: an empty list restores
// nothing, so a stop never leaves a list whose copies are half gone. A file
// that already holds its copy's bytes is left as it is, so a repeated restore
// writes nothing twice.

#include <map>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "resources/tlk.h"
#include "tp2/install/tp_handlers.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_records.h"
#include "tp2/language/tp.h"

namespace Load {
struct game;
}

namespace Tp {

struct component_run;
struct install_session;

// Writes the game's overwritten strings to path when there are any, in front of
// those a record already at path holds (changes saved on the way belong to the
// same component), then forgets them. A failure prints "WARNING: Unable to
// write STRING_SET uninstall info to [%s]: %s\n", keeps them and is raised:
// a component whose string changes cannot be undone is not installed.
void record_strset_uninstall_info(Load::game& game, const std::string& path);

// The changes of the record at path, newest first (Failure when unreadable).
std::vector<strset_change> read_strset_record_file(Case_ins::resolver& paths,
                                                   const std::string& path);
// Puts the old entries back in order, so the oldest previous value stays;
// numbers outside the dialog table print "WARNING: Cannot uninstall STRING_SET
// #%d, out of range 0 -- %d\n" (log only). True when an entry changed.
bool undo_strset_changes(Load::game& game, const std::vector<strset_change>& changes);
// The same for the changes still held by the game (game.str_sets), which it
// then forgets.
bool undo_pending_strsets(Load::game& game);

// Puts back the entries of the record at path, in record order so the oldest
// previous value stays. A missing record, numbers outside the dialog table and
// an unreadable record are reported and skipped. True when an entry changed.
bool undo_strset_record(Load::game& game, const std::string& path);
// The same, then deletes the record.
void uninstall_strset(Load::game& game, const std::string& path);

// Saves the tables through saving (after moving the string changes of the
// component running, when given, into its UNSETSTR record); nothing when it
// saves none. The saves that replaced a table on disk are counted, so a
// rollback knows whether the tables on disk hold what it takes back.
// The count is the session's (installer_state::string_table_saves).
void save_string_tables(install_session& session, Load::game& game, const string_saving& saving,
                        const component_run* running);

// The actions of one included file: from the session's cache of the action
// files parsed in the run (installer_state::action_include_cache, shared with
// the action interpreter), or parsed (again, when reparse) and cached. A copy,
// since an included file may include itself again and replace the cache entry
// while its actions run. The internal-debugging option says which.
tp_actions included_actions(Case_ins::resolver& paths, install_session& session,
                            const std::string& name, bool reparse, const Util::flags& flags);

// How an uninstall goes, named at each call ({.quiet = true}); each function
// below reads the fields its comment names.
struct uninstall_options {
    // The commands the walk runs: AT_UNINSTALL ones when at_uninstall,
    // AT_INTERACTIVE_UNINSTALL ones when interactive.
    bool at_uninstall = true;
    bool interactive = false;
    // The restore's messages in the log only.
    bool quiet = false;
    // false for a list nothing else vouches for, which a stopped uninstall of
    // an older version may have left with copies gone: a path without a copy
    // is then left as it is rather than deleted.
    bool sure_of_copies = true;
    // The component being installed, when one of its actions uninstalls (null
    // otherwise): its writer keeps the files put back in the game folder, and
    // its string changes reach its record before the tables are saved.
    const component_run* running = nullptr;
};

// The uninstall-time walk over actions: AT_UNINSTALL commands run when
// options.at_uninstall, AT_INTERACTIVE_UNINSTALL ones when options.interactive,
// through the ACTION_IF branches the game selects (a failing condition or
// branch is skipped), INCLUDE and REINCLUDE files (parsed once, shared with the
// action interpreter), and MAKE_BIFF reloading the KEY. A command naming a TP2
// file queues it through the driver's handlers instead of starting a shell.
// Lists nested deeper than an install's actions may (max_action_depth: an
// included file that includes itself) end the walk with Failure("actions nested
// more than 1000 deep ...").
void handle_al(Load::game& game, const tp_actions& actions, const uninstall_options& options,
               const tp_handlers& handlers);
// The walk over the ALWAYS blocks of tp, then the actions of the component
// numbered n (none when tp has no such component).
void handle_at_uninstall(const tp_file& tp, int n, const uninstall_options& options,
                         Load::game& game, const tp_handlers& handlers);

// What restoring the files of a backup folder came to.
struct restore_outcome {
    bool had_list = false;
    int lines = 0;   // the list's lines
    int failed = 0;  // paths that could not be put back
    // One line for each of them, with the system's reason: "[override/x.itm]
    // cannot be put back: Operation not permitted".
    std::vector<std::string> not_back;
};
// Restores the files of the backup folder folder (the component's <backup>/<n>)
// listed in UNINSTALL.<n>, newest first, printing "Will uninstall %3d files for
// [%s] component %d.\n" (with tp2_name) first (in the log only when
// options.quiet). Goes on past a path it cannot put back; the list and the
// copies stay. Reads options.quiet, options.sure_of_copies and
// options.running. paths is the game's resolver, the one the writer of the
// folder found its files with.
restore_outcome restore_files(Case_ins::resolver& paths, const std::string& folder,
                              const std::string& tp2_name, int n,
                              const uninstall_options& options = {});
// After a complete restore: empties the list (on disk before the copies go),
// deletes every file of the folder but its records, then the list. False
// when the list could not be emptied or deleted. A folder without a list is
// left as it is: nothing says what its files are.
bool remove_backups(Case_ins::resolver& paths, const std::string& folder, int n);

// restore_files, then, when every path is back, remove_backups. Returns the
// number of lines. A missing list, or paths that could not be put back, fail
// (the list and the copies then stay).
int restore_backup_folder(Case_ins::resolver& paths, const std::string& folder,
                          const std::string& tp2_name, int n);

// When the string tables must be written after strings are put back.
enum class strings_save {
    never,         // the tables on disk never held the changes
    when_changed,  // only when the record changed an entry
    always,        // the tables on disk hold changes taken back in memory
};

// The work shared by an uninstall, a rollback and a recovery: the files of
// component n (backup folder backup) back from its list, then its strings from
// its UNSETSTR record (saved as save_when says), then its backups deleted (see
// remove_backups), the record first. The journal is not written: work (when
// given) stays in its files phase, which a repeated put_back finishes. False
// when a path could not be put back, the strings not saved or the backups not
// deleted: what is left then stays for another try, and what could not be
// done is added to the session's journal (journal::stuck). A work in its cleanup phase (left by
// earlier versions) only deletes what is left. The restore reads options as
// restore_files does.
bool put_back(Load::game& game, const std::string& backup, const std::string& tp2_name, int n,
              const pending_work* work, const tp_handlers& handlers, strings_save save_when,
              const uninstall_options& options);

// Whether undoing component n's UNSETSTR record would change the tables the
// run does not write: such an uninstall must not start.
bool strings_would_be_lost(const Load::game& game, const std::string& backup, int n,
                           const string_saving& saving);

// The uninstall of component n of tp: files, strings, AT_UNINSTALL commands,
// with the messages "Will uninstall ..." and "Uninstalled ...". True when the
// component's files and strings are all back. A failure prints "Error
// Uninstalling [%s] component %d:\n%s\n" and is not raised; it returns false
// when something could not be put back (then the backups stay). The walk
// reads options' commands, the restore the rest (quiet also without a list).
bool uninstall_tp2_component(Load::game& game, const tp_file& tp, const std::string& tp2_name,
                             int n, const uninstall_options& options, const tp_handlers& handlers,
                             const pending_work* work = nullptr,
                             strings_save save_when = strings_save::when_changed);

// The TP2 file to parse for a log entry: for each candidate in order, the path
// when it exists, else its base name in the current folder when that exists;
// Failure("TP2 not found!") when none does.
std::string find_best_file(Case_ins::resolver& paths, const std::vector<std::string>& candidates);

// The uninstall chain for component n of the TP2 file tp2: every component
// installed after it is uninstalled first, newest first, and marked temporarily
// uninstalled (the installer reinstalls those); the target is then uninstalled
// and marked permanently uninstalled in the session's log. The TP2 file of each
// is found by find_best_file and parsed first. False when it was not installed
// or something on the way could not be uninstalled; the entries from that one
// down are then left as they were. Each component's uninstall is journaled and
// the log saved after it, so a stop leaves the chain where it was; one whose
// strings would be put back into tables the run does not write stops the chain
// before anything changes. A component whose files could not all be put back
// stops the run's installing (journal::blocked). Only the target runs its
// AT_INTERACTIVE_UNINSTALL commands, when options.interactive.
bool uninstall(Load::game& game, const std::string& tp2, int n, const uninstall_options& options,
               const tp_handlers& handlers);

// Finishes the removal of a component already temporarily uninstalled: sets
// TP2_AUTHOR, LANGUAGE and TP2_FILE_NAME, runs its AT_INTERACTIVE_UNINSTALL
// commands only and marks the oldest such entry permanently uninstalled. A
// failure reaches the caller.
void temp_to_perm_uninstalled(const std::string& tp2, int n, Load::game& game,
                              const tp_handlers& handlers);

}  // namespace Tp
