#include "tp2/install/tp_uninstall.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "foundation/arch.h"
#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/nesting.h"
#include "foundation/shell.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "foundation/write_path.h"
#include "resources/key.h"
#include "resources/load.h"
#include "tp2/install/action.h"
#include "tp2/install/run_state.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_options.h"
#include "tp2/language/tp_files.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
bool unlink_noisy(const std::string& path, const std::string& file, bool durable = false,
                  std::string* why = nullptr) {
    try {
        Util::remove_file(file, durable);
        return true;
    } catch (const Util::Error& e) {
        Util::log_and_print("Unable to Unlink [%s]: %s", path.c_str(), e.printable().c_str());
        if (why != nullptr) {
            *why = reason_of(e);
        }
        return Util::file_size(file) < 0 && !Util::is_directory(file);
    }
}

bool unlink_noisy(const std::string& path, bool durable = false) {
    return unlink_noisy(path, path, durable);
}

// Says what could not be put back or done, for the message that ends the run.
void note_stuck(const std::string& what) {
    the_journal().stuck.push_back(what);
}

// Deletes what only the program reads (a copy, a record, the list): a failure
// leaves a file that nothing refers to any more.
void unlink_quietly(const std::string& path) {
    if (Util::file_size(path) < 0) {
        return;
    }
    try {
        Util::remove_file(path);
    } catch (const Util::Error& e) {
        Util::log_only("Unable to Unlink [%s]: %s\n", path.c_str(), e.printable().c_str());
    }
}

// Whether two files hold the same bytes, read a block at a time; each is
// opened in the spelling the disk holds.
bool same_contents(const std::string& a, const std::string& b) {
    if (Util::file_size(a) != Util::file_size(b) || Util::file_size(a) < 0) {
        return false;
    }
    Case_ins::file_ptr fa = Case_ins::perv_open_in_bin(Case_ins::resolve(a));
    Case_ins::file_ptr fb = Case_ins::perv_open_in_bin(Case_ins::resolve(b));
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

bool is_record_name(const std::string& name, int n) {
    for (const char* record : {"UNINSTALL", "UNSETSTR", "ARGS", "READLN"}) {
        if (Util::equal_ci(name, Util::sprintf("%s.%d", record, n))) {
            return true;
        }
    }
    return false;
}

// A copy name that can only be a file of the folder itself.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

constexpr std::string_view strset_magic{"QUENKSTR\x01", 9};
// Three integers and two lengths: the least an entry takes.
constexpr std::size_t min_entry_bytes = 20;

void put_u32(std::string& out, std::uint32_t v) {
    out += Util::str_of_int32(static_cast<std::int32_t>(v));
}

void put_text(std::string& out, const std::string& text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

void put_entry(std::string& out, const Tlk::tlk_entry& e) {
    out += Util::str_of_int32(e.flags);
    out += Util::str_of_int32(e.volume);
    out += Util::str_of_int32(e.pitch);
    put_text(out, e.sound);
    put_text(out, e.text);
}

std::string get_text(Util::byte_reader& r) {
    std::uint32_t len = r.u32();
    return std::string(r.bytes(len));
}

Tlk::tlk_entry get_entry(Util::byte_reader& r) {
    Tlk::tlk_entry e;
    e.flags = r.i32();
    e.volume = r.i32();
    e.pitch = r.i32();
    e.sound = get_text(r);
    e.text = get_text(r);
    return e;
}

std::vector<strset_change> read_strset_record(const std::string& bytes) {
    Util::byte_reader r(bytes);
    if (r.bytes(strset_magic.size()) != strset_magic) {
        Util::failwith("not a STRING_SET uninstall record");
    }
    std::uint32_t count = r.u32();
    if (count > r.left() / (4 + 2 * min_entry_bytes)) {
        Util::failwith("STRING_SET uninstall record holds fewer than %u changes", count);
    }
    std::vector<strset_change> changes;
    changes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        strset_change c;
        c.strref = r.i32();
        c.dialog = get_entry(r);
        c.dialogf = get_entry(r);
        changes.push_back(std::move(c));
    }
    return changes;
}

}  // namespace

std::string strset_record_bytes(const Load::game& game) {
    std::string out(strset_magic);
    put_u32(out, static_cast<std::uint32_t>(game.str_sets.size()));
    for (const auto& s : game.str_sets) {
        out += Util::str_of_int32(s.strref);
        put_entry(out, s.old_dialog);
        put_entry(out, s.old_dialogf ? *s.old_dialogf : s.old_dialog);
    }
    return out;
}

