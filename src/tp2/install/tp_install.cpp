/*
 * Takes one TP2 file from its language choice to a saved log. handle_tp builds the run and its
 * install_state, then component_pass fills st.plan with a decision per component, lets the group
 * or bulk questions change it, and walks the components. handle_component checks the requirements
 * against the planned decision and either acts through handle_letter or asks. Component failures
 * stop at guarded, which reports them and lets the pass go on, while ended answers and stops
 * travel up to handle_tp. There, finish puts temporarily removed components back before the log is
 * saved.
 */
#include "tp2/install/tp_install.h"

#include <algorithm>
#include <exception>

#include "dialogues/tra_load.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_options.h"
#include "tp2/install/tp_questions.h"
#include "tp2/install/tp_subcomp.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace Tp {

using decision = component_decision;

// A component the plan doesn't mention is asked about.
component_decision install_state::decision(long long n) const {
    auto it = plan.find(n);
    return it == plan.end() ? decision::ask : it->second;
}

// Called at the start of the pass and again after a component's error. The default strings go in
// first and the language's TRA files are loaded after them; with no language chosen, the defaults
// are all it sets.
void lang_init(tp_run& run) {
    init_default_strings(run.strings());
    const tp_lang* lang = run.language;
    if (lang == nullptr) {
        return;
    }
    run.vars().set_string("LANGUAGE", lang->lang_dir);
    Util::log_and_print("Using Language [%s]\n", lang->lang_name.c_str());
    run.vars().set_string("TP2_FILE_NAME", run.tp2_name);
    Util::log_or_print("[%s] has %d top-level TRA files\n", lang->lang_name.c_str(),
                       static_cast<int>(lang->lang_tra_files.size()));
    for (const std::string& tra : lang->lang_tra_files) {
        Dc::handle_tra_filename(*run.game.paths, run.strings(), Util::slashes(tra));
    }
}

