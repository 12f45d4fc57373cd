#pragma once
// What the installer needs from the driver, which sits above it: the run's
// installer session, the parts of the run's options it reads, the way to queue
// another TP2 file and the saving of the string tables the run writes.
// The parsers and compilers of the lower layers (TP2, TRA, D, DLG and script
// files) are called directly. The driver fills one set per TP2 file; tests
// fill what they need.

#include <functional>
#include <string>

#include "foundation/util.h"
#include "scripts/bcs_options.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/eval_options.h"

namespace Load {
struct game;
}

namespace Tp {

struct install_session;

// How the run keeps the string tables: which of them it writes (--tlkout,
// --ftlkout) and the write itself, which first appends the queued new
// strings and sets its flag once a table on disk is replaced (also when it
// then fails, the other table not written). A run that writes neither keeps
// them in memory to its end.
struct string_saving {
    bool dialog = false;
    bool dialogf = false;
    std::function<void(Load::game&, bool& written)> save;
    bool saves() const { return (dialog || dialogf) && save; }
};

// The parts of the run's options that a TP2 file reads: how it is installed,
// how its values are evaluated and how the scripts it compiles are checked.
// The foundation's flags (the internal-debugging option) it reads from the
// game it installs into (Load::game::flags), the run's one value.
struct tp_options {
    install_options install;
    eval_options eval;
    Bcs::presence_options presence;
};

struct tp_handlers {
    // The run's installer session (install_session.h), which the driver owns
    // and every TP2 file of the run shares; reached through session().
    install_session* run_session = nullptr;
    // A copy of the run's, for this TP2 file.
    tp_options options;
    // Queues another TP2 file to run after the current one (for an action or
    // an uninstall command); unset: Failure("cannot handle recursive\nTP2
    // invocation at this time").
    std::function<void(const std::string&)> enqueue_tp2;
    // The string tables the run writes, saved after every component and after
    // an uninstall puts strings back; unset: not saved.
    string_saving strings;

    // The run's session; Failure when none was handed over.
    install_session& session() const;
};

}  // namespace Tp