void record_strset_uninstall_info(Load::game& game, const std::string& path) {
    if (game.str_sets.empty()) {
        return;
    }
    try {
        std::string bytes = strset_record_bytes(game);
        if (Util::file_exists(path)) {
            // Newest first: this component's earlier changes go after these.
            std::vector<strset_change> older = read_strset_record_file(path);
            Load::game both;
            both.str_sets = game.str_sets;
            for (const strset_change& c : older) {
                both.str_sets.push_back(Load::str_set{c.strref, c.dialog, c.dialogf});
            }
            bytes = strset_record_bytes(both);
        }
        Util::write_file_atomically(Case_ins::resolve(path), bytes, false, true);
        game.str_sets.clear();
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
        throw;
    }
}

std::vector<strset_change> read_strset_record_file(const std::string& path) {
    return read_strset_record(Util::read_whole_file(Case_ins::resolve(path)));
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
    if (!Util::file_exists(path)) {
        Util::log_only("[%s] SET_STRING uninstall info not found\n", path.c_str());
        return false;
    }
    try {
        // Read whole before anything changes, so a damaged record changes nothing.
        return undo_strset_changes(game, read_strset_record_file(path));
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to uninstall STRING_SET references from [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
    }
    return false;
}

void uninstall_strset(Load::game& game, const std::string& path) {
    const bool there = Util::file_exists(path);
    undo_strset_record(game, path);
    if (there) {
        unlink_noisy(path);
    }
}

std::string& strset_record_of_running() {
    return installer().running_strset_record;
}

void save_string_tables(Load::game& game, const string_saving& saving) {
    if (!saving.saves()) {
        return;
    }
    // The tables on disk will hold the running component's changes: its
    // record must hold how to undo them first.
    if (!strset_record_of_running().empty()) {
        record_strset_uninstall_info(game, strset_record_of_running());
    }
    // Counted when a table on disk was replaced, also by a save that then
    // fails half-way (one table written, not the other); a save that fails
    // before writing anything leaves the tables as they were.
    bool written = false;
    try {
        saving.save(game, written);
    } catch (...) {
        if (written) {
            ++installer().string_table_saves;
        }
        throw;
    }
    if (written) {
        ++installer().string_table_saves;
    }
}

long long string_table_saves() {
    return installer().string_table_saves;
}

uninstall_list parse_uninstall_list(const std::string& text) {
    uninstall_list list;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            // The writer ends every line; a line without its end was cut short
            // and may name a different file than the one written.
            list.truncated = true;
            break;
        }
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty()) {
            continue;
        }
        uninstall_line entry;
        auto tab = line.rfind('\t');
        if (tab == std::string::npos) {
            entry.path = line;
            entry.copy = base_name(line);
        } else {
            entry.path = line.substr(0, tab);
            entry.copy = line.substr(tab + 1);
            entry.explicit_copy = true;
        }
        list.lines.push_back(std::move(entry));
    }
    return list;
}