namespace {

bool contains(const std::vector<long long>& list, long long n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// specified_components is enough by itself, even with both lists empty.
bool forced_lists(const install_options& o) {
    return o.specified_components || !o.force_install_list.empty() ||
           !o.force_uninstall_list.empty();
}

template <class F>
bool any_mod_flag(const tp_mod& mod) {
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (flag.get_if<F>()) {
            return true;
        }
    }
    return false;
}

// The per-component error handler, called while a failure is being handled.
// True when the question counts as answered (skipped automatically).
bool handle_error_generic(install_state& st, bool auto_skip, const std::string& name) {
    const std::string what = Util::printable_current();
    Load::game& game = st.run.game;
    Dc::strings& strings = st.run.strings();
    // The run goes on after this error, but its exit status still reports a failure.
    Util::set_exit_status(1);
    Util::log_and_print("ERROR: %s\n", what.c_str());
    // The mail request names the log file, so it is left out when there is no log.
    if (Util::log_channel() != nullptr) {
        Util::log_and_print("%s %s %s %s\n", get_trans(strings, game, prompt_please_email).c_str(),
                            Util::log_file_name().c_str(),
                            get_trans(strings, game, prompt_email_to).c_str(),
                            st.run.tp.author.c_str());
    }
    if (auto_skip) {
        Util::log_and_print("Automatically Skipping [%s] because of error.\n", name.c_str());
    }
    // The component may have stopped anywhere in its work, so the language variables and texts are
    // set up again before the next question is printed.
    lang_init(st.run);
    // False makes the asking loops put the same question again.
    return auto_skip;
}

// Runs f, which says whether its question is answered, under the
// per-component error handler. The end of the answers and immediate exits
// are not component failures.
template <class F>
bool guarded(install_state& st, bool auto_skip, const std::string& name, F f) {
    // Ended answers must be caught ahead of the general case: handled as a component error, they
    // would make ask_about_module repeat a question nobody can answer, without end. In the general
    // case, exceptions that are not failures leave through rethrow_unless_failure before the
    // handler can report them.
    try {
        return f();
    } catch (const answers_ended&) {
        throw;
    } catch (...) {
        Util::rethrow_unless_failure();
        return handle_error_generic(st, auto_skip, name);
    }
}

// With decisions fixed by the options, an error counts as answered and the component is passed
// over; otherwise the player is asked again.
bool auto_skip_default(const install_options& o) {
    return o.always_yes || forced_lists(o);
}

// The component question, until an answer is accepted.
void ask_about_module(install_state& st, const tp_mod& mod, long long n, const std::string& name,
                      bool auto_skip) {
    tp_run& run = st.run;
    for (bool accepted = false; !accepted;) {
        accepted = guarded(st, auto_skip, name, [&] {
            // Looked up anew on each round, because a failed attempt can change whether the
            // component is installed, and with it the choices offered.
            const component_ref c = component_now(run, mod, n, name);
            Util::log_and_print(
                "\n%s%s%s", get_trans(run.strings(), run.game, prompt_install_component).c_str(),
                name.c_str(),
                get_trans(run.strings(), run.game,
                          c.installed ? prompt_installed_choices : prompt_not_installed_choices)
                    .c_str());
            const bool done = handle_letter(st, answer_of(read_answer(run.session().engine)), c);
            return done;
        });
    }
}

bool group_asked(const install_state& st, const Dlg::tlk_string& group) {
    return std::find(st.asked_subcomp_groups.begin(), st.asked_subcomp_groups.end(), group) !=
           st.asked_subcomp_groups.end();
}
void note_asked(install_state& st, const Dlg::tlk_string& group) {
    if (!group_asked(st, group)) {
        st.asked_subcomp_groups.push_back(group);
    }
}

// Puts one question for a whole group. The first member that reaches this point asks it; for the
// later members, the group is found in asked_subcomp_groups and a line is logged instead.
void ask_about_module_with_subcomp(install_state& st, const Dlg::tlk_string& group) {
    tp_run& run = st.run;
    group_question q{group, text_of(run.strings(), run.game, group),
                     any_member_of_subcomp_group_installed(run, group)};
    if (group_asked(st, group)) {
        Util::log_or_print("Already Asked About [%s]\n", q.name.c_str());
        return;
    }
    // Noted before asking, so a question that ends in an error is not put again by the next
    // member.
    note_asked(st, group);
    for (bool accepted = false; !accepted;) {
        bool answered = false;
        accepted = guarded(st, auto_skip_default(st.run.handlers.options.install), q.name, [&] {
            const round_outcome r = subcomp_round(st, q);
            // Skipped when subcomp_round throws. answered then stays false and the loop ends
            // below, even if guarded asked for another round.
            answered = r.answered;
            return r.accepted;
        });
        // A failure before the question was put (a predicate or an uninstall
        // that fails) would fail the same way on every round.
        if (!answered) {
            accepted = true;
        }
    }
}

// A requirement of the component failed; what the decision becomes.
decision preproc_fail(decision d, bool installed, bool uninstall, const std::string& name,
                      const std::string& message) {
    // Neither decision would install anything, so a failed requirement changes nothing. This also
    // keeps the message single: if two requirements of a new component fail, the first prints
    // SKIPPING and returns leave_as_is, and the second stops here.
    if (d == decision::leave_as_is || d == decision::uninstall_now) {
        return d;
    }
    // An installed component is not skipped silently. It is removed when the caller passes
    // uninstall as true, and otherwise the player decides, even if the plan said install_now.
    if (installed) {
        return uninstall ? decision::uninstall_now : decision::ask;
    }
    Util::log_and_print("\n%s: [%s]\n\t%s\n", "SKIPPING", name.c_str(), message.c_str());
    return decision::leave_as_is;
}

// The log still lists a component that was taken out temporarily, so both queries are needed to
// tell whether it is in the game at this moment.
bool installed_now(const installation_log& log, const std::string& tp2, long long n) {
    return log.already_installed(tp2, n) && !log.temporarily_uninstalled(tp2, n);
}

void handle_component(install_state& st, long long n, const tp_mod& mod) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Dc::strings& strings = run.strings();
    decision d = st.decision(n);
    const installation_log& log = run.session().log;
    const bool installed = log.already_installed(run.tp2_name, n);
    const bool temporarily = log.temporarily_uninstalled(run.tp2_name, n);
    const std::string name = text_of(strings, game, mod.mod_name);
    // Changes just the undecided case, and does so ahead of the checks below, so that a failed
    // requirement can still turn the default installation into a skip.
    if (d == decision::ask && !installed && any_mod_flag<Mod_flag::INSTALL_BY_DEFAULT>(mod)) {
        d = decision::install_now;
    }
    for (const tp_mod_flag& flag : mod.mod_flags) {
        // Overrides the decision reached so far, install_now included. preproc_fail leaves both
        // results alone, so later flags cannot revive the component.
        if (const auto* dep = flag.get_if<Mod_flag::DEPRECATED>()) {
            if (installed) {
                Util::log_and_print("\nNOTE: [%s] is deprecated. Uninstalling!\n\t%s\n",
                                    name.c_str(), text_of(strings, game, dep->message).c_str());
                d = decision::uninstall_now;
            } else {
                d = decision::leave_as_is;
            }
        } else if (const auto* r = flag.get_if<Mod_flag::REQUIRE_COMPONENT>()) {
            // A missing requirement passes true, so an installed component that depended on it is
            // removed. The forbidding and predicate checks below pass false, which asks the player
            // about an installed component instead.
            if (!installed_now(run.session().log, r->tp2_file, r->component)) {
                d = preproc_fail(d, installed, true, name, text_of(strings, game, r->message));
            }
        } else if (const auto* f = flag.get_if<Mod_flag::FORBID_COMPONENT>()) {
            if (installed_now(run.session().log, f->tp2_file, f->component)) {
                d = preproc_fail(d, installed, false, name, text_of(strings, game, f->message));
            }
        } else if (const auto* p = flag.get_if<Mod_flag::REQUIRE_PREDICATE>()) {
            // Evaluated whatever the decision is by now, so the condition also runs for components
            // that will be left alone.
            if (!is_true(eval_pe(st.run, p->condition))) {
                d = preproc_fail(d, installed, false, name, text_of(strings, game, p->message));
            }
        }
    }
    // These two actions are looked for before any action runs, so an unsuitable component is
    // turned away with nothing changed. Only the component's top-level actions are looked at.
    for (const tp_action& a : mod.mod_actions) {
        if (const auto* r = a.get_if<Act::REQUIRE_FILE>()) {
            if (!zarn_file_exists(*game.paths, game.key, r->file)) {
                d = preproc_fail(d, installed, true, name, text_of(strings, game, r->message));
            }
        } else if (const auto* f = a.get_if<Act::FORBID_FILE>()) {
            if (zarn_file_exists(*game.paths, game.key, f->file)) {
                d = preproc_fail(d, installed, false, name, text_of(strings, game, f->message));
            }
        }
    }
    const auto group = subcomp_group(mod);
    const component_ref c{mod, n, name, installed, temporarily};
    switch (d) {
        case decision::install_now:
        case decision::uninstall_now: {
            const answer a = d == decision::install_now ? answer::yes : answer::uninstall;
            // The result is not used: a planned step is tried once, and after an error the pass
            // goes on to the next component.
            guarded(st, auto_skip_default(st.run.handlers.options.install), name,
                    [&] { return handle_letter(st, a, c); });
            break;
        }
        case decision::leave_as_is:
            // Left as is means the state before the run, so a component that was removed on the
            // way is put back here.
            if (temporarily) {
                handle_letter(st, answer::install, c);
            }
            // One member left alone settles its group: a later member whose decision is ask finds
            // the group noted and puts no question.
            if (group) {
                note_asked(st, *group);
            }
            break;
        case decision::ask:
            if (group) {
                ask_about_module_with_subcomp(st, *group);
            } else {
                ask_about_module(st, mod, n, name,
                                 auto_skip_default(st.run.handlers.options.install));
            }
            break;
    }
}

