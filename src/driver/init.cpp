#include "driver/init.h"

#include <cstdlib>

#include "driver/main.h"
#include "driver/myarg.h"
#include "foundation/util.h"
#include "tp2/language/tlexer.h"

namespace Main {

void init_modules(const std::vector<std::string>& words) {
    Myarg::init(words, std::getenv("TERM"));
    Util::st().argv = words;
    Tlexer::init();
}

}  // namespace Main
