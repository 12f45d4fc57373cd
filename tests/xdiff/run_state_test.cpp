// The text diff keeps no state of its own: its tests' run is the foundation's.
#include "foundation/run_state.h"

#include "support/fresh_run.h"

void Support::reset_run_state() {
    Util::reset_run();
}
