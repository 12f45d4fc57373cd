// COPY_LARGE, COPY_RANDOM and COPY_ALL_GAM_FILES. The last two, and COPY_LARGE
// of an in-memory file, build ordinary COPY actions and run them as actions, so
// one path writes and backs up everything.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "tp2/install/action_copy.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

// Enough draws that a group of distinct names virtually never runs out (each
// draw succeeds with a chance near 1/e), while a group with no arrangement
// ends instead of looping.
constexpr int max_arrangement_draws = 10000;

}  // namespace

void copy_large_one_file(tp_run& run, const Act::COPY_LARGE& a, std::string s, std::string d) {
    if (!a.glob) {
        s = run.vars().get_string(std::move(s));
        d = run.vars().get_string(std::move(d));
    }
    if (Util::is_directory(*run.game.paths, d)) {
        d += "/" + copy_steps::last_component(s);
    }
    forget_ids_if_written(run.ids(), run.game, d);
    Stats::timer t("saving files");
    if (run.game.paths->inlined_files().count(Util::slashes(s)) != 0) {
        tp_copy c;
        c.copy_glob = a.glob;
        c.copy_pairs = {{s, d}};
        c.copy_when = {When::IF_EVAL{Pe::One{}}};
        c.copy_backup = a.backup;
        process_action(run, Act::COPY{std::move(c)});
        return;
    }
    check_inside_game(*run.game.paths, "COPY_LARGE", s, d);
    if (a.backup) {
        Util::backup_if_extant(run.writer(), d);
    }
    Util::copy_large_file(*run.game.paths, run.writer(), s, d);
    copy_steps::log_copied(a.backup, s, d);
}

void run_action(tp_run& run, const Act::COPY_LARGE& a) {
    std::vector<file_pair> pairs;
    pairs.reserve(a.pairs.size());
    for (const file_pair& p : a.pairs) {
        pairs.push_back({Util::slashes(p.source), Util::slashes(p.destination)});
    }
    if (a.glob) {
        pairs = copy_steps::expand_glob(pairs);
    }
    Util::log_and_print("Copying%s %zu file%s ...\n", "", pairs.size(),
                        pairs.size() == 1 ? "" : "s");
    // The files it replaces are backed up ahead, together (see
    // foundation/files.h): where it can, the backup is the old file itself,
    // so a large file is not copied twice.
    std::vector<std::string> targets;
    if (a.backup && !run.vars().debug_assign()) {
        for (const file_pair& p : pairs) {
            copy_steps::for_each_file(
                *run.game.paths, run.vars(), p, [&](const std::string& s0, const std::string& d0) {
                    std::string d = a.glob ? d0 : run.vars().get_string(d0);
                    if (Util::is_directory(*run.game.paths, d)) {
                        d += '/';
                        d += copy_steps::last_component(a.glob ? s0 : run.vars().get_string(s0));
                    }
                    targets.push_back(std::move(d));
                });
        }
    }
    Util::backup_batch batch(run.writer(), std::move(targets));
    for (const file_pair& p : pairs) {
        copy_steps::for_each_file(
            *run.game.paths, run.vars(), p,
            [&](const std::string& s, const std::string& d) { copy_large_one_file(run, a, s, d); });
    }
    batch.finish();
}

std::vector<std::size_t> random_arrangement(eval_state& random,
                                            const std::vector<std::string>& names) {
    const std::size_t n = names.size();
    std::vector<std::size_t> order(n);
    for (int draw = 0; draw < max_arrangement_draws; ++draw) {
        std::vector<std::uint32_t> keys(n);
        for (std::uint32_t& k : keys) {
            k = random_upto(random, (1u << 30) - 1);
        }
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
        bool moved = true;
        for (std::size_t i = 0; n >= 2 && i < n; ++i) {
            if (names[order[i]] == names[i]) {
                moved = false;
                break;
            }
        }
        if (moved) {
            return order;
        }
    }
    throw Util::Failure("COPY_RANDOM: no arrangement moves every file of the group");
}

void run_action(tp_run& run, const Act::COPY_RANDOM& a) {
    for (const text_list& group : a.groups) {
        Util::log_and_print("Randomizing %zu file(s) ...\n", group.size());
        const std::vector<std::size_t> order = random_arrangement(run.patches.state().eval, group);
        tp_copy c;
        c.copy_existing = true;
        for (std::size_t i = 0; i < group.size(); ++i) {
            c.copy_pairs.push_back({group[i], "override/" + group[order[i]]});
        }
        c.copy_patches = a.patches;
        c.copy_when = a.when;
        // Every file of the group is read before any is written over.
        c.copy_deferred = true;
        process_action(run, Act::COPY{std::move(c)});
    }
}

void run_action(tp_run& run, const Act::COPY_ALL_GAM_FILES& a) {
    tp_copy game_file;
    game_file.copy_existing = true;
    game_file.copy_pairs = {{"baldur.gam", "override"}};
    game_file.copy_patches = a.patches;
    game_file.copy_when = a.when;
    process_action(run, Act::COPY{std::move(game_file)});

    // The saved games are patched in place.
    tp_copy saves;
    for (const char* folder : {"save", "mpsave"}) {
        for (const std::string& e : Util::list_of_files_in_directory(*run.game.paths, folder)) {
            const std::string dir = std::string(folder) + "/" + e;
            if (e != "." && e != ".." && Util::is_directory(*run.game.paths, dir)) {
                saves.copy_pairs.push_back({dir + "/baldur.gam", dir + "/baldur.gam"});
            }
        }
    }
    saves.copy_patches = a.patches;
    saves.copy_when = a.when;
    saves.copy_backup = false;
    process_action(run, Act::COPY{std::move(saves)});
}

}  // namespace Tp
