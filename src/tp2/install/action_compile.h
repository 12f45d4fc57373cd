#pragma once
// The actions of COMPILE, EXTEND_TOP/BOTTOM, APPEND, APPEND_COL and SET_COL.

#include "tp2/install/action.h"

namespace Tp {

}  // namespace Tp
