#pragma once
// The installer: runs one parsed TP2 file from start to end (language,
// decisions per component, questions, carrying out each answer with backups
// and rollback, the re-install pass, the installation log).
//
// Component numbers are positions in the file from 0, except that DESIGNATED n
// numbers its component n and the undesignated ones after it go on from n+1
// (get_nth_module in tp_modules.h). get_last_module_index is one more than the
// last number when nothing is designated; loops over the numbers visit only
// the numbers that have a component, so a huge DESIGNATED costs nothing.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "strings/tlk_string.h"
#include "tp2/install/action.h"
#include "tp2/install/tp_handlers.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_questions.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp.h"

namespace Load {
struct game;
}

namespace Tp {

// Runs the TP2 file tp, parsed from tp2_name, against the game with the
// driver's handlers. Failures that end the run reach the caller; a failing
// component is reported and recorded in the exit status.
void handle_tp(Load::game& game, const tp_handlers& handlers, const std::string& tp2_name,
               const tp_file& tp);

// What to do with one component number.
enum class component_decision { install_now, uninstall_now, leave_as_is, ask };

// The state of one TP2 file's installation.
struct install_state {
    explicit install_state(tp_run& run) : run(run) {}
    tp_run& run;
    // By component number; a number missing here is asked about.
    std::map<long long, component_decision> plan;
    std::vector<Dlg::tlk_string> groups;                // GROUP names, in question order
    std::vector<Dlg::tlk_string> asked_subcomp_groups;  // SUBCOMPONENT groups done
    bool select_by_name = false;

    component_decision decision(long long n) const;
};

// Numbering.
long long get_last_module_index(const tp_file& tp);
// Every component with its number, in file order.
std::vector<std::pair<long long, const tp_mod*>> numbered_components(const tp_file& tp);
// The component numbers from 0 to the last index that have a component, in
// increasing order, each with the first component of that number.
std::vector<std::pair<long long, const tp_mod*>> component_numbers(const tp_file& tp);

// SUBCOMPONENT and GROUP queries over a component's flags.
bool subcomp_predicate(const tp_run& run, const tp_mod& mod);
bool subcomp_forced(const tp_mod& mod);
std::optional<Dlg::tlk_string> findgroup(const tp_mod& mod);
bool hasgroup(const tp_mod& mod);
bool is_my_group(const tp_mod& mod, const Dlg::tlk_string& group);
bool any_member_of_subcomp_group_installed(const tp_run& run, const Dlg::tlk_string& group);
// A flag or a REQUIRE_FILE / FORBID_FILE action of the component fails, in the
// run's game.
bool fails_requirements(const tp_run& run, const tp_mod& mod);
// Which of those comes first: the flags in order, then REQUIRE_FILE and
// FORBID_FILE among the actions.
enum class unmet { none, deprecated, requirement };
unmet first_unmet_requirement(const tp_run& run, const tp_mod& mod);

// The language's set-up: default prompts, LANGUAGE, TP2_FILE_NAME and the
// language's TRA files loaded into the current translation table.
void lang_init(tp_run& run);

// One component as the questions and the answers see it: the component, its
// number, its text in the current language and what the log says of it.
struct component_ref {
    const tp_mod& mod;
    long long number;
    std::string name;
    bool installed = false;    // the log lists it, also while it is removed for a while
    bool temporarily = false;  // removed for a while, to be installed again
};
// Component mod, number n, named name, with what the log says of it now.
component_ref component_now(const tp_run& run, const tp_mod& mod, long long n, std::string name);

// Carries out one answer for component c: install and yes install, reinstall
// reinstalls, no declines, uninstall uninstalls, quit skips the rest. True
// when the answer was carried out or declined (the question is done), false
// when it must be asked again. A failure while installing is rolled back and
// then reaches the caller.
bool handle_letter(install_state& st, answer a, const component_ref& c);

// The re-install pass over log, oldest first: every temporarily uninstalled
// component is installed again (non-interactively) or, when it fails its
// requirements, marked permanently uninstalled. Returns the new log.
std::vector<log_entry> process(Load::game& game, const tp_handlers& handlers,
                               const std::vector<log_entry>& log);

}  // namespace Tp
