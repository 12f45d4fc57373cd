/*
 * Signals are handled in two steps: the handler only stores a number, and ordinary code polls for
 * it through check_stop, which turns it into a thrown Stopped. The handler writes nothing but
 * noted_signal, because very little may be done inside a signal handler; announced and holds are
 * plain variables that only normal code touches. A live stop_hold delays the throw without losing
 * the signal.
 */
#include "foundation/stop.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>

#include "foundation/util.h"

namespace Util {

namespace {

volatile sig_atomic_t noted_signal = 0;
bool announced = false;
int holds = 0;

// A later signal replaces an earlier one here, while note_stop keeps the first: SIGINT followed by
// SIGTERM leaves SIGTERM noted.
void note(int signo) {
    noted_signal = signo;
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

const char* signal_name(int signo) {
    switch (signo) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

void catch_stop_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = note;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a read waiting for an answer returns at once.
    sa.sa_flags = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(s, &sa, nullptr);
    }
}

void block_stop_signals() {
    sigset_t set = stop_set();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock_stop_signals() {
    sigset_t set = stop_set();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int stop_signal() {
    return noted_signal;
}

void note_stop(int signo) {
    if (noted_signal == 0) {
        noted_signal = signo;
    }
}

bool is_stop_signal(int signo) {
    return signo == SIGINT || signo == SIGTERM || signo == SIGHUP;
}

void check_stop() {
    // Read once, so that the test and the name in the message agree even if another signal arrives
    // in between.
    const int s = noted_signal;
    if (s == 0 || holds > 0) {
        return;
    }
    // The signal stays noted: a handler that swallowed this stop must not
    // let the run go on.
    if (!announced) {
        announced = true;
        log_and_print("\nStopping: %s received.\n", signal_name(s));
    }
    throw Stopped(sprintf("Interrupted(\"%s\")", signal_name(s)));
}

// A count rather than a flag lets holds nest: check_stop stays quiet until the last one is
// destroyed.
stop_hold::stop_hold() {
    ++holds;
}
stop_hold::~stop_hold() {
    --holds;
}

void reset_stop() {
    noted_signal = 0;
    announced = false;
    holds = 0;
}

}  // namespace Util
