#include "tp2/patch/run_state.h"

#include "scripts/run_state.h"
#include "tp2/language/run_state.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/eval_options.h"
#include "tp2/patch/patch_text.h"

namespace Tp {

void reset_patch_run() {
    Bcs::reset_run();
    Tparser::reset_run();
    engine().reset();
    reset_eval();
    reset_eval_options();
    reset_text_patch_hooks();
}

}  // namespace Tp
