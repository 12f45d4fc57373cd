#pragma once
// Module initialisation in dependency order: the option parser first, the
// foundation, then each layer upward, the driver's main module last.

#include <string>
#include <vector>

namespace Main {

void init_modules(const std::vector<std::string>& words);

}  // namespace Main
