#include "driver/init.h"

#include "driver/main.h"
#include "foundation/arch.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "tp2/language/tlexer.h"

namespace Main {

void init_modules(const std::vector<std::string>& words) {
    Util::set_command_line(words);
    Var::init();
    Arch2::associate_these();
    Tlexer::init();
}

}  // namespace Main
