#pragma once
// The SUBCOMPONENT question of a group, one round at a time: the members it
// shows, the question put, the answer carried out. The installer
// (tp_install.cpp) asks rounds until one is accepted.

#include <string>

#include "strings/tlk_string.h"
#include "tp2/install/tp_install.h"

namespace Tp {

// The SUBCOMPONENT question of one group, across its rounds.
struct group_question {
    const Dlg::tlk_string& group;
    std::string name;    // the group's text
    bool was_installed;  // a member was installed when the question began
    // A member was removed because its predicate no longer holds: the group
    // is not installed when the question comes again.
    bool uninstalled = false;
};

struct round_outcome {
    bool accepted = false;  // the question is done
    bool answered = false;  // a line was read
};

// One round of the question.
round_outcome subcomp_round(install_state& st, group_question& q);

}  // namespace Tp
