#pragma once
// Shared text patterns and two small utilities many modules use.

#include <optional>
#include <utility>

#include "foundation/failure.h"
#include "foundation/regex.h"

namespace Util {

// One line-break byte: [\r\n].
const Regex::pattern& line_break_regexp();
// A run of line-break bytes: [\r\n]+.
const Regex::pattern& line_breaks_regexp();
// A run of blanks and tabs, the column separator of tables: [ \t]+.
const Regex::pattern& blanks_regexp();
// One word: [^ \t\n\r]+.
const Regex::pattern& non_blanks_regexp();

// The value inside x; Failure("value_of_option None") when there is none.
template <class T>
T value_of_option(std::optional<T> x) {
    if (!x) {
        throw Failure("value_of_option None");
    }
    return std::move(*x);
}

inline bool bool_xor(bool a, bool b) {
    return a != b;
}

}  // namespace Util
