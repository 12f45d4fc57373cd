#pragma once
// The value evaluator's options, handed to each evaluation: with debug_value
// on, every outermost value evaluation prints a trace line.

namespace Tp {

struct eval_options {
    bool debug_value = false;
};

}  // namespace Tp