restore_outcome restore_files(const std::string& folder, const std::string& tp2_name, int n,
                              bool quiet, bool sure_of_copies) {
    restore_outcome out;
    std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
    std::string text;
    if (Util::file_size(list_path) >= 0) {
        text = Util::read_whole_file(Case_ins::resolve(list_path));
        out.had_list = true;
    }
    uninstall_list list = parse_uninstall_list(text);
    out.lines = static_cast<int>(list.lines.size());
    auto say = [quiet](const char* fmt, const std::string& a) {
        if (quiet) {
            Util::log_only(fmt, a.c_str());
        } else {
            Util::log_or_print(fmt, a.c_str());
        }
    };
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
    Util::remove_stale_temps(folder + "/");
    // Copy names already given back in this restore, upper-cased: an old list
    // naming two paths of one base name shares one copy, and the second path
    // must not be taken for a new file and deleted.
    std::set<std::string> used;
    // The folders of the files put back or deleted: on disk together at the
    // end, before anything may rely on them.
    std::set<std::string> changed;
    for (auto it = list.lines.rbegin(); it != list.lines.rend(); ++it) {
        const uninstall_line& line = *it;
        std::string key = Util::uppercase(line.copy);
        bool unknown = !plain_name(line.copy) || used.count(key) != 0 ||
                       (!line.explicit_copy && is_record_name(line.copy, n));
        if (unknown) {
            Util::log_and_print("WARNING: no backup copy known for [%s]: left as it is\n",
                                line.path.c_str());
            continue;
        }
        // The file the component wrote there, found as the writer found it:
        // in the spelling the disk holds, through the links.
        std::string target;
        try {
            target = Util::write_target(line.path);
        } catch (const Util::Error& e) {
            Util::log_and_print("ERROR: cannot put back [%s]: %s\n", line.path.c_str(),
                                e.printable().c_str());
            ++out.failed;
            continue;
        }
        // An edited list, or a link made since: nothing outside the game is
        // deleted or replaced.
        if (!Util::inside_game(target)) {
            Util::log_and_print("WARNING: [%s] is outside the game folder: left as it is\n",
                                line.path.c_str());
            continue;
        }
        std::string copy = folder + "/" + line.copy;
        Util::remove_stale_temps(folder_of(target));
        if (Util::file_exists(copy)) {
            say("  Restoring backed-up [%s]\n", copy);
            used.insert(key);
            try {
                if (!same_contents(copy, target)) {
                    // Replaces the file whole, so a failure leaves the game
                    // file; where it can, the copy itself becomes the file
                    // again, which needs no room on a full disk. Nothing
                    // ever writes into the copy.
                    changed.insert(folder_of(target));
                    Util::put_back_copy(copy, line.path);
                }
            } catch (const Util::Error& e) {
                Util::log_and_print("ERROR: cannot put back [%s]: %s\n", line.path.c_str(),
                                    e.printable().c_str());
                ++out.failed;
                out.not_back.push_back(Util::sprintf("[%s] cannot be put back: %s",
                                                     line.path.c_str(), reason_of(e).c_str()));
            }
        } else if (!sure_of_copies) {
            if (Util::file_size(line.path) >= 0) {
                Util::log_and_print("WARNING: no backup copy of [%s]: left as it is\n",
                                    line.path.c_str());
            }
        } else {
            say("  Deleting [%s] (to restore original game condition)\n", line.path);
            // Through a link, the file the component made goes and the link
            // stays, as it was before.
            changed.insert(folder_of(target));
            std::string why;
            if (!unlink_noisy(line.path, target, false, &why)) {
                ++out.failed;
                out.not_back.push_back(
                    Util::sprintf("[%s] cannot be deleted: %s", line.path.c_str(), why.c_str()));
            }
        }
    }
    // What was put back is on disk before the copies may go: one wait per
    // file system rather than one per file.
    Util::sync_folders(std::vector<std::string>(changed.begin(), changed.end()));
    return out;
}

bool remove_backups(const std::string& folder, int n) {
    const std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
    if (Util::file_size(list_path) < 0) {
        return true;
    }
    // The list is emptied first, for good, which needs no room on a full
    // disk: an empty list restores nothing, so a stop from here on leaves
    // only copies nothing refers to, which the next run deletes. A list
    // naming copies that are gone would send a later restore deleting files
    // instead of putting them back.
    if (Util::file_size(list_path) > 0) {
        try {
            Util::empty_file(list_path, /*durable=*/true);
        } catch (const Util::Error& e) {
            Util::log_and_print("ERROR: cannot empty [%s]: %s\n", list_path.c_str(),
                                e.printable().c_str());
            return false;
        }
    }
    // The copies, and any copy made just before a stop whose line was never
    // written: with every listed path back, the folder keeps only the records
    // that outlive an uninstall.
    for (const std::string& name : Util::list_of_files_in_directory(folder)) {
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || Util::is_directory(path) || is_record_name(name, n)) {
            continue;
        }
        unlink_quietly(path);
    }
    return unlink_noisy(list_path);
}

int restore_backup_folder(const std::string& folder, const std::string& tp2_name, int n) {
    restore_outcome r = restore_files(folder, tp2_name, n);
    if (!r.had_list) {
        std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
        errno = ENOENT;
        Util::raise_sys_error(list_path);
    }
    if (r.failed > 0) {
        Util::failwith("%d of %d files could not be put back", r.failed, r.lines);
    }
    if (!remove_backups(folder, n)) {
        Util::failwith("the list [%s/UNINSTALL.%d] cannot be deleted", folder.c_str(), n);
    }
    return r.lines;
}