// The order of the tests is the priority of the options. A number in both force lists is
// installed, because the install test comes first.
decision initial_decision(const installation_log& log, const install_options& o,
                          const std::string& tp2, long long i, const tp_mod& mod) {
    const bool installed = log.already_installed(tp2, i);
    const bool uninstall = o.always_uninstall || contains(o.force_uninstall_list, i);
    if (o.always_yes || contains(o.force_install_list, i)) {
        return decision::install_now;
    }
    // Nothing can be removed from a component that isn't installed, so it is left alone rather
    // than asked about.
    if (uninstall) {
        return installed ? decision::uninstall_now : decision::leave_as_is;
    }
    if (o.always_reinstall) {
        return installed ? decision::install_now : decision::leave_as_is;
    }
    // With no lists, plain components are asked about, while members of a display group wait for a
    // yes to their group's question in component_pass. With lists, a component in neither is left
    // alone: a force_install_list of 3 leaves component 5 as is.
    if (o.force_install_list.empty() && o.force_uninstall_list.empty()) {
        return hasgroup(mod) ? decision::leave_as_is : decision::ask;
    }
    return decision::leave_as_is;
}

// Asks the question until the upper-cased answer is one of accepted.
std::string ask_until(const engine_state& engine, const std::string& question,
                      const std::string& accepted) {
    for (;;) {
        Util::log_and_print("\n%s", question.c_str());
        const std::string answer = Util::uppercase(read_answer(engine));
        // Exactly one letter is accepted: with "YN", "y" passes, while "yes" and an empty line
        // repeat the question. An exception from read_answer is the other way out of the loop.
        if (answer.size() == 1 && accepted.find(answer[0]) != std::string::npos) {
            return answer;
        }
    }
}

