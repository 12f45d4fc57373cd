#pragma once
// The overloads of run_action, one per action node. A family of actions
// declares its overloads in its own header (included at the end) and defines
// them in its own file; the dispatch in action.cpp picks the overload of the
// node's type. A node whose overload is missing falls to the deleted template
// below, and a check in action.cpp stops the build naming the node.

#include <string>

#include "foundation/failure.h"
#include "tp2/install/action.h"

namespace Tp {

template <class Node>
void run_action(tp_run&, const Node&) = delete;

}  // namespace Tp

#include "tp2/install/action_compile.h"
#include "tp2/install/action_copy.h"
#include "tp2/install/action_flow.h"
#include "tp2/install/action_kits.h"
#include "tp2/install/action_strings.h"