bool strings_would_be_lost(const Load::game& game, const std::string& backup, int n,
                           const string_saving& saving) {
    const std::string record = Util::record_path(backup, n, "UNSETSTR");
    if (!Util::file_exists(record)) {
        return false;
    }
    std::vector<strset_change> changes;
    try {
        changes = read_strset_record_file(record);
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
              bool quiet, bool sure_of_copies) {
    Util::stop_hold hold;
    const std::string folder = Util::component_folder(backup, n);
    const std::string record = Util::record_path(backup, n, "UNSETSTR");
    // Work in its cleanup phase (written by earlier versions) has every file
    // and string back already: only the deleting is left.
    if (work == nullptr || work->at == pending_work::phase::files) {
        restore_outcome r = restore_files(folder, tp2_name, n, quiet, sure_of_copies);
        if (r.failed > 0) {
            Util::log_and_print(
                "ERROR: %d of %d files of [%s] component %d could not be put back; they and "
                "the backups stay for another try\n",
                r.failed, r.lines, tp2_name.c_str(), n);
            for (const std::string& line : r.not_back) {
                note_stuck(line);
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
                note_stuck("the strings put back need '--tlkout dialog.tlk'");
                return false;
            }
            try {
                save_string_tables(game, handlers.strings);
            } catch (const Util::Error& e) {
                Util::log_and_print("ERROR: cannot save the string tables: %s\n",
                                    e.printable().c_str());
                note_stuck("the string tables cannot be saved: " + reason_of(e));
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
    if (Util::file_size(record) >= 0 && !unlink_noisy(record, record, /*durable=*/true, &why)) {
        Util::log_and_print("ERROR: the backups of [%s] component %d cannot be deleted\n",
                            tp2_name.c_str(), n);
        note_stuck(Util::sprintf("[%s] cannot be deleted: %s", record.c_str(), why.c_str()));
        return false;
    }
    if (!remove_backups(folder, n)) {
        Util::log_and_print("ERROR: the backups of [%s] component %d cannot be deleted\n",
                            tp2_name.c_str(), n);
        note_stuck(Util::sprintf("the backups in [%s] cannot be deleted", folder.c_str()));
        return false;
    }
    return true;
}

bool uninstall_tp2_component(Load::game& game, const tp_file& tp, const std::string& tp2_name,
                             int n, bool interactive, const tp_handlers& handlers,
                             const pending_work* work, strings_save save_when,
                             bool sure_of_copies) {
    Stats::timer timer("tp2 uninstall");
    const std::string list_path = Util::record_path(tp.backup_dir, n, "UNINSTALL");
    if (Util::file_size(list_path) < 0) {
        // Nothing to restore (a stopped run may have finished that part): the
        // strings are still put back, the commands are not run.
        const bool done = put_back(game, tp.backup_dir, tp2_name, n, work, handlers, save_when,
                                   true, sure_of_copies);
        errno = ENOENT;
        try {
            Util::raise_sys_error(list_path);
        } catch (const Util::Error& e) {
            Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                                e.printable().c_str());
        }
        return done;
    }
    int count = 0;
    try {
        count = static_cast<int>(
            parse_uninstall_list(Util::read_whole_file(Case_ins::resolve(list_path))).lines.size());
        if (!put_back(game, tp.backup_dir, tp2_name, n, work, handlers, save_when, false,
                      sure_of_copies)) {
            Util::failwith("the component could not be uninstalled completely (see above)");
        }
    } catch (const Util::Error& e) {
        Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                            e.printable().c_str());
        return false;
    }
    try {
        handle_at_uninstall(tp, n, true, interactive, game, handlers);
        Util::log_and_print("Uninstalled    %3d files for [%s] component %d.\n", count,
                            tp2_name.c_str(), n);
    } catch (const Util::Error& e) {
        // The files and strings are back: only the commands went wrong.
        Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                            e.printable().c_str());
    }
    return true;
}

std::string find_best_file(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates) {
        if (Util::file_exists(c)) {
            return c;
        }
        std::string base = base_name(Util::slashes(c));
        if (Util::file_exists(base)) {
            return base;
        }
    }
    Util::failwith("TP2 not found!");
}

