#pragma once
// The installer: runs one parsed TP2 file from start to end (language,
// decisions per component, questions, carrying out each answer with backups
// and rollback, the re-install pass, the installation log).

#include <string>

#include "tp2/install/tp_handlers.h"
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

}  // namespace Tp
