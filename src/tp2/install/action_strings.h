#pragma once
// The actions of STRING_SET, STRING_SET_EVALUATE and STRING_SET_RANGE.

#include "tp2/install/action.h"

namespace Tp {

}  // namespace Tp