namespace {

// The log's and the journal's view after one component's uninstall: the log
// first, so that once the journal entry goes the log says what the game holds.
void note_uninstalled(Load::game& game, const pending_work& work) {
    checkpoint_log(game);
    the_journal().end_when_done(work);
}

// One component's uninstall inside the chain, journaled as work. False when its
// files could not all be put back: the run stops installing.
bool uninstall_journaled(Load::game& game, const tp_file& tree, const log_entry& e,
                         const pending_work& work, bool interactive, const tp_handlers& handlers) {
    // Without its folder there is nothing to put back, and nothing in flux:
    // only the log changes. A journal entry would make the next run after a
    // stop wait for a folder that never comes back.
    if (!Util::is_directory(Util::component_folder(work.backup, work.component))) {
        return uninstall_tp2_component(game, tree, e.tp2, static_cast<int>(e.component),
                                       interactive, handlers);
    }
    try {
        the_journal().begin(work);
    } catch (const Util::Error& err) {
        // Nothing has changed: the uninstall does not start.
        Util::log_and_print("ERROR: cannot write [%s]: %s\n", journal_file_name,
                            err.printable().c_str());
        return false;
    }
    the_journal().stuck.clear();
    if (!uninstall_tp2_component(game, tree, e.tp2, static_cast<int>(e.component), interactive,
                                 handlers, &work)) {
        the_journal().blocked = true;
        Util::log_and_print(
            "ERROR: [%s] component %lld could not be uninstalled completely:\n%sNothing more is "
            "installed or uninstalled in this run. Mend what is named above (free some space, or "
            "make the file writable) and run again: the next run finishes the uninstall first.\n",
            e.tp2.c_str(), e.component, the_journal().stuck_text().c_str());
        return false;
    }
    return true;
}

// A component the chain uninstalls: its log entry and its parsed TP2 file, or
// the failure of finding or parsing it.
struct chain_member {
    std::size_t index;
    std::optional<tp_file> tree;
    std::exception_ptr error;

    const tp_file& get() const {
        if (error) {
            std::rethrow_exception(error);
        }
        return *tree;
    }
};

// The components the chain for (tp2, n) uninstalls, newest first, parsed
// before anything changes; the list ends at the target or at the first that
// cannot be parsed.
std::vector<chain_member> chain_of(const std::string& tp2, int n) {
    std::vector<chain_member> chain;
    const auto& log = installed_log();
    for (std::size_t k = log.size(); k-- > 0;) {
        const log_entry& e = log[k];
        const bool target = log_match(e.tp2, tp2) && e.component == n;
        if (e.status != mod_status::Installed) {
            if (target) {
                break;
            }
            continue;
        }
        chain_member m{k, std::nullopt, nullptr};
        try {
            m.tree = handle_tp2_filename(target ? find_best_file({e.tp2, tp2})
                                                : find_best_file({e.tp2}));
        } catch (const Util::Error&) {
            m.error = std::current_exception();
        }
        const bool failed = m.error != nullptr;
        chain.push_back(std::move(m));
        if (target || failed) {
            break;
        }
    }
    return chain;
}

}  // namespace