// Turns one or two bulk answers into plan entries. Answer A writes nothing, so the initial
// decisions stand. The first question changes plain components that aren't installed and the
// second those that are, so for them neither answer undoes the other.
void high_level_questions(install_state& st, long long distinct, bool some_installed,
                          bool some_not_installed) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Dc::strings& strings = run.strings();
    const auto numbers = component_numbers(run.tp);
    Util::log_and_print("\n%s %lld %s",
                        run.vars().get_string(get_trans(strings, game, prompt_mod_has)).c_str(),
                        distinct, get_trans(strings, game, prompt_distinct_components).c_str());
    auto group_has_installed = [&](const tp_mod& m) {
        const auto g = subcomp_group(m);
        return g && any_member_of_subcomp_group_installed(run, *g);
    };
    // Leaves alone the components on one side of want_installed. A subcomponent is judged by its
    // group: with want_installed false, a group with no installed member is left alone whole,
    // while one with an installed member keeps its plan. A forced subcomponent that meets its
    // requirements is installed in either case.
    auto quick = [&](long long i, const tp_mod& m, bool want_installed) {
        const bool member = subcomp_group(m).has_value();
        if (member && subcomp_forced(m) && !fails_requirements(run, m)) {
            st.plan[i] = decision::install_now;
        } else if (member) {
            if (group_has_installed(m) == want_installed) {
                st.plan[i] = decision::leave_as_is;
            }
        } else if (run.session().log.already_installed(run.tp2_name, i) == want_installed) {
            st.plan[i] = decision::leave_as_is;
        }
    };
    if (some_not_installed) {
        const std::string a =
            ask_until(run.session().engine,
                      get_trans(strings, game, prompt_what_with_not_installed), "AIRQSX");
        for (const auto& [i, m] : numbers) {
            const bool member = subcomp_group(*m).has_value();
            if (a == "I" || a == "R") {
                // Subcomponents are alternatives to choose between, so a bulk install still has to
                // ask about them.
                if (member) {
                    st.plan[i] = decision::ask;
                } else if (!run.session().log.already_installed(run.tp2_name, i)) {
                    st.plan[i] = decision::install_now;
                }
            } else if (a == "Q" || a == "S") {
                quick(i, *m, false);
            }
        }
        if (a == "X") {
            st.select_by_name = true;
        }
    }
    if (some_installed) {
        const std::string a = ask_until(
            run.session().engine, get_trans(strings, game, prompt_what_with_installed), "AIRQSUX");
        for (const auto& [i, m] : numbers) {
            const bool member = subcomp_group(*m).has_value();
            if (a == "I" || a == "R") {
                if (member) {
                    st.plan[i] = decision::ask;
                } else if (run.session().log.already_installed(run.tp2_name, i)) {
                    st.plan[i] = decision::install_now;
                }
            } else if (a == "Q" || a == "S") {
                quick(i, *m, true);
            } else if (a == "U") {
                // Prepares the loop below and must run before it. If 2 is the installed one of
                // members 1, 2 and 3, this leaves all three as they are, then the next loop sets 2
                // to uninstall_now. Without it, 1 and 3 could still bring up the group's question.
                if (member && group_has_installed(*m)) {
                    st.plan[i] = decision::leave_as_is;
                }
            }
        }
        if (a == "U") {
            for (const auto& [i, m] : numbers) {
                if (run.session().log.already_installed(run.tp2_name, i)) {
                    st.plan[i] = decision::uninstall_now;
                }
            }
        }
        if (a == "X") {
            st.select_by_name = true;
        }
    }
}

// Asks about the components whose name contains the typed text in any case, so "pack" finds "Item
// Pack". It goes straight to ask_about_module: the plan and the requirement checks of
// handle_component are not consulted. An empty line ends the search.
void select_by_name(install_state& st) {
    tp_run& run = st.run;
    for (;;) {
        Util::log_and_print("\n%s", get_trans(run.strings(), run.game, prompt_module_name).c_str());
        std::string search;
        try {
            search = read_answer(run.session().engine);
        } catch (const answers_ended&) {
            return;  // as an empty line
        }
        if (search.empty()) {
            return;
        }
        const std::string wanted = Util::uppercase(search);
        for (const auto& [n, mod] : numbered_components(run.tp)) {
            const std::string name = text_of(run.strings(), run.game, mod->mod_name);
            if (Util::uppercase(name).find(wanted) != std::string::npos) {
                // True makes an error count as answered, so the search goes on instead of
                // repeating the question.
                ask_about_module(st, *mod, n, name, true);
            }
        }
    }
}

