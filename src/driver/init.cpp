#include "driver/init.h"

#include <cstdlib>

#include "driver/main.h"
#include "driver/myarg.h"
#include "foundation/arch.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tph.h"

namespace Main {

void init_modules(const std::vector<std::string>& words) {
    Myarg::init(words, std::getenv("TERM"));
    Util::set_command_line(words);
    Var::init();
    Arch2::associate_these(Var::transitional());
    Tlexer::init();
    Tph::init();
}

}  // namespace Main
