/*
 * Passes the reset of the run down to the tools layer.
 */
#include "driver/run_state.h"

#include "tools/run_state.h"

namespace Main {

void reset_run() {
    reset_tools_run();
}

}  // namespace Main