// The language: preset from --language or, when nobody is asked, the log.
long long choose_language(const tp_run& run) {
    // Needs at least one language; component_pass does not call it for a file without any.
    const install_options& o = run.handlers.options.install;
    const long long count = static_cast<long long>(run.tp.languages.size());
    if (count == 1) {
        return 0;
    }
    std::optional<long long> preset;
    // A forced install list alone does not count here: installing may need a language the log
    // doesn't hold, so the player is still asked for it.
    const bool unattended = o.always_yes || o.always_uninstall || o.always_reinstall ||
                            (!o.force_uninstall_list.empty() && o.force_install_list.empty());
    if (unattended) {
        // The logged index is checked against the current count, since the file may list fewer
        // languages than when it was installed. An index that no longer fits leads to the
        // question.
        if (auto logged = run.session().log.installed_lang_index(run.tp2_name);
            logged && *logged >= 0 && *logged < count) {
            preset = *logged;
        }
    }
    // Tested last, so it wins over the logged language. With 3 languages, 0 to 2 are taken and 5
    // is ignored.
    if (o.forced_language >= 0 && o.forced_language < count) {
        preset = o.forced_language;
    }
    return preset ? *preset : ask_language(run.session().engine, run.tp.languages);
}

void component_pass(install_state& st) {
    tp_run& run = st.run;
    const tp_file& tp = run.tp;
    const install_options& o = run.handlers.options.install;
    run.vars().set_string("TP2_AUTHOR", tp.author);
    run.vars().set_string("TP2_FILE_NAME", run.tp2_name);
    if (!tp.languages.empty()) {
        const long long index = choose_language(run);
        // Set before lang_init, which reads the language from the run.
        run.language = &tp.languages[static_cast<std::size_t>(index)];
        run.language_index = index;
    }
    lang_init(run);

    const auto numbers = component_numbers(tp);
    long long distinct = 0;
    std::vector<Dlg::tlk_string> subgroups;
    // A group of subcomponents counts as one: three plain components and two groups of four make
    // 5.
    for (const tp_mod& m : tp.components) {
        const auto g = subcomp_group(m);
        if (!g) {
            ++distinct;
        } else if (std::find(subgroups.begin(), subgroups.end(), *g) == subgroups.end()) {
            subgroups.push_back(*g);
            ++distinct;
        }
    }
    bool some_installed = false;
    bool some_not_installed = false;
    std::vector<Dlg::tlk_string> installed_groups;
    for (const auto& [i, m] : numbers) {
        const auto g = subcomp_group(*m);
        if (run.session().log.already_installed(run.tp2_name, i)) {
            some_installed = true;
            if (g) {
                // Noted so that the alternatives found later in the walk don't count as something
                // still to install.
                installed_groups.push_back(*g);
            }
        } else if (!any_mod_flag<Mod_flag::DEPRECATED>(*m) &&
                   (!g || std::find(installed_groups.begin(), installed_groups.end(), *g) ==
                              installed_groups.end())) {
            some_not_installed = true;
        }
    }
    for (const auto& [i, m] : numbers) {
        st.plan[i] = initial_decision(run.session().log, o, run.tp2_name, i, *m);
    }
    bool any_group = false;
    // Walked from the back and reversed afterwards, which orders the groups by their last
    // appearance: components in groups A, B, A give B, then A.
    for (auto it = tp.components.rbegin(); it != tp.components.rend(); ++it) {
        if (auto g = findgroup(*it)) {
            any_group = true;
            if (std::find(st.groups.begin(), st.groups.end(), *g) == st.groups.end()) {
                st.groups.push_back(*g);
            }
        }
    }
    std::reverse(st.groups.begin(), st.groups.end());

    bool ask_every_flag = false;
    for (const tp_flag& f : tp.flags) {
        ask_every_flag = ask_every_flag || f.get_if<Flag::ASK_EVERY_COMPONENT>() != nullptr;
    }
    const bool unattended =
        o.always_yes || o.always_uninstall || o.always_reinstall || forced_lists(o);
    // The bulk questions need at least 5 distinct components and a player to answer them, and give
    // way to display groups, which have their own questions below.
    if (distinct > 4 && !unattended && !o.ask_every && !ask_every_flag && !any_group) {
        high_level_questions(st, distinct, some_installed, some_not_installed);
    }
    if (any_group && !unattended) {
        for (const Dlg::tlk_string& g : st.groups) {
            const std::string question =
                run.vars().get_string(get_trans(run.strings(), run.game, prompt_display_group)) +
                text_of(run.strings(), run.game, g) +
                get_trans(run.strings(), run.game, prompt_display_group_choices);
            if (ask_until(run.session().engine, question, "YN") == "Y") {
                for (const auto& [i, m] : numbers) {
                    if (is_my_group(*m, g)) {
                        // Only a yes changes the plan. After a no, the members keep the
                        // leave_as_is that initial_decision gave them.
                        st.plan[i] = decision::ask;
                    }
                }
            }
        }
    }
    if (st.select_by_name) {
        select_by_name(st);
    } else {
        // Every numbered component passes through here, also those planned as leave_as_is, since
        // they may have been removed temporarily and need putting back.
        for (const auto& [n, mod] : numbered_components(tp)) {
            handle_component(st, n, *mod);
        }
    }
}

}  // namespace

