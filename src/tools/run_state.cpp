#include "tools/run_state.h"

#include "dialogues/run_state.h"
#include "tp2/install/run_state.h"

namespace Main {

void reset_tools_run() {
    Dlg::reset_run();
    Tp::reset_run();
}

}  // namespace Main
