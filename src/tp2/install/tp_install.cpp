#include "tp2/install/tp_install.h"

#include "foundation/failure.h"

namespace Tp {

void handle_tp(Load::game&, const tp_handlers&, const std::string&, const tp_file&) {
    throw Util::Failure("installing TP2 files is not supported by this build");
}

}  // namespace Tp
