#include "foundation/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

#include "foundation/case_ins.h"
#include "foundation/stop.h"

extern char** environ;

namespace Util {

namespace {

// The stop signal that ended a command, or 0. The shell reports a command it
// ran and a signal ended as the status 128 + the signal.
int stop_signal_of(int status) {
    if (WIFSIGNALED(status) && is_stop_signal(WTERMSIG(status))) {
        return WTERMSIG(status);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) > 128 &&
        is_stop_signal(WEXITSTATUS(status) - 128)) {
        return WEXITSTATUS(status) - 128;
    }
    return 0;
}

// The command gets the stop signals unblocked, whatever the calling thread
// blocks. Their handlers become the defaults at exec; a signal the run was
// started ignoring (under nohup, say) stays ignored, as with system().
struct spawn_attributes {
    spawn_attributes() {
        ::posix_spawnattr_init(&attr);
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            sigdelset(&mask, s);
        }
        ::posix_spawnattr_setsigmask(&attr, &mask);
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    ~spawn_attributes() { ::posix_spawnattr_destroy(&attr); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;

    posix_spawnattr_t attr;
};

}  // namespace

int run_shell(Case_ins::resolver& paths, const std::string& command) {
    std::fflush(nullptr);
    const spawn_attributes a;
    char sh[] = "sh";
    char dash_c[] = "-c";
    std::string text = command;
    char* argv[] = {sh, dash_c, text.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, &a.attr, argv, environ) == 0) {
        // A stop signal that interrupts the wait is noted by its handler; the
        // command is still waited for, so nothing of the run goes on beside it.
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        status = st;
        if (const int s = stop_signal_of(st)) {
            note_stop(s);
        }
    }
    paths.forget();
    return status;
}

}  // namespace Util
