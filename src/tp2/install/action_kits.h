#pragma once
// The actions of ADD_KIT, ADD_MUSIC, ADD_PROJECTILE, ADD_SPELL and MAKE_BIFF.

#include "tp2/install/action.h"

namespace Tp {

}  // namespace Tp
