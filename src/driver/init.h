#pragma once
// Module initialisation in dependency order: the foundation, then each layer
// upward. The command line is the run's, handed to Main::entry.

#include <string>
#include <vector>

namespace Main {

void init_modules(const std::vector<std::string>& words);

}  // namespace Main
