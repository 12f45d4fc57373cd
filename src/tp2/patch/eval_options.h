#pragma once
// The value evaluator's option cell: with debug_value on, every outermost value
// evaluation prints a trace line.

namespace Tp {

struct eval_options {
    bool debug_value = false;
};

inline eval_options& eval_opts() {
    static eval_options o;
    return o;
}
inline void reset_eval_options() {
    eval_opts() = eval_options{};
}

}  // namespace Tp
