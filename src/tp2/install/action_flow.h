#pragma once
// The actions of control flow, variables, macros, included files, messages and shell commands.

#include "tp2/install/action.h"

namespace Tp {

}  // namespace Tp
