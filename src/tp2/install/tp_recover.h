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
// Nothing is done when a piece of work lacks what it needs: its component's
// backup folder (which the installer makes before the journal names it, so
// only a mod folder moved or deleted takes it away) or, when its uninstall
// commands are to run, its TP2 file; nor when string changes would have to be
// put back into tables this run does not write (it stops, saying to add
// --tlkout). The run also stops when something cannot be put back. Either way
// the journal keeps the work for the next run, and the message names the
// component, what is in the way with the system's reason, and the player's
// two ways out: mend it and run again, or move the journal away, and what
// that gives up.

#include "tp2/install/tp_handlers.h"

namespace Load {
struct game;
}

namespace Tp {

void recover_stopped_run(Load::game& game, const tp_handlers& handlers);

}  // namespace Tp
