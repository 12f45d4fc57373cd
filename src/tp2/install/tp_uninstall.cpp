#include "tp2/install/tp_uninstall.h"

#include <cstdlib>
#include <set>

#include "foundation/arch.h"

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/key.h"
#include "resources/load.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Deletes path, reporting a failure and going on.
void unlink_noisy(const std::string& path) {
    try {
        Case_ins::unix_unlink(Case_ins::resolve(path));
    } catch (const Util::Error& e) {
        Util::log_and_print("Unable to Unlink [%s]: %s", path.c_str(), e.printable().c_str());
    }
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

void put_u32(std::string& out, std::uint32_t v) { out += Util::str_of_int32(static_cast<std::int32_t>(v)); }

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

struct strset_change {
    int strref;
    Tlk::tlk_entry dialog;
    Tlk::tlk_entry dialogf;
};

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
        Util::write_file_atomically(Case_ins::resolve(path), strset_record_bytes(game));
        game.str_sets.clear();
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
    }
}

void uninstall_strset(Load::game& game, const std::string& path) {
    if (!Util::file_exists(path)) {
        Util::log_only("[%s] SET_STRING uninstall info not found\n", path.c_str());
        return;
    }
    try {
        // Read whole before anything changes, so a damaged record changes nothing.
        auto changes = read_strset_record(Util::read_whole_file(Case_ins::resolve(path)));
        for (const auto& c : changes) {
            if (c.strref >= 0 && static_cast<std::size_t>(c.strref) < game.dialog.size()) {
                game.dialog[c.strref] = c.dialog;
                game.dialog_mod = true;
                if (game.dialogf) {
                    if (static_cast<std::size_t>(c.strref) < game.dialogf->size()) {
                        (*game.dialogf)[c.strref] = c.dialogf;
                    }
                    game.dialogf_mod = true;
                }
            } else {
                Util::log_only("WARNING: Cannot uninstall STRING_SET #%d, out of range 0 -- %d\n",
                               c.strref, static_cast<int>(game.dialog.size()));
            }
        }
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to uninstall STRING_SET references from [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
    }
    unlink_noisy(path);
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

int restore_backup_folder(const std::string& folder, const std::string& tp2_name, int n) {
    std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
    uninstall_list list = parse_uninstall_list(Util::read_whole_file(Case_ins::resolve(list_path)));
    int count = static_cast<int>(list.lines.size());
    Util::log_and_print("Will uninstall %3d files for [%s] component %d.\n", count, tp2_name.c_str(),
                        n);
    if (list.truncated) {
        Util::log_and_print("WARNING: [%s] ends in an unterminated line: skipped\n",
                            list_path.c_str());
    }
    // Copy names already given back in this restore, upper-cased: an old list
    // naming two paths of one base name shares one copy, and the second path
    // must not be taken for a new file and deleted.
    std::set<std::string> used;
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
        std::string copy = folder + "/" + line.copy;
        if (Util::file_exists(copy)) {
            Util::log_or_print("  Restoring backed-up [%s]\n", copy.c_str());
            // Replaces the file whole, so a failed copy leaves the game file.
            Util::copy_large_file(copy, line.path);
            used.insert(key);
            unlink_noisy(copy);
        } else {
            Util::log_or_print("  Deleting [%s] (to restore original game condition)\n",
                               line.path.c_str());
            unlink_noisy(line.path);
        }
    }
    unlink_noisy(list_path);
    return count;
}

void uninstall_tp2_component(Load::game& game, const tp_file& tp, const std::string& tp2_name,
                             int n, bool interactive, const uninstall_hooks& hooks) {
    Stats::timer timer("tp2 uninstall");
    std::string folder = Util::sprintf("%s/%d", Util::slashes(tp.backup_dir).c_str(), n);
    try {
        uninstall_strset(game, Util::sprintf("%s/UNSETSTR.%d", folder.c_str(), n));
        int count = restore_backup_folder(folder, tp2_name, n);
        if (hooks.handle_at_uninstall) {
            hooks.handle_at_uninstall(game, tp, n, true, interactive);
        } else {
            handle_at_uninstall(tp, n, true, interactive, game, hooks);
        }
        Util::log_and_print("Uninstalled    %3d files for [%s] component %d.\n", count,
                            tp2_name.c_str(), n);
    } catch (const Util::Error& e) {
        Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                            e.printable().c_str());
    }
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

bool uninstall(Load::game& game, const tp2_parser& parse_tp2, const std::string& tp2, int n,
               bool interactive, const uninstall_hooks& hooks) {
    Util::log_or_print("uninstall: %s %d\n", tp2.c_str(), n);
    if (!already_installed(tp2, n)) {
        Util::log_and_print(
            "Internal Error: trying to uninstall non-installed mod component [%s] %d\n",
            tp2.c_str(), n);
        return false;
    }
    if (temporarily_uninstalled(tp2, n)) {
        Util::log_or_print("uninstall: %s %d already temporarily uninstalled\n", tp2.c_str(), n);
        temp_to_perm_uninstalled(tp2, n, parse_tp2, game, hooks);
        return true;
    }
    bool success = true;
    // Statuses change in place, each only once its component's files are back,
    // so a failure half-way leaves the log telling what is installed.
    auto& log = installed_log();
    for (std::size_t k = log.size(); k-- > 0;) {
        log_entry& e = log[k];
        if (log_match(e.tp2, tp2) && e.component == n) {
            if (e.status == mod_status::Installed) {
                try {
                    std::string file = find_best_file({e.tp2, tp2});
                    tp_file tree = parse_tp2(file);
                    uninstall_tp2_component(game, tree, e.tp2, n, interactive, hooks);
                    e.status = mod_status::Permanently_Uninstalled;
                } catch (const Util::Error&) {
                    Util::log_and_print(
                        "ERROR: This Mod is too old (or too new) to uninstall that component for "
                        "you.\nUpgrade to the newest versions of this mod and that one and try "
                        "again.\n");
                    success = false;
                }
            } else if (e.status == mod_status::Temporarily_Uninstalled) {
                e.status = mod_status::Permanently_Uninstalled;
            } else {
                Util::log_and_print("Internal Error: mod component [%s] %d already uninstalled\n",
                                    tp2.c_str(), n);
            }
            break;
        }
        if (e.status != mod_status::Installed) {
            continue;
        }
        Util::log_or_print("We must temporarily uninstall [%s] component %d\n", e.tp2.c_str(),
                           static_cast<int>(e.component));
        try {
            tp_file tree = parse_tp2(find_best_file({e.tp2}));
            uninstall_tp2_component(game, tree, e.tp2, static_cast<int>(e.component), false,
                                    hooks);
            e.status = mod_status::Temporarily_Uninstalled;
        } catch (const Util::Error& err) {
            Util::log_and_print(
                "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
                "Upgrade to the newest versions of this mod and that one and try again.\n[%s]\n",
                err.printable().c_str());
            success = false;
            break;
        }
    }
    return success;
}

void temp_to_perm_uninstalled(const std::string& tp2, int n, const tp2_parser& parse_tp2,
                              Load::game& game, const uninstall_hooks& hooks) {
    for (log_entry& e : installed_log()) {
        if (!log_match(e.tp2, tp2) || e.component != n ||
            e.status != mod_status::Temporarily_Uninstalled) {
            continue;
        }
        tp_file tree = parse_tp2(e.tp2);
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
        if (hooks.handle_at_uninstall) {
            hooks.handle_at_uninstall(game, tree, n, false, true);
        } else {
            handle_at_uninstall(tree, n, false, true, game, hooks);
        }
        e.status = mod_status::Permanently_Uninstalled;
        return;
    }
}

std::map<std::string, tp_actions>& action_include_cache() {
    static std::map<std::string, tp_actions> cache;
    return cache;
}
void reset_action_include_cache() { action_include_cache().clear(); }

namespace {

// A copy: the walk may include the same file again while it runs.
tp_actions included(const std::string& file, bool reparse, const uninstall_hooks& hooks) {
    return cached_include(action_include_cache(), file, reparse, [&](const std::string& f) {
        return hooks.include_actions ? hooks.include_actions(f) : tp_actions{};
    });
}

void run_command(const std::string& command, const uninstall_hooks& hooks) {
    std::string text = Var::get_string(command);
    if (Util::uppercase(Util::split(text).second) == "TP2") {
        if (!hooks.recursive_tp2) {
            Util::failwith("cannot handle recursive\nTP2 invocation at this time");
        }
        hooks.recursive_tp2(text);
        return;
    }
    std::string shell = Arch::handle_view_command(text, install_opts().skip_at_view);
    if (!shell.empty()) {
        [[maybe_unused]] int status = std::system(shell.c_str());
    }
}

}  // namespace

void handle_al(Load::game& game, const tp_actions& actions, bool at_uninstall, bool interactive,
               const uninstall_hooks& hooks) {
    for (const tp_action& a : actions) {
        if (auto* u = a.get_if<Act::AT_UNINSTALL>()) {
            if (at_uninstall) {
                run_command(u->command, hooks);
            }
        } else if (auto* u = a.get_if<Act::AT_INTERACTIVE_UNINSTALL>()) {
            if (interactive) {
                run_command(u->command, hooks);
            }
        } else if (auto* c = a.get_if<Act::ACTION_IF>()) {
            try {
                int_errors_off quiet;
                bool taken = eval_pe(game, c->condition) != 0;
                handle_al(game, taken ? c->then_actions : c->else_actions, at_uninstall,
                          interactive, hooks);
            } catch (const Util::Error&) {
                // A condition that cannot be evaluated now selects nothing.
            }
        } else if (auto* inc = a.get_if<Act::INCLUDE>()) {
            for (const auto& file : inc->files) {
                handle_al(game, included(file, false, hooks), at_uninstall, interactive, hooks);
            }
        } else if (auto* re = a.get_if<Act::REINCLUDE>()) {
            for (const auto& file : re->files) {
                handle_al(game, included(file, true, hooks), at_uninstall, interactive, hooks);
            }
        } else if (a.get_if<Act::MAKE_BIFF>()) {
            std::string file = Load::find_file_in_path(".", "^chitin.key$");
            game.key = Key::load_key(file, Util::load_file(file));
            game.loaded_biffs.clear();
        }
    }
}

void handle_at_uninstall(const tp_file& tp, int n, bool at_uninstall, bool interactive,
                         Load::game& game, const uninstall_hooks& hooks) {
    for (const tp_flag& f : tp.flags) {
        if (auto* always = f.get_if<Flag::ALWAYS>()) {
            handle_al(game, always->actions, at_uninstall, interactive, hooks);
        }
    }
    const tp_mod* mod = nullptr;
    if (hooks.find_component) {
        mod = hooks.find_component(tp, n);
    } else if (n >= 0 && static_cast<std::size_t>(n) < tp.components.size()) {
        mod = &tp.components[static_cast<std::size_t>(n)];
    }
    if (mod != nullptr) {
        handle_al(game, mod->mod_actions, at_uninstall, interactive, hooks);
    }
}

}  // namespace Tp
