// Putting a component's files and strings back from its backup folder: the
// uninstall list read, each path restored or deleted, the string record, and
// the backups removed once all is back.
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <variant>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stop.h"
#include "foundation/uninstall_list.h"
#include "foundation/util.h"
#include "foundation/write_path.h"
#include "resources/load.h"
#include "tp2/install/component_run.h"
#include "tp2/install/install_session.h"
#include "tp2/install/tp_records.h"
#include "tp2/install/tp_uninstall.h"

namespace Tp {

namespace {

// The system's reason of a failure, without the file name a Sys_error puts
// first ("Operation not permitted"); the printable form of any other.
std::string reason_of(const Util::Error& e) {
    if (e.kind() == "Sys_error" && e.values().size() == 1) {
        if (const auto* text = std::get_if<std::string>(&e.values()[0])) {
            const auto colon = text->rfind(": ");
            return colon == std::string::npos ? *text : text->substr(colon + 2);
        }
    }
    return e.printable();
}

// Deletes file (path names it in messages; on disk before it returns when
// durable), reporting a failure and going on. False when a file is still
// there (why, when given, then says why); one already gone is reported but
// gone is what was wanted.
bool unlink_noisy(Case_ins::resolver& paths, const std::string& path, const std::string& file,
                  bool durable = false, std::string* why = nullptr) {
    try {
        Util::remove_file(paths, file, durable);
        return true;
    } catch (const Util::Error& e) {
        Util::log_and_print("Unable to Unlink [%s]: %s", path.c_str(), e.printable().c_str());
        if (why != nullptr) {
            *why = reason_of(e);
        }
        return Util::file_size(paths, file) < 0 && !Util::is_directory(paths, file);
    }
}

bool unlink_noisy(Case_ins::resolver& paths, const std::string& path, bool durable = false) {
    return unlink_noisy(paths, path, path, durable);
}

// Says what could not be put back or done, for the message that ends the run.
void note_stuck(const tp_handlers& handlers, const std::string& what) {
    handlers.session().journal.stuck.push_back(what);
}

// Deletes what only the program reads (a copy, a record, the list): a failure
// leaves a file that nothing refers to any more.
void unlink_quietly(Case_ins::resolver& paths, const std::string& path) {
    if (Util::file_size(paths, path) < 0) {
        return;
    }
    try {
        Util::remove_file(paths, path);
    } catch (const Util::Error& e) {
        Util::log_only("Unable to Unlink [%s]: %s\n", path.c_str(), e.printable().c_str());
    }
}

// Whether two files hold the same bytes, read a block at a time; each is
// opened in the spelling the disk holds.
bool same_contents(Case_ins::resolver& paths, const std::string& a, const std::string& b) {
    if (Util::file_size(paths, a) != Util::file_size(paths, b) || Util::file_size(paths, a) < 0) {
        return false;
    }
    Case_ins::file_ptr fa = Case_ins::perv_open_in_bin(paths.resolve(a));
    Case_ins::file_ptr fb = Case_ins::perv_open_in_bin(paths.resolve(b));
    char ba[Util::copy_buffer_size];
    char bb[Util::copy_buffer_size];
    for (;;) {
        std::size_t na = std::fread(ba, 1, sizeof ba, fa.get());
        std::size_t nb = std::fread(bb, 1, sizeof bb, fb.get());
        if (na != nb || std::memcmp(ba, bb, na) != 0) {
            return false;
        }
        if (na < sizeof ba) {
            return std::ferror(fa.get()) == 0 && std::ferror(fb.get()) == 0;
        }
    }
}

// The folder of path with its trailing slash ("" for the current folder).
std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A copy name that can only be a file of the folder itself.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

void record_strset_uninstall_info(Load::game& game, const std::string& path) {
    if (game.str_sets.empty()) {
        return;
    }
    try {
        std::string bytes = strset_record_bytes(game);
        if (Util::file_exists(*game.paths, path)) {
            // Newest first: this component's earlier changes go after these.
            std::vector<strset_change> older = read_strset_record_file(*game.paths, path);
            Load::game both;
            both.str_sets = game.str_sets;
            for (const strset_change& c : older) {
                both.str_sets.push_back(Load::str_set{c.strref, c.dialog, c.dialogf});
            }
            bytes = strset_record_bytes(both);
        }
        Util::write_file_atomically(*game.paths, game.paths->resolve(path), bytes, false, true);
        game.str_sets.clear();
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
        throw;
    }
}

std::vector<strset_change> read_strset_record_file(Case_ins::resolver& paths,
                                                   const std::string& path) {
    return read_strset_record(Util::read_whole_file(paths, path));
}

bool undo_strset_changes(Load::game& game, const std::vector<strset_change>& changes) {
    bool changed = false;
    for (const auto& c : changes) {
        if (c.strref >= 0 && static_cast<std::size_t>(c.strref) < game.dialog.size()) {
            const auto i = static_cast<std::size_t>(c.strref);
            if (!(game.dialog[i] == c.dialog)) {
                game.dialog[i] = c.dialog;
                changed = true;
            }
            game.dialog_mod = true;
            if (game.dialogf) {
                if (i < game.dialogf->size() && !((*game.dialogf)[i] == c.dialogf)) {
                    (*game.dialogf)[i] = c.dialogf;
                    changed = true;
                }
                game.dialogf_mod = true;
            }
        } else {
            Util::log_only("WARNING: Cannot uninstall STRING_SET #%d, out of range 0 -- %d\n",
                           c.strref, static_cast<int>(game.dialog.size()));
        }
    }
    return changed;
}

bool undo_pending_strsets(Load::game& game) {
    std::vector<strset_change> changes;
    for (const Load::str_set& s : game.str_sets) {
        changes.push_back({s.strref, s.old_dialog, s.old_dialogf ? *s.old_dialogf : s.old_dialog});
    }
    game.str_sets.clear();
    return undo_strset_changes(game, changes);
}

bool undo_strset_record(Load::game& game, const std::string& path) {
    if (!Util::file_exists(*game.paths, path)) {
        Util::log_only("[%s] SET_STRING uninstall info not found\n", path.c_str());
        return false;
    }
    try {
        // Read whole before anything changes, so a damaged record changes nothing.
        return undo_strset_changes(game, read_strset_record_file(*game.paths, path));
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to uninstall STRING_SET references from [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
    }
    return false;
}

void uninstall_strset(Load::game& game, const std::string& path) {
    const bool there = Util::file_exists(*game.paths, path);
    undo_strset_record(game, path);
    if (there) {
        unlink_noisy(*game.paths, path);
    }
}

void save_string_tables(install_session& session, Load::game& game, const string_saving& saving,
                        const component_run* running) {
    if (!saving.saves()) {
        return;
    }
    // The tables on disk will hold the running component's changes: its
    // record must hold how to undo them first.
    if (running != nullptr && !running->strset_record.empty()) {
        record_strset_uninstall_info(game, running->strset_record);
    }
    // Counted when a table on disk was replaced, also by a save that then
    // fails half-way (one table written, not the other); a save that fails
    // before writing anything leaves the tables as they were.
    bool written = false;
    try {
        saving.save(game, written);
    } catch (...) {
        if (written) {
            ++session.installer.string_table_saves;
        }
        throw;
    }
    if (written) {
        ++session.installer.string_table_saves;
    }
}

namespace {

// The component's uninstall list, parsed whole before anything is put back;
// out notes whether there is one and how many lines it has.
Util::uninstall_list read_list(Case_ins::resolver& paths, const std::string& list_path,
                               restore_outcome& out) {
    std::string text;
    if (Util::file_size(paths, list_path) >= 0) {
        text = Util::read_whole_file(paths, list_path);
        out.had_list = true;
    }
    Util::uninstall_list list = Util::parse_uninstall_list(text);
    out.lines = static_cast<int>(list.lines.size());
    return list;
}

// One restore's walk over the lines of its list, newest first.
struct restore_pass {
    Case_ins::resolver& paths;
    const std::string& folder;
    int n;
    const uninstall_options& options;
    restore_outcome& out;
    const bool quiet = options.quiet;
    // Copy names already given back in this restore, upper-cased: an old list
    // naming two paths of one base name shares one copy, and the second path
    // must not be taken for a new file and deleted.
    std::set<std::string> used{};
    // The folders of the files put back or deleted: on disk together at the
    // end, before anything may rely on them.
    std::set<std::string> changed{};

    void say(const char* fmt, const std::string& a) const {
        if (quiet) {
            Util::log_only(fmt, a.c_str());
        } else {
            Util::log_or_print(fmt, a.c_str());
        }
    }

    // Whether the line names a copy this restore may give back.
    bool copy_known(const Util::uninstall_line& line, const std::string& key) const {
        bool unknown = !plain_name(line.copy) || used.count(key) != 0 ||
                       (!line.explicit_copy && Util::is_record_name(line.copy, n));
        if (unknown) {
            Util::log_and_print("WARNING: no backup copy known for [%s]: left as it is\n",
                                line.path.c_str());
            return false;
        }
        return true;
    }

    // The file the line's path names, when it may be changed.
    bool find_target(const Util::uninstall_line& line, std::string& target) {
        // The file the component wrote there, found as the writer found it:
        // in the spelling the disk holds, through the links.
        try {
            target = paths.write_target(line.path);
        } catch (const Util::Error& e) {
            Util::log_and_print("ERROR: cannot put back [%s]: %s\n", line.path.c_str(),
                                e.printable().c_str());
            ++out.failed;
            return false;
        }
        // An edited list, or a link made since: nothing outside the game is
        // deleted or replaced.
        if (!paths.inside_game(target)) {
            Util::log_and_print("WARNING: [%s] is outside the game folder: left as it is\n",
                                line.path.c_str());
            return false;
        }
        return true;
    }

    // The backed-up copy becomes the file again, unless the file holds its bytes.
    void restore_copy(const Util::uninstall_line& line, const std::string& key,
                      const std::string& copy, const std::string& target) {
        say("  Restoring backed-up [%s]\n", copy);
        used.insert(key);
        try {
            if (!same_contents(paths, copy, target)) {
                // Replaces the file whole, so a failure leaves the game
                // file; where it can, the copy itself becomes the file
                // again, which needs no room on a full disk. Nothing
                // ever writes into the copy.
                changed.insert(folder_of(target));
                Util::put_back_copy(paths, writer_of(options.running), copy, line.path);
            }
        } catch (const Util::Error& e) {
            Util::log_and_print("ERROR: cannot put back [%s]: %s\n", line.path.c_str(),
                                e.printable().c_str());
            ++out.failed;
            out.not_back.push_back(Util::sprintf("[%s] cannot be put back: %s", line.path.c_str(),
                                                 reason_of(e).c_str()));
        }
    }

    // A file the component made, with no copy to give back, goes.
    void delete_made(const Util::uninstall_line& line, const std::string& target) {
        say("  Deleting [%s] (to restore original game condition)\n", line.path);
        // Through a link, the file the component made goes and the link
        // stays, as it was before.
        changed.insert(folder_of(target));
        std::string why;
        if (!unlink_noisy(paths, line.path, target, false, &why)) {
            ++out.failed;
            out.not_back.push_back(
                Util::sprintf("[%s] cannot be deleted: %s", line.path.c_str(), why.c_str()));
        }
    }

    void restore_line(const Util::uninstall_line& line) {
        std::string key = Util::uppercase(line.copy);
        if (!copy_known(line, key)) {
            return;
        }
        std::string target;
        if (!find_target(line, target)) {
            return;
        }
        std::string copy = folder + "/" + line.copy;
        Util::remove_stale_temps(paths, folder_of(target));
        if (Util::file_exists(paths, copy)) {
            restore_copy(line, key, copy, target);
        } else if (!options.sure_of_copies) {
            if (Util::file_size(paths, line.path) >= 0) {
                Util::log_and_print("WARNING: no backup copy of [%s]: left as it is\n",
                                    line.path.c_str());
            }
        } else {
            delete_made(line, target);
        }
    }

    // What was put back is on disk before the copies may go: one wait per
    // file system rather than one per file.
    void sync_changed() const {
        Util::sync_folders(std::vector<std::string>(changed.begin(), changed.end()));
    }
};

}  // namespace

restore_outcome restore_files(Case_ins::resolver& paths, const std::string& folder,
                              const std::string& tp2_name, int n,
                              const uninstall_options& options) {
    const bool quiet = options.quiet;
    restore_outcome out;
    std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
    const Util::uninstall_list list = read_list(paths, list_path, out);
    if (quiet) {
        Util::log_only("Will uninstall %3d files for [%s] component %d.\n", out.lines,
                       tp2_name.c_str(), n);
    } else {
        Util::log_and_print("Will uninstall %3d files for [%s] component %d.\n", out.lines,
                            tp2_name.c_str(), n);
    }
    if (!out.had_list) {
        return out;
    }
    if (list.truncated) {
        Util::log_and_print("WARNING: [%s] ends in an unterminated line: skipped\n",
                            list_path.c_str());
    }
    Util::remove_stale_temps(paths, folder + "/");
    restore_pass pass{paths, folder, n, options, out};
    for (auto it = list.lines.rbegin(); it != list.lines.rend(); ++it) {
        pass.restore_line(*it);
    }
    pass.sync_changed();
    return out;
}

bool remove_backups(Case_ins::resolver& paths, const std::string& folder, int n) {
    const std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
    if (Util::file_size(paths, list_path) < 0) {
        return true;
    }
    // The list is emptied first, for good, which needs no room on a full
    // disk: an empty list restores nothing, so a stop from here on leaves
    // only copies nothing refers to, which the next run deletes. A list
    // naming copies that are gone would send a later restore deleting files
    // instead of putting them back.
    if (Util::file_size(paths, list_path) > 0) {
        try {
            Util::empty_file(paths, list_path, /*durable=*/true);
        } catch (const Util::Error& e) {
            Util::log_and_print("ERROR: cannot empty [%s]: %s\n", list_path.c_str(),
                                e.printable().c_str());
            return false;
        }
    }
    // The copies, and any copy made just before a stop whose line was never
    // written: with every listed path back, the folder keeps only the records
    // that outlive an uninstall.
    for (const std::string& name : Util::list_of_files_in_directory(paths, folder)) {
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || Util::is_directory(paths, path) ||
            Util::is_record_name(name, n)) {
            continue;
        }
        unlink_quietly(paths, path);
    }
    return unlink_noisy(paths, list_path);
}

int restore_backup_folder(Case_ins::resolver& paths, const std::string& folder,
                          const std::string& tp2_name, int n) {
    restore_outcome r = restore_files(paths, folder, tp2_name, n);
    if (!r.had_list) {
        std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
        errno = ENOENT;
        Util::raise_sys_error(list_path);
    }
    if (r.failed > 0) {
        Util::failwith("%d of %d files could not be put back", r.failed, r.lines);
    }
    if (!remove_backups(paths, folder, n)) {
        Util::failwith("the list [%s/UNINSTALL.%d] cannot be deleted", folder.c_str(), n);
    }
    return r.lines;
}

bool strings_would_be_lost(const Load::game& game, const std::string& backup, int n,
                           const string_saving& saving) {
    const std::string record = Util::record_path(backup, n, "UNSETSTR");
    if (!Util::file_exists(*game.paths, record)) {
        return false;
    }
    std::vector<strset_change> changes;
    try {
        changes = read_strset_record_file(*game.paths, record);
    } catch (const Util::Error&) {
        return false;  // reported and skipped when the strings are put back
    }
    for (const strset_change& c : changes) {
        if (c.strref < 0 || static_cast<std::size_t>(c.strref) >= game.dialog.size()) {
            continue;
        }
        const auto i = static_cast<std::size_t>(c.strref);
        if (!(game.dialog[i] == c.dialog) && !saving.dialog) {
            return true;
        }
        if (game.dialogf && i < game.dialogf->size() && !((*game.dialogf)[i] == c.dialogf) &&
            !saving.dialogf) {
            return true;
        }
    }
    return false;
}

bool put_back(Load::game& game, const std::string& backup, const std::string& tp2_name, int n,
              const pending_work* work, const tp_handlers& handlers, strings_save save_when,
              const uninstall_options& options) {
    Util::stop_hold hold;
    const std::string folder = Util::component_folder(backup, n);
    const std::string record = Util::record_path(backup, n, "UNSETSTR");
    // Work in its cleanup phase (written by earlier versions) has every file
    // and string back already: only the deleting is left.
    if (work == nullptr || work->at == pending_work::phase::files) {
        restore_outcome r = restore_files(*game.paths, folder, tp2_name, n, options);
        if (r.failed > 0) {
            Util::log_and_print(
                "ERROR: %d of %d files of [%s] component %d could not be put back; they and "
                "the backups stay for another try\n",
                r.failed, r.lines, tp2_name.c_str(), n);
            for (const std::string& line : r.not_back) {
                note_stuck(handlers, line);
            }
            return false;
        }
        const bool changed = undo_strset_record(game, record);
        const bool must_save = save_when == strings_save::always ||
                               (save_when == strings_save::when_changed && changed);
        if (must_save) {
            if (!handlers.strings.saves()) {
                Util::log_and_print(
                    "ERROR: the strings of [%s] component %d are put back, but this run does "
                    "not save dialog.tlk: add '--tlkout dialog.tlk' and run again\n",
                    tp2_name.c_str(), n);
                note_stuck(handlers, "the strings put back need '--tlkout dialog.tlk'");
                return false;
            }
            try {
                save_string_tables(handlers.session(), game, handlers.strings, options.running);
            } catch (const Util::Error& e) {
                Util::log_and_print("ERROR: cannot save the string tables: %s\n",
                                    e.printable().c_str());
                note_stuck(handlers, "the string tables cannot be saved: " + reason_of(e));
                return false;
            }
        }
    }
    // Everything is back, each restored file and the tables on disk. The
    // string record goes first, then the list is emptied, each for good
    // before the next step: a stop before repeats a restore that now changes
    // nothing, and after it the copies restore nothing. So the journal need
    // not be rewritten on the way (which a full disk may refuse), and its last
    // entry goes by deleting the file. A record left behind would be taken
    // for the next installation's.
    std::string why;
    if (Util::file_size(*game.paths, record) >= 0 &&
        !unlink_noisy(*game.paths, record, record, /*durable=*/true, &why)) {
        Util::log_and_print("ERROR: the backups of [%s] component %d cannot be deleted\n",
                            tp2_name.c_str(), n);
        note_stuck(handlers,
                   Util::sprintf("[%s] cannot be deleted: %s", record.c_str(), why.c_str()));
        return false;
    }
    if (!remove_backups(*game.paths, folder, n)) {
        Util::log_and_print("ERROR: the backups of [%s] component %d cannot be deleted\n",
                            tp2_name.c_str(), n);
        note_stuck(handlers,
                   Util::sprintf("the backups in [%s] cannot be deleted", folder.c_str()));
        return false;
    }
    return true;
}

}  // namespace Tp
