#pragma once
// The patch interpreter: a patch changes the contents of one file held in
// memory. process_patch2 runs the READ pass of the patch, then carries the
// patch out under the timer "process_patch2" and returns the new contents.
// Patches holding patches (loops, conditions, inner patches, macros, includes)
// call it again for each inner patch, so every patch at every depth has its own
// READ pass just before it runs.
//
// One interpreter exists per TP2 file, made by the installer with the action
// interpreter of that file, which INNER_ACTION reaches through
// patch_handlers; the TPP reader and the D and DLG converters, which sit
// below, are called directly.
//
// Each patch node is carried out by an overload of carry_out (patch_cases.h),
// one file per family of patches; a node without one fails when it runs.

#include <functional>
#include <string>
#include <string_view>

#include "foundation/util.h"
#include "scripts/bcs_options.h"
#include "tp2/language/tp.h"
#include "tp2/patch/component.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/eval_options.h"

namespace Load {
struct game;
}
namespace Dc {
class strings;
}
namespace Var {
class store;
}

namespace Tp {

class patch_interpreter;
struct engine_state;

// What every patch sees while it runs. The contents travel beside it.
struct patch_context {
    const patch_interpreter& interp;
    const std::string& file;  // the file being patched, for messages
    Load::game& game;

    // Carries out an inner patch on contents, READ pass first.
    std::string process_patch2(std::string contents, const tp_patch& patch) const;
    // The component being installed, or null (patch_handlers::component).
    component_state* component() const;
    // The run's strings, which the engine's tables hold.
    Dc::strings& strings() const;
    // The run's IDS maps, which the engine's tables refer to as well.
    Bcs::ids_cache& ids() const;
    // The run's variables, which the engine's tables hold.
    Var::store& vars() const;
};

// What the installer hands the patches of the current TP2 file: the action
// interpreter, which sits above this layer, whether the file's components are
// processed at the player's request, the installation log's queries, and the
// run's options for values and for the scripts patches compile (the
// foundation's flags come with the game, Load::game::flags). Unset (a patch
// run without an installer), INNER_ACTION fails and nothing is installed.
struct patch_handlers {
    // INNER_ACTION: one action of the current TP2 file.
    std::function<void(Load::game&, const tp_action&)> process_action;
    // The component being installed, null outside one; unset: none.
    std::function<component_state*()> component;
    // PATCH_READLN reads an answer while this holds, and replays the
    // component's recorded ones otherwise (the closing re-install pass); unset:
    // it reads.
    std::function<bool()> interactive;
    // MOD_IS_INSTALLED's answers from the installation log, which sits above.
    log_queries log;
    eval_options eval;
    Bcs::presence_options presence;
};

class patch_interpreter {
public:
    // state: the macros and parsed include files of the run, which outlive
    // the interpreter.
    patch_interpreter(patch_handlers handlers, engine_state& state, const tp_file* tp = nullptr)
        : handlers_(std::move(handlers)), state_(&state), tp_(tp) {}

    // Carries out one patch on contents and returns the result: the same
    // buffer changed in place, or a new one. A failure reaches the caller,
    // which keeps its own copy when it needs the contents as they were.
    std::string process_patch2(const std::string& file, Load::game& game, std::string contents,
                               const tp_patch& patch) const;

    const patch_handlers& handlers() const { return handlers_; }
    // The run's macros and parsed include files (and its way of reading a
    // line), which patches define and use.
    engine_state& state() const { return *state_; }
    // What a value of this file is evaluated with: the run's evaluator state,
    // the log's queries and the options.
    eval_env evaluator() const;
    // The parsed TP2 file, when there is one.
    const tp_file* tp() const { return tp_; }

private:
    patch_handlers handlers_;
    engine_state* state_;  // a pointer, so a test can put in another interpreter
    const tp_file* tp_;
};

// A write of size bytes at offset into contents of length L is allowed when
// offset >= 0 and offset + size <= L; otherwise prints the illegal-write line
// showing data and fails with "<file>: write out of bounds". Call it once the
// data is computed and before any byte is written.
void bounds_check_write(const patch_context& ctx, std::size_t length, long long offset,
                        long long size, std::string_view data);

// A value evaluated in the game with the interpreter's evaluator options.
std::int32_t eval_pe(const patch_context& ctx, const tp_pe& value);

}  // namespace Tp
