/*
 * Resets the dialogue layer by forwarding to the script layer's reset.
 */
#include "dialogues/run_state.h"

#include "scripts/run_state.h"

namespace Dlg {

void reset_run() {
    Bcs::reset_run();
}

}  // namespace Dlg
