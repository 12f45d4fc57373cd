/*
 * Passes the reset straight down to Load, adding no step.
 */
#include "strings/run_state.h"

#include "resources/run_state.h"

namespace Dc {

void reset_run() {
    Load::reset_run();
}

}  // namespace Dc
