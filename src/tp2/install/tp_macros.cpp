#include "tp2/install/tp_macros.h"

#include "foundation/failure.h"

namespace Tp {

void load_standard_macros(const text_list& names) {
    if (!names.empty()) {
        throw Util::Failure("the standard macros are not supported by this build");
    }
}

}  // namespace Tp
