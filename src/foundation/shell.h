#pragma once
// Shell commands of TP2 files (AT_NOW, AT_EXIT, AT_UNINSTALL and their kin),
// run through /bin/sh and waited for. Their exit codes are their own
// business, with one exception: a command ended by a stop signal (SIGINT,
// SIGTERM, SIGHUP) is a stop of the run. Ctrl-C reaches the command and the
// run alike; system() would ignore it in the run while the command runs, so
// the command would die and the installation go on as if nothing happened.
// Here the run goes on noting stop signals while it waits, and a command that
// a stop signal ended (killed by it, or the shell's status 128 + the signal)
// counts as that signal received: the run stops at its next safe point
// (foundation/stop.h).

#include <string>

namespace Case_ins {
class resolver;
}

namespace Util {

// Runs command with "/bin/sh -c" after flushing every output stream, and
// returns its wait status, or -1 when no shell could be started. The command
// may have created, renamed or removed any file: the folder indexes of paths
// (the game's resolver) are forgotten afterwards.
int run_shell(Case_ins::resolver& paths, const std::string& command);

}  // namespace Util
