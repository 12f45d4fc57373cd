#include "scripts/run_state.h"

#include "scripts/bcs_ids.h"
#include "strings/run_state.h"

namespace Bcs {

void reset_run() {
    Dc::reset_run();
    reset_ids_cache();
}

}  // namespace Bcs
