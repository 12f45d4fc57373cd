/*
 * Resets the script layer by forwarding to the reset of the strings layer.
 */
#include "scripts/run_state.h"

#include "strings/run_state.h"

namespace Bcs {

void reset_run() {
    Dc::reset_run();
}

}  // namespace Bcs
