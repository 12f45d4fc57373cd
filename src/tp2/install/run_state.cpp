/*
 * Passes the whole reset on to the patch layer's own reset.
 */
#include "tp2/install/run_state.h"

#include "tp2/patch/run_state.h"

namespace Tp {

void reset_run() {
    reset_patch_run();
}

}  // namespace Tp
