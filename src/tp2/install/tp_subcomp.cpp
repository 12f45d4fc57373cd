/*
 * Lets the player choose one component of a group, from gathering the members to carrying out the
 * typed answer. Members whose predicate fails are dropped first, and uninstalling one is noted in
 * the group_question, so the wording and the meaning of the answer already follow from it in the
 * same round. Printing the list also yields the installed member that a reinstall or uninstall
 * letter acts on, while a number installs the member it names after removing the others. The
 * members are gathered afresh each round.
 */
#include "tp2/install/tp_subcomp.h"

#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_questions.h"

namespace Tp {

namespace {

// The members of the group that the question shows; a member whose predicate
// no longer holds is uninstalled instead. forced: one of them must be chosen.
std::vector<component_ref> shown_members(install_state& st, group_question& q, bool& forced) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    std::vector<component_ref> shown;
    for (const auto& [i, m] : component_numbers(run.tp)) {
        if (subcomp_group(*m) != q.group) {
            continue;
        }
        const component_ref c =
            component_now(run, *m, i, text_of(run.strings(), game, m->mod_name));
        if (!subcomp_predicate(run, *m)) {
            if (c.installed) {
                Util::log_and_print(
                    "Uninstalling the component %s because its predicate is no longer true.\n",
                    c.name.c_str());
                handle_letter(st, answer::uninstall, c);
                q.uninstalled = true;
            }
            continue;
        }
        // Comes after the predicate check, so a dropped member cannot force a choice; one forced
        // member among those shown is enough to force the group.
        forced = forced || subcomp_forced(*m);
        shown.push_back(c);
    }
    return shown;
}

// Puts the question with its numbered members; returns the first member
// installed, or null.
const component_ref* put_group_question(Dc::strings& strings, Load::game& game,
                                        const group_question& q,
                                        const std::vector<component_ref>& shown, bool forced,
                                        bool still_installed) {
    const long long ending =
        still_installed
            ? (forced ? prompt_forced_group_installed_choices : prompt_group_installed_choices)
            : (forced ? prompt_forced_group_choices : prompt_group_choices);
    Util::log_and_print("\n%s%s%s\n", get_trans(strings, game, prompt_install_component).c_str(),
                        q.name.c_str(), get_trans(strings, game, ending).c_str());
    // Points into shown, so it is good only while the caller keeps that list unchanged. With
    // several members installed the first one counts.
    const component_ref* installed_member = nullptr;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const component_ref& m = shown[k];
        Util::log_and_print("%2d] %s", static_cast<int>(k + 1), m.name.c_str());
        if (m.installed) {
            Util::log_and_print("%s\n",
                                get_trans(strings, game, prompt_currently_installed).c_str());
            if (installed_member == nullptr) {
                installed_member = &m;
            }
        } else {
            Util::log_and_print("\n");
        }
    }
    return installed_member;
}

// The member the player typed the number of: installed again when it is
// installed, else installed once the others are uninstalled. Whether the
// answer is accepted (a number naming no member is not).
bool install_chosen(install_state& st, const group_question& q,
                    const std::vector<component_ref>& shown, const std::string& typed) {
    tp_run& run = st.run;
    long long k = 0;
    // With three members shown, "2" picks shown[1], while "0", "4" and "abc" are refused before
    // anything is uninstalled.
    if (!Util::int_of_string_opt(typed, k) || k < 1 || k > static_cast<long long>(shown.size())) {
        return false;
    }
    const component_ref& chosen = shown[static_cast<std::size_t>(k - 1)];
    if (chosen.installed) {
        return handle_letter(st, answer::install, chosen);
    }
    Util::log_or_print("Uninstalling All Other Subcomponents of [%s]\n", q.name.c_str());
    for (const component_ref& m : shown) {
        if (m.installed) {
            component_ref listed = m;
            // Read from the log again, because uninstalling one member may have taken out a later
            // installed one for a while: with A installed before B, removing A first removes B
            // temporarily, and the flag gathered earlier would not show it.
            listed.temporarily = run.session().log.temporarily_uninstalled(run.tp2_name, m.number);
            handle_letter(st, answer::uninstall, listed);
        }
    }
    Util::log_or_print("Done Uninstalling All Other Subcomponents of [%s]\n", q.name.c_str());
    component_ref fresh = chosen;
    fresh.installed = false;
    fresh.temporarily = false;
    handle_letter(st, answer::yes, fresh);
    return true;
}

}  // namespace

// One round of the SUBCOMPONENT question.
round_outcome subcomp_round(install_state& st, group_question& q) {
    tp_run& run = st.run;
    round_outcome out;
    bool forced = false;
    const std::vector<component_ref> shown = shown_members(st, q, forced);
    if (shown.empty()) {
        out.accepted = true;
        return out;
    }
    // Worked out after shown_members, which may just have set q.uninstalled.
    const bool still_installed = q.was_installed && !q.uninstalled;
    const component_ref* installed_member =
        put_group_question(run.strings(), run.game, q, shown, forced, still_installed);
    const std::string typed = Util::uppercase(read_answer(run.session().engine));
    out.answered = true;
    answer a = answer_of(typed);
    // For a member that was only taken out for a while, declining a change means putting it back.
    if (installed_member != nullptr && installed_member->temporarily && a == answer::no) {
        a = answer::reinstall;
    }
    if (a == answer::no && (still_installed || !forced)) {
        out.accepted = true;
        return out;
    }
    if (a == answer::quit) {
        // Quitting concerns no particular member, but handle_letter takes one; the list is not
        // empty here.
        out.accepted = handle_letter(st, answer::quit, shown.front());
        return out;
    }
    if (a == answer::reinstall || (a == answer::uninstall && !forced)) {
        if (installed_member != nullptr) {
            handle_letter(st, a, *installed_member);
            out.accepted = true;
        }
        return out;
    }
    if (a == answer::uninstall) {
        return out;
    }
    // A refused no in a forced group also ends up here, fails as a number and leaves the round
    // unaccepted.
    out.accepted = install_chosen(st, q, shown, typed);
    return out;
}

}  // namespace Tp
