#pragma once
// Setup-program mode: a program whose name contains "setup" installs the TP2
// file its name selects.

#include "driver/main.h"

namespace Main {

void setup_mode(run& r);

}  // namespace Main
