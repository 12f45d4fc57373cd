#pragma once
// Reading compiled-script (BCS) text into the script model. The caller makes
// the lexer buffer and pushes its parse context (Util::parse_file, or a
// context_guard around a text); errors are reported in the located form and
// end the read, except a missing integer in an action, which is reported and
// read as 0.

#include <string>
#include <vector>

#include "foundation/context.h"
#include "scripts/bcs.h"

namespace Bcsparser {

Bcs::script bcs_file(Util::lexbuf& lb);

// A located PARSE message after which the parse goes on.
void report(const std::string& message);

// The parse's state, used by the grammar's actions.
struct driver {
    explicit driver(Util::lexbuf& lb) : lb(lb) {}
    Util::lexbuf& lb;
    Bcs::script result;

    std::int32_t omitted_int();
    // The object of a group holding these numbers before the rectangle and
    // these after the name: 12, 13 or 14 numbers choose the layout.
    Bcs::object_param object(const std::vector<std::int32_t>& numbers, const Bcs::rect& r,
                             std::string name, const std::vector<std::int32_t>& after);
};

}  // namespace Bcsparser