void handle_tp(Load::game& game, const tp_handlers& handlers, const std::string& tp2_name,
               const tp_file& tp) {
    installation_log& log = handlers.session().log;

    // The file's ALLOW_MISSING names and SCRIPT_STYLE hold for this file only.
    auto& missing = game.ok_missing_list;
    const std::vector<std::string> old_missing = missing;
    const Load::script_style old_style = game.script_style;
    // A destructor does this, so both settings return on every way out, the rethrow at the end
    // included. It is declared before the run and is therefore destroyed after it.
    struct restore_flags {
        Load::game& game;
        std::vector<std::string> missing;
        Load::script_style style;
        ~restore_flags() {
            game.ok_missing_list = std::move(missing);
            game.script_style = style;
        }
    } restore{game, old_missing, old_style};
    std::vector<std::string> allowed;
    for (const tp_flag& f : tp.flags) {
        if (const auto* a = f.get_if<Flag::ALLOW_MISSING>()) {
            allowed.insert(allowed.end(), a->files.begin(), a->files.end());
        } else if (const auto* s = f.get_if<Flag::SCRIPT_STYLE>()) {
            game.script_style = s->style;
        }
    }
    // Put ahead of the names already there, in the order the file gives them.
    missing.insert(missing.begin(), allowed.begin(), allowed.end());

    tp_run run(game, tp, tp2_name, handlers);
    install_state st(run);
    run.interactive = true;

    // Whatever ends the component pass, the components it removed on the way
    // are put back and the log is written, so the log always says what the
    // game holds. A run that must stop (a signal, or files it could not put
    // back) puts nothing back: the log keeps those components as temporarily
    // uninstalled and the next run installs them again.
    auto finish = [&](bool stopping) {
        // Cleared before process runs, so components put back there do not count as the player's
        // request.
        run.interactive = false;
        if (!stopping && !handlers.session().journal.blocked) {
            // process works from a copy, so the log's own entries may change while components are
            // put back; its result then replaces them.
            std::vector<log_entry> entries = log.entries;
            log.entries = process(game, handlers, entries);
        }
        log.save(handlers.session().engine.strings(), game, handlers.options.install.quick_log);
    };
    std::exception_ptr failure;
    bool stopping = false;
    try {
        component_pass(st);
    } catch (const answers_ended&) {
        // The questions stopped unanswered: not a finished installation, but
        // not a failure of the run either. The components installed so far
        // stay, so the run must go on to its end, where their new strings are
        // saved; stopping it here would leave them pointing past the string
        // table.
        Util::set_exit_status(1);
        Util::log_and_print("ERROR: %s\n", Util::printable_current().c_str());
        finish(false);
        return;
    } catch (const Util::Stopped&) {
        Util::set_exit_status(1);
        failure = std::current_exception();
        stopping = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Outside the try block, so an error while finishing a good pass reaches the caller.
        finish(false);
        return;
    }
    try {
        Util::stop_hold hold;
        finish(stopping);
    } catch (...) {
        // Printed and dropped, so that a second error does not hide the one that ended the pass.
        Util::log_and_print("ERROR: %s\n", Util::printable_current().c_str());
    }
    std::rethrow_exception(failure);
}

}  // namespace Tp
