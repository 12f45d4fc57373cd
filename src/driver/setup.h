#pragma once
// Setup-program mode: a copy of the program whose name contains "setup" (say
// Setup-MyMod) is that mod's installer. It logs to <NAME>.DEBUG, saves new
// strings into the game's own dialog.tlk and dialogf.tlk, waits for Enter at
// exit, and finds the mod's TP2 file from its own name when none was given.

#include <string>
#include <vector>

#include "driver/main.h"

namespace Main {

// The second "-"-separated part of a program name: MYMOD for SETUP-MYMOD, MY
// for SETUP-MY-MOD, empty without a "-". One "-" at the very start is ignored.
std::string mod_name_of(const std::string& program_name);
// The TP2 files a setup program looks for, in the order it tries them.
std::vector<std::string> setup_tp2_candidates(const std::string& program_name);

void setup_mode(run& r);

}  // namespace Main
