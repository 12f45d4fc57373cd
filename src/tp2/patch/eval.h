#pragma once
// The TP2 value evaluator: every condition, offset, size and count of a TP2
// file is a value expression, evaluated when its action or patch runs. Values
// are signed 32-bit integers that wrap around; truth is "not 0", and
// predicates and comparisons give 1 or 0. Also the evaluators of string
// values and SPRINT values that name variables and build texts, and the file
// test shared with REQUIRE_FILE and FORBID_FILE.
//
// What the evaluator keeps between values (the reporting of words that are no
// number, the generator of RANDOM) is the run's, in the patch engine's state
// (engine.h). It reaches the installation log, which belongs to the installer
// above it, through the queries the installer hands each TP2 file's patch
// interpreter (patch_handlers::log).

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "tp2/language/tp.h"
#include "tp2/patch/eval_options.h"

namespace Case_ins {
class resolver;
}
namespace Load {
struct game;
}
namespace Dc {
class strings;
}
namespace Key {
struct key;
}
namespace Bcs {
class ids_cache;
}
namespace Var {
class store;
}

namespace Tp {

// The installation log's answers. Unset, a query answers "not installed", so a
// value can be evaluated with no installer.
struct log_queries {
    // Component n of the TP2 file (as written) is installed (a temporarily
    // uninstalled one counts), and is temporarily uninstalled.
    std::function<bool(const std::string& tp2, long long n)> already_installed;
    std::function<bool(const std::string& tp2, long long n)> temporarily_uninstalled;
};

// The evaluator's values of the run: a RANDOM_SEED in one TP2 file goes on
// holding in the next one.
struct eval_state {
    // While true, a word that is no number prints the conversion message before
    // it fails. Users that try a value quietly set it false and back to true.
    bool report_int_errors = true;
    // The generator of RANDOM, unseeded until RANDOM_SEED or PATCH_RANDOM_SEED.
    std::mt19937 rng;
};

// What one evaluation is handed: the run's state, IDS maps and variables, the
// installation log's queries (null: nothing is installed) and the options.
struct eval_env {
    eval_state& state;
    Bcs::ids_cache& ids;
    Var::store& vars;
    const log_queries* log = nullptr;
    eval_options options = {};
};

// Turns the reporting off for its lifetime and on again at its end, on every
// way out (a value tried quietly).
class int_errors_off {
public:
    explicit int_errors_off(eval_state& state) : state_(state) { state_.report_int_errors = false; }
    ~int_errors_off() { state_.report_int_errors = true; }
    int_errors_off(const int_errors_off&) = delete;
    int_errors_off& operator=(const int_errors_off&) = delete;

private:
    eval_state& state_;
};

// The STATE_WHICH_SAYS search's report of a string number it found.
struct FoundInt : Util::Control {
    explicit FoundInt(int v) : value(v) {}
    const char* name() const override { return "FoundInt"; }
    int value;
};

// The value, under the timer "eval_pe"; with env.options.debug_value, one trace
// line "Value [%s] = %ld\n" per call (inner values print none); texts resolve
// in the run's strings. Patches and actions evaluate through the overloads of
// their own context (patch.h, action.h), which carry the run's options and
// strings.
std::int32_t eval_pe(Dc::strings& strings, Load::game& game, const tp_pe& value,
                     const eval_env& env);
// The text of a string value; %name% references to vars are substituted only
// where the string value asks for it (EVALUATE_BUFFER, the indices of
// $name(...)).
std::string eval_pe_str(const Var::store& vars, const tp_pe_string& value);
// A translatable text in the current language, or a string value's text;
// neither substituted.
std::string eval_pe_tlk_str(const Dc::strings& strings, const Var::store& vars, Load::game& game,
                            const tp_sprint_value& value);

inline bool is_true(std::int32_t v) {
    return v != 0;
}
inline std::int32_t if_true(bool b) {
    return b ? 1 : 0;
}

// FILE_EXISTS, REQUIRE_FILE, FORBID_FILE: a name like data?25*.bif is an
// archive looked up in the KEY, any other name a file on disk.
bool zarn_file_exists(Case_ins::resolver& paths, const Key::key& key, const std::string& name);

// The GAME_IS rule for an upper-cased game word, as a value to evaluate;
// Failure("No rule to identify %s") for an unknown word.
tp_pe game_is_rule(const std::string& word);

// STATE_WHICH_SAYS ... IN: the string number that @n stands for in each
// candidate TRA file, in candidate order (looksingle raises FoundInt for one
// candidate, lookforit collects them). The translation stack of strings is as
// before.
std::vector<int> lookforit(Dc::strings& strings, Load::game& game,
                           const std::vector<std::string>& candidates, long long n);
void looksingle(Dc::strings& strings, Load::game& game, const std::string& tra_file, long long n);
// The entries of a folder that are folders themselves, but "." and "..", in
// the listing's order (each entry said with the internal-debugging option).
std::vector<std::string> readdir(Case_ins::resolver& paths, const std::string& folder,
                                 const Util::flags& flags);

// The generator of RANDOM, seeded by RANDOM_SEED and PATCH_RANDOM_SEED.
void seed_random(eval_state& state, std::uint32_t seed);
// A seed from the clock and the process.
void seed_random_from_system(eval_state& state);
// Uniform in 0..span.
std::uint32_t random_upto(eval_state& state, std::uint32_t span);

// One value in the evaluator's integer arithmetic; exposed so the edge rules
// can be tested apart from the tree.
std::int32_t divide(std::int32_t a, std::int32_t b);
std::int32_t power(std::int32_t base, std::int32_t exponent, std::int32_t divisor);
std::int32_t shift_left(std::int32_t a, std::int32_t b);
std::int32_t shift_right_logical(std::int32_t a, std::int32_t b);
std::int32_t shift_right_arithmetic(std::int32_t a, std::int32_t b);

}  // namespace Tp
