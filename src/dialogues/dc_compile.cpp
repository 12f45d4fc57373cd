#include "dialogues/dc_compile.h"

#include "foundation/failure.h"

namespace Dc {

std::vector<pending_action>& pending_d_actions() {
    static std::vector<pending_action> v;
    return v;
}

std::map<std::string, Dlg::dlg>& available_dlgs() {
    static std::map<std::string, Dlg::dlg> m;
    return m;
}

void dc(Load::game&, const std::vector<pending_action>&) {
    throw Util::Failure("the D compiler is not supported by this build");
}

void clear_state() {
    pending_d_actions().clear();
    available_dlgs().clear();
}

}  // namespace Dc
