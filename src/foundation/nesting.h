#pragma once
// A limit on how deep a recursive interpreter may go. A TP2 macro or an
// included file that calls itself would otherwise recurse until the stack is
// gone; no real mod nests anywhere near the limits the interpreters use.

#include "foundation/failure.h"
#include "foundation/util.h"

namespace Util {

class nesting_guard {
public:
    // Counts one level in depth; past max fails with "<what> nested more than
    // <max> deep (a macro or an included file that calls itself?)".
    nesting_guard(int& depth, int max, const char* what) : depth_(depth) {
        if (depth_ >= max) {
            throw Failure(Util::sprintf(
                "%s nested more than %d deep (a macro or an included file that calls itself?)",
                what, max));
        }
        ++depth_;
    }
    ~nesting_guard() { --depth_; }
    nesting_guard(const nesting_guard&) = delete;
    nesting_guard& operator=(const nesting_guard&) = delete;

private:
    int& depth_;
};

}  // namespace Util
