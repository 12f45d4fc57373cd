#include "foundation/text.h"

namespace Util {

// Compiled on first use and kept, whatever the regexp cache does.
const Regex::pattern& line_break_regexp() {
    static const Regex::pattern p = Regex::regexp("[\r\n]");
    return p;
}

const Regex::pattern& line_breaks_regexp() {
    static const Regex::pattern p = Regex::regexp("[\r\n]+");
    return p;
}

const Regex::pattern& blanks_regexp() {
    static const Regex::pattern p = Regex::regexp("[ \t]+");
    return p;
}

const Regex::pattern& non_blanks_regexp() {
    static const Regex::pattern p = Regex::regexp("[^ \t\n\r]+");
    return p;
}

}  // namespace Util
