#include "strings/run_state.h"

#include "resources/run_state.h"
#include "strings/local_strings.h"

namespace Dc {

void reset_run() {
    Load::reset_run();
    Dlg::reset_local_strings();
}

}  // namespace Dc
