#pragma once
// The file handlers: file arguments sorted by extension, and the parsers and
// compilers the TP2 installer reaches through the handlers passed to it.

#include <functional>
#include <string>

#include "driver/main.h"

namespace Main {

// The anonymous-argument handler: sorts a file argument into its list, selects
// dialogue states N or N-M, or rejects the word (status 4).
void handleArg(run& r, const std::string& word);

}  // namespace Main

namespace Main {

// Gives the BAF compiler, which sits below the dialogue layer, and the TP2
// grammar their way to turn texts into string references.
void install_script_string_handlers();

}  // namespace Main

namespace Main {

// Reprints BAF action text through the script printer, each string reference
// shown by the printer; text that is not valid BAF comes back unchanged.
std::string reprint_d_action(const std::string& text,
                             const std::function<std::string(long long)>& printer);

}  // namespace Main
