/*
 * Runs the shared IDS scan with parentheses and commas allowed inside names.
 */
#include "scripts/idslexer2.h"

namespace Idslexer2 {

Idslexer::token initial(Util::lexbuf& lb) {
    return Idslexer::scan(lb, true);
}

}  // namespace Idslexer2
