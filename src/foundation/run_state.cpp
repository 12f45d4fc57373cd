/*
 * Puts the foundation back by calling each module's own reset in turn, keeping no state here.
 */
#include "foundation/run_state.h"

#include "foundation/context.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/util.h"

namespace Util {

void reset_run() {
    reset();
    reset_contexts();
    // A timer still running loses its label and its time so far.
    Stats::reset();
    Regex::reset();
    reset_files();
    reset_stop();
}

}  // namespace Util
