#pragma once
// What the installer tests share: the run's strings, IDS maps and variables,
// and the installer's session over them, owned together as a run owns them.

#include "foundation/var.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/install/install_session.h"

namespace Support {

struct session_fixture {
    session_fixture() = default;
    // The session refers to the members beside it: a copy would refer to
    // the original's.
    session_fixture(const session_fixture&) = delete;
    session_fixture& operator=(const session_fixture&) = delete;

    // Everything made afresh, for a test that starts another run in place.
    void restart() {
        strings = Dc::strings();
        ids = Bcs::ids_cache();
        vars = Var::store();
        session = Tp::install_session(strings, ids, vars);
    }

    // Declared before the session, which is made over them.
    Dc::strings strings;
    Bcs::ids_cache ids;
    Var::store vars;
    Tp::install_session session{strings, ids, vars};
};

}  // namespace Support
