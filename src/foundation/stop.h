#pragma once
// Stopping the run cleanly. Ctrl-C (SIGINT), SIGTERM and a closed terminal
// (SIGHUP) only note the signal; the run notices it at the next safe point (an
// action about to run, a file about to be backed up, a line being read) and
// throws Stopped there, so the component being installed is rolled back and
// the installation log saved before the run ends with status 1. A stop that
// arrives while the game folder is being put back (a rollback, an uninstall,
// saving the log) waits until that work is done.
//
// Stopped is also how the installer ends a run whose game folder must be put
// right before anything else changes (a restore that could not finish). It is
// a Control, so every handler of failures lets it through.

#include <string>

#include "foundation/failure.h"

namespace Util {

struct Stopped : Control {
    explicit Stopped(std::string text) : text(std::move(text)) {}
    const char* name() const override { return text.c_str(); }
    std::string text;  // its printable form
};

// Installs the handlers. The signals are delivered to the calling thread only
// when the other threads block them (block_stop_signals).
void catch_stop_signals();
// Blocks the three signals in the calling thread.
void block_stop_signals();
// Unblocks them in the calling thread.
void unblock_stop_signals();

// The signal noted and not yet acted on, or 0.
int stop_signal();
// Notes signo as the handlers would, unless a signal is noted already: how a
// shell command that a stop signal ended stops the run (foundation/shell.h).
void note_stop(int signo);
// Whether signo is one of the three stop signals.
bool is_stop_signal(int signo);
// Throws Stopped when a signal was noted and no stop_hold is in force; the
// first time prints "\nStopping: %s received.\n" (the signal's name). The
// signal stays noted, so every later check stops too.
void check_stop();

// While one lives, check_stop does nothing: the work it guards runs to its end.
class stop_hold {
public:
    stop_hold();
    ~stop_hold();
    stop_hold(const stop_hold&) = delete;
    stop_hold& operator=(const stop_hold&) = delete;
};

// Forgets a noted signal, for tests.
void reset_stop();

}  // namespace Util
