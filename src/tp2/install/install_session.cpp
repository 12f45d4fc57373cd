/*
 * Gives TP2 code the run's session, with a Failure in place of a null pointer, and prints its
 * success lines.
 */
#include "tp2/install/install_session.h"

#include "foundation/failure.h"
#include "foundation/util.h"
#include "tp2/install/tp_handlers.h"

namespace Tp {

install_session& tp_handlers::session() const {
    if (run_session == nullptr) {
        throw Util::Failure("the installer runs without its session");
    }
    return *run_session;
}

void print_installed_this_run(const install_session& session) {
    for (const std::string& line : session.installer.installed_this_run) {
        // Passed as an argument, so a percent sign in the line is not read as a format.
        Util::log_and_print("%s", line.c_str());
    }
}

}  // namespace Tp
