#pragma once
// The file handlers: file arguments sorted by extension, and the parsers and
// compilers the TP2 installer reaches through the handlers passed to it.

#include <string>

#include "driver/main.h"

namespace Main {

// The anonymous-argument handler: sorts a file argument into its list, selects
// dialogue states N or N-M, or rejects the word (status 4).
void handleArg(run& r, const std::string& word);

}  // namespace Main
