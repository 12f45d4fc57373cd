#include "dialogues/run_state.h"

#include "dialogues/dlg.h"
#include "scripts/run_state.h"

namespace Dlg {

void reset_run() {
    Bcs::reset_run();
    reset();
}

}  // namespace Dlg
