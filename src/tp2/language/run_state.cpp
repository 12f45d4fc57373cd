/*
 * Forwards the run's reset to Dc, as this layer keeps no per-run value.
 */
#include "tp2/language/run_state.h"

#include "strings/run_state.h"

namespace Tparser {

void reset_run() {
    Dc::reset_run();
}

}  // namespace Tparser