bool uninstall(Load::game& game, const std::string& tp2, int n, bool interactive,
               const tp_handlers& handlers) {
    Util::log_or_print("uninstall: %s %d\n", tp2.c_str(), n);
    if (!already_installed(tp2, n)) {
        Util::log_and_print(
            "Internal Error: trying to uninstall non-installed mod component [%s] %d\n",
            tp2.c_str(), n);
        return false;
    }
    if (the_journal().blocked) {
        Util::log_and_print(
            "ERROR: [%s] component %d is not uninstalled: files of this run could not be put "
            "back (see above)\n",
            tp2.c_str(), n);
        return false;
    }
    if (temporarily_uninstalled(tp2, n)) {
        Util::log_or_print("uninstall: %s %d already temporarily uninstalled\n", tp2.c_str(), n);
        temp_to_perm_uninstalled(tp2, n, game, handlers);
        checkpoint_log(game);
        return true;
    }
    const std::vector<chain_member> chain = chain_of(tp2, n);
    auto& log = installed_log();
    for (const chain_member& m : chain) {
        const log_entry& e = log[m.index];
        if (m.tree && strings_would_be_lost(game, m.tree->backup_dir, static_cast<int>(e.component),
                                            handlers.strings)) {
            Util::log_and_print(
                "ERROR: uninstalling [%s] component %lld would put back strings of dialog.tlk "
                "that this run does not save: nothing is uninstalled. Add '--tlkout "
                "dialog.tlk' (and '--ftlkout dialogf.tlk' for a game that has one) and run "
                "again.\n",
                e.tp2.c_str(), e.component);
            return false;
        }
    }
    // Statuses change in place, each only once its component's files are back,
    // so a failure half-way leaves the log telling what is installed.
    bool success = true;
    std::size_t next = 0;
    for (std::size_t k = log.size(); k-- > 0;) {
        log_entry& e = log[k];
        const bool target = log_match(e.tp2, tp2) && e.component == n;
        if (target && e.status == mod_status::Temporarily_Uninstalled) {
            e.status = mod_status::Permanently_Uninstalled;
            checkpoint_log(game);
            break;
        }
        if (target && e.status == mod_status::Permanently_Uninstalled) {
            Util::log_and_print("Internal Error: mod component [%s] %d already uninstalled\n",
                                tp2.c_str(), n);
            break;
        }
        if (e.status != mod_status::Installed) {
            continue;
        }
        if (!target) {
            Util::log_or_print("We must temporarily uninstall [%s] component %d\n", e.tp2.c_str(),
                               static_cast<int>(e.component));
        }
        const chain_member& m = chain[next++];
        try {
            const tp_file& tree = m.get();
            const pending_work work{
                pending_work::kind::uninstalling, e.tp2, tree.backup_dir, e.component,
                pending_work::phase::files,       target};
            if (!uninstall_journaled(game, tree, e, work, target && interactive, handlers)) {
                return false;
            }
            e.status =
                target ? mod_status::Permanently_Uninstalled : mod_status::Temporarily_Uninstalled;
            note_uninstalled(game, work);
        } catch (const Util::Error& err) {
            if (target) {
                Util::log_and_print(
                    "ERROR: This Mod is too old (or too new) to uninstall that component for "
                    "you.\nUpgrade to the newest versions of this mod and that one and try "
                    "again.\n");
            } else {
                Util::log_and_print(
                    "ERROR: This Mod is too old (or too new) to uninstall that component for "
                    "you.\nUpgrade to the newest versions of this mod and that one and try "
                    "again.\n[%s]\n",
                    err.printable().c_str());
            }
            success = false;
        }
        if (target || !success) {
            break;
        }
    }
    return success;
}

void temp_to_perm_uninstalled(const std::string& tp2, int n, Load::game& game,
                              const tp_handlers& handlers) {
    for (log_entry& e : installed_log()) {
        if (!log_match(e.tp2, tp2) || e.component != n ||
            e.status != mod_status::Temporarily_Uninstalled) {
            continue;
        }
        tp_file tree = handle_tp2_filename(e.tp2);
        Var::set_string("TP2_AUTHOR", tree.author);
        std::string language;
        if (e.language >= 0 && static_cast<std::size_t>(e.language) < tree.languages.size()) {
            language = tree.languages[static_cast<std::size_t>(e.language)].lang_dir;
        }
        Var::set_string("LANGUAGE", language);
        Var::set_string("TP2_FILE_NAME", tree.tp_filename);
        std::string named = e.name ? "~" + *e.name + "~" : "";
        Util::log_only("Running AT_INTERACTIVE_EXITs in ~%s~ %d %d %s\n",
                       Util::uppercase(e.tp2).c_str(), static_cast<int>(e.language), n,
                       named.c_str());
        handle_at_uninstall(tree, n, false, true, game, handlers);
        e.status = mod_status::Permanently_Uninstalled;
        return;
    }
}

std::map<std::string, tp_actions>& action_include_cache() {
    return installer().action_include_cache;
}
void reset_action_include_cache() {
    action_include_cache().clear();
}
tp_actions included_actions(const std::string& name, bool reparse) {
    return cached_include(action_include_cache(), name, reparse, handle_tph_filename);
}

namespace {

void run_command(const std::string& command, const tp_handlers& handlers) {
    std::string text = Var::get_string(command);
    if (Util::uppercase(Util::split(text).second) == "TP2") {
        if (!handlers.enqueue_tp2) {
            Util::failwith("cannot handle recursive\nTP2 invocation at this time");
        }
        handlers.enqueue_tp2(text);
        return;
    }
    std::string shell = Arch::handle_view_command(text, install_opts().skip_at_view);
    if (!shell.empty()) {
        Util::run_shell(shell);
    }
}

// One walk over uninstall-time actions, a visitor over the action nodes: each
// node states whether the walk passes it over or takes a step for it (its
// at_uninstall), and the steps are the overloads of step. It nests no deeper
// than an install's actions may: the walk does not run what ends a recursion
// (a variable set on the way), so a file that includes itself, under a
// condition or not, would otherwise recurse until the stack is gone. Reaching
// the limit ends the whole walk, conditions that ignore other failures
// included.
struct uninstall_walk {
    Load::game& game;
    bool at_uninstall;
    bool interactive;
    const tp_handlers& handlers;
    int depth = 0;
    bool too_deep = false;

