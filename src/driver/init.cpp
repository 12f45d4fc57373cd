#include "driver/init.h"

#include <cstdlib>

#include "driver/main.h"
#include "driver/myarg.h"
#include "foundation/util.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tph.h"

namespace Main {

void init_modules(const std::vector<std::string>& words) {
    Myarg::init(words, std::getenv("TERM"));
    Util::set_command_line(words);
    Tlexer::init();
    Tph::init();
}

}  // namespace Main
