/*
 * Hands the command line to Util first, then sets up the TP2 lexer.
 */
#include "driver/init.h"

#include "driver/main.h"
#include "foundation/util.h"
#include "tp2/language/tlexer.h"

namespace Main {

void init_modules(const std::vector<std::string>& words) {
    Util::set_command_line(words);
    Tlexer::init();
}

}  // namespace Main
