// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP: the pairs are expanded into
// file pairs, and each file goes through the per-file steps.
#include "tp2/install/action_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "foundation/arch.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "foundation/write_path.h"
#include "resources/key.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_read.h"

namespace Tp {

namespace {

bool is_regular_file(Case_ins::resolver& paths, const std::string& path) {
    try {
        return S_ISREG(Case_ins::unix_stat(paths.resolve(path)).st_mode);
    } catch (const Util::Error&) {
        return false;
    }
}

// The blanks that fill name up to 12 characters, for the debugging lines.
std::string pad12(const std::string& name) {
    return name.size() >= 12 ? std::string() : std::string(12 - name.size(), ' ');
}

void set_path_variables(Var::store& vars, const std::string& prefix, const std::string& path) {
    const std::string file = copy_steps::last_component(path);
    const std::size_t dot = file.rfind('.');
    vars.set_string(prefix + "_DIRECTORY", copy_steps::folder_part(path));
    vars.set_string(prefix + "_FILESPEC", path);
    vars.set_string(prefix + "_FILE", file);
    vars.set_string(prefix + "_RES", dot == std::string::npos ? file : file.substr(0, dot));
}

std::string load_source(tp_run& run, const tp_copy& c, const std::string& s) {
    if (c.copy_existing) {
        auto [name, ext] = Util::split(s);
        return Load::load_resource("COPY", run.game, true, name, ext).contents;
    }
    return Util::load_file(*run.game.paths, s);
}

// The conditions, each on the contents as loaded; false (with its line) for
// the first that fails.
bool conditions_hold(tp_run& run, const tp_copy& c, const std::string& s, const std::string& d,
                     const std::string& contents) {
    for (const tp_when& w : c.copy_when) {
        if (const auto* i = w.get_if<When::IF>()) {
            if (!Regex::search_forward(Regex::regexp_case_fold(i->regexp), contents)) {
                Util::log_only_modder("Not copying [%s] to [%s] because it does NOT contain [%s]\n",
                                      s.c_str(), d.c_str(), i->regexp.c_str());
                return false;
            }
        } else if (const auto* u = w.get_if<When::UNLESS>()) {
            if (Regex::search_forward(Regex::regexp_case_fold(u->regexp), contents)) {
                Util::log_only_modder("Not copying [%s] to [%s] because it DOES contain [%s]\n",
                                      s.c_str(), d.c_str(), u->regexp.c_str());
                return false;
            }
        } else if (const auto* z = w.get_if<When::IF_SIZE_IS>()) {
            const long long size = static_cast<long long>(contents.size());
            if (size != z->size) {
                Util::log_only_modder("Not copying [%s] to [%s] because size is %lld, NOT %lld\n",
                                      s.c_str(), d.c_str(), size, z->size);
                return false;
            }
        } else if (const auto* e = w.get_if<When::IF_EVAL>()) {
            const std::int32_t v = eval_pe(run, e->condition);
            if (!is_true(v)) {
                Util::log_only_modder(
                    "Not copying [%s] to [%s] because condition evaluates to %ld\n", s.c_str(),
                    d.c_str(), static_cast<long>(v));
                return false;
            }
        }
    }
    return true;
}

bool but_only_if_it_changes(const tp_copy& c) {
    return std::any_of(c.copy_when.begin(), c.copy_when.end(),
                       [](const tp_when& w) { return w.is<When::BUT_ONLY_IF_IT_CHANGES>(); });
}

// The candidates of COPY_EXISTING_REGEXP: the KEY's resources, then with GLOB
// the plain files of override/, upper-cased.
std::vector<std::string> regexp_candidates(tp_run& run, bool glob) {
    std::vector<std::string> names = Key::list_of_key_resources(run.game.key);
    if (glob) {
        for (const std::string& e : Util::list_of_files_in_directory(*run.game.paths, "override")) {
            if (is_regular_file(*run.game.paths, "override/" + e)) {
                names.push_back(Util::uppercase(e));
            }
        }
    }
    return names;
}

std::vector<file_pair> expand_regexp(tp_run& run, const tp_copy& c,
                                     const std::vector<file_pair>& pairs) {
    const std::vector<std::string> names = regexp_candidates(run, c.copy_glob);
    std::vector<file_pair> out;
    for (const file_pair& p : pairs) {
        const Regex::pattern re = Regex::regexp_case_fold(p.source);
        std::vector<file_pair> found;
        for (const std::string& n : names) {
            if (Regex::string_match(re, n)) {
                found.push_back({n, p.destination + "/" + n});
            }
        }
        if (found.empty()) {
            out.push_back(p);
            continue;
        }
        std::sort(found.begin(), found.end(), [](const file_pair& a, const file_pair& b) {
            return std::tie(a.source, a.destination) < std::tie(b.source, b.destination);
        });
        found.erase(std::unique(found.begin(), found.end()), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// The file a copy of s to d writes: d, or s's name in d when d is a folder;
// with what is at d when the file is d itself, which the write then needs not
// ask again (nothing changes between).
struct copy_destination {
    std::string target;
    std::optional<Util::target_probe> probe;
};

copy_destination copy_target(Case_ins::resolver& paths, const std::string& s,
                             const std::string& d) {
    if (d.find('\0') == std::string::npos) {
        try {
            Util::target_probe p = Util::probe_target(paths, d, false);
            if (p.exists && S_ISDIR(p.st.st_mode)) {
                return {d + "/" + copy_steps::last_component(s), std::nullopt};
            }
            return {d, std::move(p)};
        } catch (const Util::Error&) {
            // A link that cannot be followed is no folder; the write reports it.
        }
    }
    if (Util::is_directory(paths, d)) {
        return {d + "/" + copy_steps::last_component(s), std::nullopt};
    }
    return {d, std::nullopt};
}

// The files the per-file steps will write, in their order, for the backups
// made ahead: all of them but those whose conditions or patches leave them
// alone, which cost a copy made and dropped. A guess, so the folder index
// answers where it can (a wrong guess only costs a backup made on its own).
// None for writes held back to the end, kept in memory or not backed up, nor
// under the substitution trace (the steps substitute again, and would say so
// twice).
std::vector<std::string> likely_targets(Case_ins::resolver& paths, const Var::store& vars,
                                        const tp_copy& c, const std::vector<file_pair>& pairs) {
    std::vector<std::string> out;
    if (!c.copy_backup || c.copy_to_inlined || c.copy_deferred || vars.debug_assign()) {
        return out;
    }
    auto folder = [&paths](const std::string& path) {
        return !Util::known_missing(paths, path) && Util::is_directory(paths, path);
    };
    // Names a pattern found are taken as they are; the others are
    // substituted as the per-file step substitutes them.
    auto add = [&](const std::string& source, const std::string& dest) {
        const bool as_found = c.copy_regexp || c.copy_glob;
        const std::string s = as_found ? source : vars.get_string(source);
        const std::string d = as_found ? dest : vars.get_string(dest);
        out.push_back(folder(d) ? d + "/" + copy_steps::last_component(s) : d);
    };
    for (const file_pair& p : pairs) {
        const std::string source = vars.get_string(p.source);
        if (!folder(source)) {
            add(source, p.destination);
            continue;
        }
        copy_steps::for_each_file(paths, vars, p, add);
    }
    return out;
}

}  // namespace

namespace copy_steps {

std::string last_component(const std::string& path) {
    const std::size_t at = path.rfind('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string folder_part(const std::string& path) {
    const std::size_t at = path.rfind('/');
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::vector<file_pair> expand_glob(const std::vector<file_pair>& pairs) {
    std::vector<file_pair> out;
    for (const file_pair& p : pairs) {
        std::vector<std::string> matches;
        Util::log_only("Calling Arch.glob: %s\n", p.source.c_str());
        Arch::glob(p.source, [&](const std::string& m) {
            Util::log_only("Callback from Arch.glob: %s\n", m.c_str());
            matches.push_back(m);
        });
        Util::log_only("Arch.glob returned.\n");
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            out.push_back({*it, p.destination});
        }
    }
    return out;
}

void for_each_file(Case_ins::resolver& paths, const Var::store& vars, const file_pair& pair,
                   const std::function<void(const std::string&, const std::string&)>& one) {
    const std::string source = vars.get_string(pair.source);
    // The folder index knows most sources are no folder (a resource name of
    // COPY_EXISTING is none of the game folder's names).
    if (Util::known_missing(paths, source) || !Util::is_directory(paths, source)) {
        one(source, pair.destination);
        return;
    }
    // Sorted, so that an installation does not depend on the order the file
    // system keeps. A failing file fails the whole copy: going on quietly
    // would report a half-copied folder as installed.
    std::vector<std::string> entries = Util::list_of_files_in_directory(paths, source);
    std::sort(entries.begin(), entries.end());
    for (const std::string& e : entries) {
        const std::string path = source + "/" + e;
        if (e == "." || e == ".." || Util::is_directory(paths, path)) {
            continue;
        }
        one(path, pair.destination + "/" + e);
    }
}

void log_copied(bool backup, const std::string& s, const std::string& target) {
    if (backup) {
        Util::log_only("Copied [%s] to [%s]\n", s.c_str(), target.c_str());
    } else {
        Util::log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", s.c_str(), target.c_str());
    }
}

}  // namespace copy_steps

namespace {

[[noreturn]] void refuse_outside_game(const std::string& what, const std::string& source,
                                      const std::string& path) {
    Util::log_and_print("ERROR: %s ~%s~ ~%s~ FAILED: destination is outside the game folder\n",
                        what.c_str(), source.c_str(), path.c_str());
    throw Util::Failure(path + ": destination outside the game folder");
}

}  // namespace

void check_inside_game(Case_ins::resolver& paths, const std::string& what,
                       const std::string& source, const std::string& path) {
    Util::refuse_nul_path(path);
    // The writer refuses such a target whatever writes it; asked here first,
    // so that the copy says which of its files it was.
    bool outside = false;
    try {
        outside = !paths.inside_game(paths.write_target(path));
    } catch (const Util::Error&) {
        // A link that cannot be followed: the write reports it.
    }
    if (outside) {
        refuse_outside_game(what, source, path);
    }
}

void forget_ids_if_written(Bcs::ids_cache& ids, const Load::game& game, const std::string& path) {
    const std::string file = copy_steps::last_component(Util::slashes(path));
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && Util::uppercase(file.substr(dot + 1)) == "IDS") {
        Bcs::clear_ids_map(ids, game);
    }
}

namespace {

void write_copy(tp_run& run, const tp_copy& c, const std::string& s, const std::string& target,
                const std::string& text, const Util::target_probe* probe = nullptr) {
    Stats::timer t("saving files");
    forget_ids_if_written(run.ids(), run.game, target);
    if (c.copy_to_inlined) {
        Util::log_only_modder("Defined Inlined File [%s] (length %zu)\n", target.c_str(),
                              text.size());
        run.game.paths->inlined_files()[Util::slashes(target)] = text;
        return;
    }
    if (probe == nullptr) {
        check_inside_game(*run.game.paths, "COPY", s, target);
    } else if (!run.game.paths->inside_game(probe->target)) {
        refuse_outside_game("COPY", s, target);
    }
    // The writer opens a temporary beside the target and renames it over the
    // target at the end, so a target that cannot be created (an empty name,
    // say) may only show when the bytes are put in place.
    try {
        Util::out_file out =
            probe != nullptr
                ? Util::open_for_writing_probed(run.writer(), c.copy_backup, target, *probe)
                : Util::open_for_writing_internal(*run.game.paths, run.writer(), c.copy_backup,
                                                  target, true);
        out.write(text);
        out.commit();
    } catch (const Util::Error& e) {
        Util::log_and_print("ERROR: COPY ~%s~ ~%s~ FAILED: cannot open target: %s\n", s.c_str(),
                            target.c_str(), e.printable().c_str());
        throw;
    }
    copy_steps::log_copied(c.copy_backup, s, target);
}

}  // namespace

void copy_one_file(copy_job& job, std::string s, std::string d) {
    const tp_copy& c = job.copy;
    if (!c.copy_regexp && !c.copy_glob) {
        s = job.run.vars().get_string(std::move(s));
        d = job.run.vars().get_string(std::move(d));
    }
    if (Util::uppercase(s) == "DIALOG.TLK") {
        Util::log_and_print("\n\nUse COPY_LARGE rather than COPY on dialog.tlk!\n\n\n");
    }
    set_path_variables(job.run.vars(), "SOURCE", s);
    set_path_variables(job.run.vars(), "DEST", d);
    const std::string contents = load_source(job.run, c, s);
    job.run.vars().set_int32("SOURCE_SIZE", static_cast<std::int32_t>(contents.size()));

    // The READ pass alone first, so that IF_EVAL can use values read from
    // this very file.
    if (job.run.session().installer.if_eval_read_pass) {
        for (const tp_patch& p : c.copy_patches) {
            process_patch1(s, job.run.strings(), job.run.game, job.run.patches.evaluator(),
                           contents, p);
        }
    }
    if (!conditions_hold(job.run, c, s, d, contents)) {
        return;
    }

    std::string patched;
    try {
        patched = job.run.patch(s, contents, c.copy_patches);
    } catch (...) {
        Util::rethrow_unless_failure();
        const std::string what = Util::printable_current();
        Util::log_and_print("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", s.c_str(),
                            d.c_str(), what.c_str());
        throw;
    }

    copy_destination dest = copy_target(*job.run.game.paths, s, d);
    const std::string& target = dest.target;
    bool changed;
    {
        Stats::timer t("BUT_ONLY");
        changed = patched.size() != contents.size() || patched != contents;
    }
    const std::string s_file = copy_steps::last_component(s);
    const std::string t_file = copy_steps::last_component(target);
    if (but_only_if_it_changes(c)) {
        if (job.run.handlers.options.install.debug_boiic) {
            Util::log_and_print("[%s]%s->[%s]%s did%s change\n", s_file.c_str(),
                                pad12(s_file).c_str(), t_file.c_str(), pad12(t_file).c_str(),
                                changed ? "" : "n't");
        }
        if (!changed) {
            Util::log_only_modder("Not copying [%s] to [%s] because it did not change\n", s.c_str(),
                                  target.c_str());
            return;
        }
    } else if (job.run.handlers.options.install.debug_change && !c.copy_patches.empty() &&
               !changed) {
        Util::log_and_print("Patches on [%s]%s->[%s]%s don't alter the file\n", s_file.c_str(),
                            pad12(s_file).c_str(), t_file.c_str(), pad12(t_file).c_str());
    }

    if (c.copy_deferred) {
        job.deferred.push_back({s, target, std::move(patched)});
    } else {
        write_copy(job.run, c, s, target, patched, dest.probe ? &*dest.probe : nullptr);
    }
}

void run_action(tp_run& run, const Act::COPY& a) {
    const tp_copy& c = a.copy;
    if (c.copy_regexp && !c.copy_existing) {
        throw Util::Failure("COPY type internal");
    }
    std::vector<file_pair> pairs;
    pairs.reserve(c.copy_pairs.size());
    for (const file_pair& p : c.copy_pairs) {
        // Resource names keep their backslashes, and so do the patterns.
        std::string source = c.copy_existing ? p.source : Util::slashes(p.source);
        std::string destination = c.copy_regexp ? p.destination : Util::slashes(p.destination);
        pairs.push_back({run.vars().get_string(std::move(source)),
                         run.vars().get_string(std::move(destination))});
    }
    if (c.copy_regexp) {
        pairs = expand_regexp(run, c, pairs);
    } else if (c.copy_glob) {
        pairs = copy_steps::expand_glob(pairs);
    }
    Util::log_and_print("Copying%s %zu file%s ...\n", c.copy_patches.empty() ? "" : " and patching",
                        pairs.size(), pairs.size() == 1 ? "" : "s");
    copy_job job{run, c, {}};
    Util::backup_batch batch(run.writer(), likely_targets(*run.game.paths, run.vars(), c, pairs));
    for (const file_pair& p : pairs) {
        copy_steps::for_each_file(
            *run.game.paths, run.vars(), p,
            [&](const std::string& s, const std::string& d) { copy_one_file(job, s, d); });
    }
    batch.finish();
    for (auto it = job.deferred.rbegin(); it != job.deferred.rend(); ++it) {
        write_copy(run, c, it->source, it->target, it->contents);
    }
}

}  // namespace Tp
