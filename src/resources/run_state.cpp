#include "resources/run_state.h"

#include "foundation/run_state.h"
#include "resources/load.h"

namespace Load {

void reset_run() {
    Util::reset_run();
    reset();
}

}  // namespace Load
