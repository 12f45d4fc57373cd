#pragma once
// A test grammar of sums and products. Its texts are lists of items: a number,
// a braced text that is itself parsed as a sum ({...}), as a product (*{...}),
// or tried as a sum that counts as 0 when it fails (?{...}), and "!" that
// fails with a plain Failure. Entry points: 1 sum, 2 product.

#include <string>

#include "foundation/context.h"

namespace Nest {

struct driver {
    explicit driver(Util::lexbuf& lb) : lb(lb) {}

    Util::lexbuf& lb;
    int entry = 1;  // the start token still to hand out, 0 once handed
    long long result = 0;
    std::string group;  // the braced text being read
    int group_depth = 0;
    void* scanner = nullptr;

    long long number(const std::string& digits);
    long long nested(int entry, const std::string& text);
    long long attempt(const std::string& text);
    [[noreturn]] void fail();
};

// Parses the buffer from the given entry point; the caller pushed its context.
long long parse(int entry, Util::lexbuf& lb);
// Parses a text with a context of its own.
long long parse_string(int entry, const std::string& name, const std::string& text);

// The deepest (parse depth, context depth) seen by an action of any parse.
struct depths {
    std::size_t parses = 0;
    std::size_t contexts = 0;
};
depths& deepest();

}  // namespace Nest
