// Variables set by actions, the READLN question and the random seed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/arch.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "tp2/install/action_flow.h"
#include "tp2/install/component_run.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_flow.h"

namespace Tp {

void run_action(tp_run& run, const Act::CLEAR_MEMORY&) {
    Util::log_and_print("Clearing the memory.\n");
    // The installer's variables for this file survive the clearing. One that
    // is not set (LANGUAGE in a file without languages) stays unset rather
    // than failing the action.
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
    for (const char* name : {"TP2_AUTHOR", "LANGUAGE", "TP2_FILE_NAME"}) {
        const std::string key = std::string("%") + name + "%";
        std::optional<std::string> value;
        if (run.vars().is_set(key)) {
            value = run.vars().get_string_exact(key);
        }
        kept.emplace_back(name, std::move(value));
    }
    run.vars().clear_var();
    run.vars().all_the_assoc();
    for (const auto& [name, value] : kept) {
        if (value) {
            run.vars().set_string(name, *value);
        }
    }
    Arch2::associate_these(run.vars());
}

void run_action(tp_run& run, const Act::OUTER_SET& a) {
    const std::int32_t v = eval_pe(run, a.value);
    run.vars().set_int32(eval_pe_str(run.vars(), a.variable), v);
}

void run_action(tp_run& run, const Act::OUTER_SPRINT& a) {
    const std::string name = eval_pe_str(run.vars(), a.variable);
    run.vars().set_string(
        name, run.vars().get_string(eval_pe_tlk_str(run.strings(), run.vars(), run.game, a.value)));
}

void run_action(tp_run& run, const Act::OUTER_TEXT_SPRINT& a) {
    // A new binding above the current one: inside a macro it covers the local
    // of that name, and the macro's end removes this binding, not the local.
    const std::string name = eval_pe_str(run.vars(), a.variable);
    run.vars().add_local_string(name, run.vars().get_string(eval_pe_str(run.vars(), a.value)));
}

void run_action(tp_run& run, const Act::ACTION_READLN& a) {
    readln(run.session().engine, run.component, a.variable, run.interactive);
}

void run_action(tp_run& run, const Act::RANDOM_SEED& a) {
    eval_state& state = run.patches.state().eval;
    const int_errors_off quiet(state);
    try {
        seed_random(state, static_cast<std::uint32_t>(eval_pe(run, a.seed)));
    } catch (const Util::Error&) {
        seed_random_from_system(state);
    }
}

}  // namespace Tp
