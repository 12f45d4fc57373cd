#pragma once
// Between the two halves of the evaluator: the arithmetic core (eval.cpp) and
// the predicates that look at files, the game and dialogues
// (eval_predicates.cpp). Not for other modules.

#include <cstdint>
#include <string>

#include "tp2/language/tp.h"
#include "tp2/patch/eval.h"

namespace Case_ins {
class resolver;
}
namespace Load {
struct game;
}
namespace Dc {
class strings;
}

namespace Tp::detail {

// A value without the timer and the trace line: inner values and the rules the
// predicates build.
std::int32_t eval(Dc::strings& strings, Load::game& game, const eval_env& env, const tp_pe& value);
// The string value with its %name% references substituted.
std::string eval_substituted(const Var::store& vars, const tp_pe_string& value);

std::int32_t eval_game_is(Dc::strings& strings, Load::game& game, const eval_env& env,
                          const std::string& games);
std::int32_t eval_state_which_says(Dc::strings& strings, Load::game& game, const eval_env& env,
                                   const Pe::STATE_WHICH_SAYS& v);
std::int32_t eval_file_exists_in_game(Load::game& game, const std::string& name);
std::int32_t eval_file_is_in_compressed_bif(Load::game& game, const Var::store& vars,
                                            const tp_pe_string& file);
std::int32_t eval_file_md5(Case_ins::resolver& paths, const std::string& name,
                           const std::string& digest);
std::int32_t eval_file_contains(Case_ins::resolver& paths, const std::string& name,
                                const std::string& regexp);
std::int32_t eval_file_contains_evaluated(Load::game& game, const std::string& name,
                                          const std::string& regexp);

}  // namespace Tp::detail
