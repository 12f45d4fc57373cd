#include "tp2/install/run_state.h"

#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/patch/run_state.h"

namespace Tp {

installer_state& installer() {
    static installer_state s;
    return s;
}

void reset_run() {
    reset_patch_run();
    installer() = installer_state();
    reset_log();
    reset_journal();
}

}  // namespace Tp
