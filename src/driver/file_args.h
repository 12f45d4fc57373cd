#pragma once
// The anonymous-argument handler: the words of the command line that are not
// options, sorted by extension into the run's file lists.

#include <string>

#include "driver/main.h"

namespace Main {

// Sorts a file argument into its list, selects dialogue states N or N-M, or
// rejects the word (status 4).
void handle_arg(run& r, const std::string& word);

}  // namespace Main
