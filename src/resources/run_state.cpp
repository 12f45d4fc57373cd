/*
 * Passes the reset straight on to the foundation layer below.
 */
#include "resources/run_state.h"

#include "foundation/run_state.h"

namespace Load {

void reset_run() {
    Util::reset_run();
}

}  // namespace Load
