#pragma once
// File arguments sorted by extension, and BAF action text reprinted for the
// dialogue tools.

#include <functional>
#include <string>

#include "driver/main.h"

namespace Main {

// The anonymous-argument handler: sorts a file argument into its list, selects
// dialogue states N or N-M, or rejects the word (status 4).
void handleArg(run& r, const std::string& word);

}  // namespace Main

namespace Main {

// Reprints BAF action text through the script printer, each string reference
// shown by the printer; text that is not valid BAF comes back unchanged.
std::string reprint_d_action(const std::string& text,
                             const std::function<std::string(long long)>& printer);

}  // namespace Main
