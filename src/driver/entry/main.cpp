// The program's entry point: initialises every module in dependency order, then
// runs the command line.

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/init.h"
#include "driver/main.h"

int main(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    Main::init_modules(words);
    return Main::entry();
}
