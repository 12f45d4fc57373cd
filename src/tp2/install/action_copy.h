#pragma once
// The actions of COPY, COPY_EXISTING(_REGEXP), COPY_LARGE, COPY_RANDOM and COPY_ALL_GAM_FILES.

#include "tp2/install/action.h"

namespace Tp {

}  // namespace Tp
