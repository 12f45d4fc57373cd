#pragma once
// The standard macros a TP2 file asks for with its LOAD flag.

#include "tp2/language/tp.h"

namespace Tp {

// Builds each named standard macro into the engine's macro tables.
void load_standard_macros(const text_list& names);

}  // namespace Tp
