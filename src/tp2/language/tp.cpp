#include "tp2/language/tp.h"

#include "foundation/failure.h"

namespace Tp {

// Reaching an empty handle is a fault in the code that built the tree, never
// something a TP2 text can cause; failing keeps it from becoming a crash.
void empty_node() {
    throw Util::Failure("empty TP2 syntax-tree node");
}

}  // namespace Tp
