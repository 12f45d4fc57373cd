#include "driver/run_state.h"

#include "driver/main.h"
#include "driver/myarg.h"
#include "driver/out.h"
#include "tools/run_state.h"

namespace Main {

void reset_run() {
    reset_tools_run();
    Myarg::st() = Myarg::state();
    st() = state();
    reset_theout();
}

}  // namespace Main
