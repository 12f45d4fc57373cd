#pragma once
// Putting right what a stopped run left. The first run that installs or
// uninstalls in a game folder calls this once, after reading the log and
// before anything else changes: every piece of work the journal names is
// finished, newest first. A component that was being installed (or rolled
// back) and that the log does not list as installed is rolled back from its
// uninstall list and backup copies; an uninstall is finished and the log
// updated (a component removed only for a while is installed again by the
// re-install pass of the first TP2 file). What was done is said in one line;
// the details go to the log file.
//
// Nothing is done when string changes would have to be put back into tables
// this run does not write (it stops, saying to add --tlkout), and the run
// stops when something cannot be put back (the journal keeps it for the next
// run).

#include "tp2/install/tp_handlers.h"

namespace Load {
struct game;
}

namespace Tp {

void recover_stopped_run(Load::game& game, const tp_handlers& handlers);

}  // namespace Tp
