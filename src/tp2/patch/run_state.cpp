/*
 * Resets the dialogue and language layers, in that order.
 */
#include "tp2/patch/run_state.h"

#include "dialogues/run_state.h"
#include "tp2/language/run_state.h"

namespace Tp {

void reset_patch_run() {
    Dlg::reset_run();
    Tparser::reset_run();
}

}  // namespace Tp
