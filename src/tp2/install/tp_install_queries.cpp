// Component numbering and the questions asked of a component's flags.
#include "resources/load.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_modules.h"
#include "tp2/patch/eval.h"

namespace Tp {

// The counter starts at 0 and is raised before it is read, so three plain components give 1, 2, 3
// and the result 3. With DESIGNATED 10 on the second it runs 1, 10, 11, and 11 is then the number
// of the third. An empty file gives 0.
long long get_last_module_index(const tp_file& tp) {
    // Unsigned, so that DESIGNATED at the ends of the range wraps instead of
    // overflowing.
    unsigned long long counter = 0;
    long long last = 0;
    for (const tp_mod& mod : tp.components) {
        std::optional<long long> designated;
        for (const tp_mod_flag& flag : mod.mod_flags) {
            if (const auto* d = flag.get_if<Mod_flag::DESIGNATED>()) {
                designated = d->component;
                break;
            }
        }
        counter = designated ? static_cast<unsigned long long>(*designated) : counter + 1;
        const long long value = static_cast<long long>(counter);
        // The largest value is kept, not the latest, since a DESIGNATED may go back: 10 followed
        // by 5 still gives 10.
        if (value > last) {
            last = value;
        }
    }
    return last;
}

// Duplicate and negative numbers are kept here; component_numbers filters them. The pointers lead
// into tp.components, so they hold only while that vector is alive and unchanged.
std::vector<std::pair<long long, const tp_mod*>> numbered_components(const tp_file& tp) {
    std::vector<std::pair<long long, const tp_mod*>> out;
    out.reserve(tp.components.size());
    // The largest unsigned value wraps to 0 at the first increment, which makes the first
    // undesignated component number 0.
    unsigned long long counter = ~0ULL;
    for (const tp_mod& mod : tp.components) {
        for (const tp_mod_flag& flag : mod.mod_flags) {
            if (const auto* d = flag.get_if<Mod_flag::DESIGNATED>()) {
                // One less, because the increment below runs for designated components too:
                // DESIGNATED 10 stores 9, becomes 10, and the next component gets 11.
                counter = static_cast<unsigned long long>(d->component) - 1;
            }
        }
        ++counter;
        out.emplace_back(static_cast<long long>(counter), &mod);
    }
    return out;
}

// Walks the components, not the range of numbers, and lets the map sort them: components numbered
// 5, 2 and 3 in file order come out as 2, 3, 5.
std::vector<std::pair<long long, const tp_mod*>> component_numbers(const tp_file& tp) {
    const long long last = get_last_module_index(tp);
    std::map<long long, const tp_mod*> first;
    for (const auto& [n, mod] : numbered_components(tp)) {
        if (n >= 0 && n <= last) {
            first.emplace(n, mod);  // the first of a number is the one found by number
        }
    }
    return {first.begin(), first.end()};
}

namespace {

// The result points into the component's own flags, and is null when it has no SUBCOMPONENT.
const Mod_flag::SUBCOMPONENT* subcomp_flag(const tp_mod& mod) {
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (const auto* s = flag.get_if<Mod_flag::SUBCOMPONENT>()) {
            return s;
        }
    }
    return nullptr;
}

}  // namespace

// False means either that there is no SUBCOMPONENT or that its condition failed; without the flag
// nothing is evaluated.
bool subcomp_predicate(const tp_run& run, const tp_mod& mod) {
    const auto* s = subcomp_flag(mod);
    return s != nullptr && is_true(eval_pe(run, s->condition));
}

bool subcomp_forced(const tp_mod& mod) {
    const auto* s = subcomp_flag(mod);
    return s != nullptr && s->forced;
}

// Gives only the first GROUP, while is_my_group accepts a match with any of them: for GROUP A and
// then B this returns A, yet the component belongs to both.
std::optional<Dlg::tlk_string> findgroup(const tp_mod& mod) {
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (const auto* g = flag.get_if<Mod_flag::GROUP>()) {
            return g->group;
        }
    }
    return std::nullopt;
}

bool hasgroup(const tp_mod& mod) {
    return findgroup(mod).has_value();
}

bool is_my_group(const tp_mod& mod, const Dlg::tlk_string& group) {
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (const auto* g = flag.get_if<Mod_flag::GROUP>(); g != nullptr && g->group == group) {
            return true;
        }
    }
    return false;
}

bool any_member_of_subcomp_group_installed(const tp_run& run, const Dlg::tlk_string& group) {
    for (const auto& [n, mod] : numbered_components(run.tp)) {
        if (subcomp_group(*mod) == group && run.session().log.already_installed(run.tp2_name, n)) {
            return true;
        }
    }
    return false;
}

// Stops at the first failure, so the order of the flags decides the answer: a failed
// REQUIRE_COMPONENT ahead of DEPRECATED gives requirement, the other way round gives deprecated.
// Predicates after that point are not evaluated.
unmet first_unmet_requirement(const tp_run& run, const tp_mod& mod) {
    Load::game& game = run.game;
    const installation_log& log = run.session().log;
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (flag.get_if<Mod_flag::DEPRECATED>()) {
            return unmet::deprecated;
        }
        if (const auto* r = flag.get_if<Mod_flag::REQUIRE_COMPONENT>();
            r != nullptr && !log.already_installed(r->tp2_file, r->component)) {
            return unmet::requirement;
        }
        if (const auto* f = flag.get_if<Mod_flag::FORBID_COMPONENT>();
            f != nullptr && log.already_installed(f->tp2_file, f->component)) {
            return unmet::requirement;
        }
        if (const auto* p = flag.get_if<Mod_flag::REQUIRE_PREDICATE>();
            p != nullptr && !is_true(eval_pe(run, p->condition))) {
            return unmet::requirement;
        }
    }
    // The actions are only looked at, not run, so the files are judged as the game has them at
    // this moment.
    for (const tp_action& a : mod.mod_actions) {
        if (const auto* r = a.get_if<Act::REQUIRE_FILE>();
            r != nullptr && !zarn_file_exists(*game.paths, game.key, r->file)) {
            return unmet::requirement;
        }
        if (const auto* f = a.get_if<Act::FORBID_FILE>();
            f != nullptr && zarn_file_exists(*game.paths, game.key, f->file)) {
            return unmet::requirement;
        }
    }
    return unmet::none;
}

bool fails_requirements(const tp_run& run, const tp_mod& mod) {
    return first_unmet_requirement(run, mod) != unmet::none;
}

}  // namespace Tp