    void walk(const tp_actions& actions);
    template <class Node>
    void visit(const Node& node);

    void step(const Act::AT_UNINSTALL& u) {
        if (at_uninstall) {
            run_command(u.command, handlers);
        }
    }
    void step(const Act::AT_INTERACTIVE_UNINSTALL& u) {
        if (interactive) {
            run_command(u.command, handlers);
        }
    }
    void step(const Act::ACTION_IF& c) {
        try {
            int_errors_off quiet;
            bool taken = eval_pe(game, c.condition) != 0;
            walk(taken ? c.then_actions : c.else_actions);
        } catch (const Util::Error&) {
            // A condition that cannot be evaluated now selects nothing, and a
            // branch that fails is left; the limit is not.
            if (too_deep) {
                throw;
            }
        }
    }
    void step(const Act::INCLUDE& inc) {
        for (const auto& file : inc.files) {
            walk(included_actions(file, false));
        }
    }
    void step(const Act::REINCLUDE& re) {
        for (const auto& file : re.files) {
            walk(included_actions(file, true));
        }
    }
    void step(const Act::MAKE_BIFF&) {
        std::string file = Load::find_file_in_path(".", "^chitin.key$");
        game.key = Key::load_key(file, Util::load_file(file));
        game.loaded_biffs.clear();
    }
};

template <class Node>
concept states_uninstall = std::is_same_v<decltype(Node::uninstall), const Tp::at_uninstall>;
template <class Node>
concept has_step = requires(uninstall_walk& w, const Node& n) {
    w.step(n);
};

// Whether the node states what the walk does with it, and the walk has a step
// for it exactly when it is `walked`.
template <class Node>
constexpr bool uninstall_stated() {
    if constexpr (!states_uninstall<Node>) {
        return false;
    } else {
        return (Node::uninstall == Tp::at_uninstall::walked) == has_step<Node>;
    }
}

static_assert(check_each_node<Act::node>([]<class Node>() {
    static_assert(states_uninstall<Node>,
                  "every action node states what the uninstall walk does with it: "
                  "static constexpr at_uninstall uninstall = ...; (tp_action.h)");
    static_assert(!states_uninstall<Node> || uninstall_stated<Node>(),
                  "an action the uninstall walk takes a step for (at_uninstall::walked) has "
                  "its uninstall_walk::step in tp_uninstall.cpp, and no other action has one");
    return true;
}));

template <class Node>
void uninstall_walk::visit(const Node& node) {
    // A node that states nothing has stopped the build above; this keeps the
    // message to that check.
    if constexpr (uninstall_stated<Node>()) {
        if constexpr (Node::uninstall == Tp::at_uninstall::walked) {
            step(node);
        }
    }
}

void uninstall_walk::walk(const tp_actions& actions) {
    too_deep = too_deep || depth >= max_action_depth;
    const Util::nesting_guard guard(depth, max_action_depth, "actions");
    for (const tp_action& a : actions) {
        std::visit([this](const auto& node) { visit(node); }, *a);
    }
}

}  // namespace

void handle_al(Load::game& game, const tp_actions& actions, bool at_uninstall, bool interactive,
               const tp_handlers& handlers) {
    uninstall_walk{game, at_uninstall, interactive, handlers}.walk(actions);
}

void handle_at_uninstall(const tp_file& tp, int n, bool at_uninstall, bool interactive,
                         Load::game& game, const tp_handlers& handlers) {
    for (const tp_flag& f : tp.flags) {
        if (auto* always = f.get_if<Flag::ALWAYS>()) {
            handle_al(game, always->actions, at_uninstall, interactive, handlers);
        }
    }
    const tp_mod* mod = nullptr;
    try {
        mod = &get_nth_module(tp, n, false);
    } catch (const Util::Not_found&) {
        return;
    }
    handle_al(game, mod->mod_actions, at_uninstall, interactive, handlers);
}

}  // namespace Tp
