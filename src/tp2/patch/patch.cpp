/*
 * Runs one patch node on a buffer: the READ pass looks at the contents first, then a visit on the
 * node's type moves them into the matching carry_out overload, whose return value is the new file.
 * Inner patches come back through patch_context, which carries the file name and game along, so
 * they take the same path one level deeper. The bounds check and the value evaluation that the
 * overloads share are here too.
 */
#include "tp2/patch/patch.h"

#include "foundation/nesting.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"
#include "tp2/patch/patch_read.h"

namespace Tp {

std::string patch_context::process_patch2(std::string contents, const tp_patch& patch) const {
    return interp.process_patch2(file, game, std::move(contents), patch);
}

Dc::strings& patch_context::strings() const {
    return interp.state().strings();
}
Var::store& patch_context::vars() const {
    return interp.state().vars();
}

Bcs::ids_cache& patch_context::ids() const {
    return interp.state().ids();
}

component_state* patch_context::component() const {
    const auto& running = interp.handlers().component;
    return running ? running() : nullptr;
}

namespace {

constexpr int max_patch_depth = 1000;
// Shared by all interpreters, so nesting that passes through another interpreter counts towards
// the same limit.
int patch_depth = 0;

template <class Node>
concept carried_out = requires(const patch_context& ctx, std::string contents, const Node& node) {
    carry_out(ctx, std::move(contents), node);
};

static_assert(check_each_node<Pat::node>([]<class Node>() {
    static_assert(carried_out<Node>,
                  "every patch node has its carry_out overload (patch_cases.h or a family "
                  "header it includes)");
    return true;
}));

}  // namespace

std::string patch_interpreter::process_patch2(const std::string& file, Load::game& game,
                                              std::string contents, const tp_patch& patch) const {
    const Util::nesting_guard depth(patch_depth, max_patch_depth, "patches");
    const patch_context ctx{*this, file, game};
    // Must come before the visit, which moves contents away. The timer starts after it, so the
    // READ pass is not counted.
    process_patch1(file, state_->strings(), game, evaluator(), contents, patch);
    Stats::timer t("process_patch2");
    return std::visit(
        [&]<class Node>(const Node& node) -> std::string {
            // A node without its overload has stopped the build above; this
            // keeps the message to that check.
            if constexpr (carried_out<Node>) {
                return carry_out(ctx, std::move(contents), node);
            } else {
                return contents;
            }
        },
        *patch);
}

void bounds_check_write(const patch_context& ctx, std::size_t length, long long offset,
                        long long size, std::string_view data) {
    const long long l = static_cast<long long>(length);
    // Compares with l - size instead of adding, so a huge offset cannot overflow. With 10 bytes
    // and size 4, offset 6 passes and 7 fails.
    if (offset >= 0 && size >= 0 && size <= l && offset <= l - size) {
        return;
    }
    // Joined, so the data shows whole, NUL bytes included.
    std::string line = Util::sprintf("ERROR: illegal %d-byte write (", static_cast<int>(size));
    line += data;
    line += Util::sprintf(") offset %d of %d-byte file ", static_cast<int>(offset),
                          static_cast<int>(l));
    line += ctx.file;
    line += '\n';
    Util::log_and_print_text(line);
    throw Util::Failure(ctx.file + ": write out of bounds");
}

eval_env patch_interpreter::evaluator() const {
    return state_->evaluator(&handlers_.log, handlers_.eval);
}

std::int32_t eval_pe(const patch_context& ctx, const tp_pe& value) {
    return eval_pe(ctx.strings(), ctx.game, value, ctx.interp.evaluator());
}

}  // namespace Tp
