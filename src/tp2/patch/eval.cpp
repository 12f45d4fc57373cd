/*
 * Computes the numbers and texts of TP2 values by walking their trees. A call to eval_pe times the
 * walk, which evaluator does by visiting a node and calling itself for the operands, and then
 * prints the trace if asked. Words at the leaves become numbers in word_value. String operands go
 * through string_evaluator, by eval_pe_str when taken as they stand and by
 * detail::eval_substituted when variable references in the result are to be replaced as well. The
 * random generator and the switch for conversion messages live in the caller's eval_state, so one
 * value can affect what RANDOM gives a later one.
 */
#include "tp2/patch/eval.h"

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <random>

#include "foundation/context.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/patch/eval_internal.h"
#include "tp2/patch/printers.h"

namespace Tp {

namespace {

// Signed overflow is undefined in C++, while unsigned arithmetic wraps, so sums, differences and
// products are formed on u() values and turned back by s(). For example 2147483647 + 1 becomes
// 2147483648 unsigned, which s() returns as -2147483648.
std::uint32_t u(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
std::int32_t s(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// -1, 0 or 1 by unsigned bytes.
std::int32_t compare_bytes(const std::string& a, const std::string& b) {
    // The standard fixes only the sign of compare's result, so it is reduced to a fixed -1, 0 or 1
    // that a TP2 file can test for. A text that is the start of the other sorts first: "ab"
    // against "abc" gives -1.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A word as a number: a literal, else %word%, else the bare word (the
// predefined offset names). The failure of the last try is the one raised.
std::int32_t word_value(eval_state& state, const Var::store& vars, const tp_pe_string& word) {
    const std::string t = eval_pe_str(vars, word);
    std::int32_t n = 0;
    // Literals are tried before variables, so a variable whose name reads as a number cannot
    // change what that number means.
    if (Util::int32_of_string_opt(t, n)) {
        return n;
    }
    const std::string key = "%" + t + "%";
    // Looking the key up first keeps a plain missing variable from costing an exception before the
    // bare name is tried.
    if (vars.find(key) != nullptr) {
        try {
            return vars.get_int32(key);
        } catch (const Util::Failure&) {
            // a text that is no number: the bare name may still be one
        }
    }
    try {
        return vars.get_int32(t);
    } catch (const Util::Error&) {
        // Callers that only test a word clear this flag through int_errors_off. The exception goes
        // on either way, so the flag decides about the message alone.
        if (state.report_int_errors) {
            Util::log_and_print_text("ERROR: cannot convert " + t + " or %" + t +
                                     "% to an integer\n");
        }
        throw;
    }
}

// One method per node. Operands are evaluated in the order the language fixes
// (it decides which error is reported first): never inside one expression.
struct evaluator {
    // The references are borrowed for one evaluation; an evaluator must not outlive the call that
    // made it.
    Dc::strings& strs;
    Load::game& g;
    const eval_env& env;

    // The recursion step for operands. It bypasses eval_pe, which is why inner values are neither
    // timed nor traced. A new node type needs an overload here before the visit can handle it.
    std::int32_t operator()(const tp_pe& v) const { return std::visit(*this, *v); }

    std::int32_t operator()(const Pe::One&) const { return 1; }
    std::int32_t operator()(const Pe::String_value& v) const {
        return word_value(env.state, env.vars, v.value);
    }

    std::int32_t operator()(const Pe::STRING_COMPARE& v) const {
        std::string a = detail::eval_substituted(env.vars, v.left);
        std::string b = detail::eval_substituted(env.vars, v.right);
        if (v.ignore_case) {
            a = Util::uppercase(a);
            b = Util::uppercase(b);
        }
        std::int32_t c = compare_bytes(a, b);
        // The two forms have opposite truth: with equal set, identical texts give 1; without it
        // they give 0, and "abc" against "abd" gives -1, which counts as true in a condition.
        return v.equal ? if_true(c == 0) : c;
    }
    std::int32_t operator()(const Pe::STRING_MATCHES_REGEXP& v) const {
        std::string a = detail::eval_substituted(env.vars, v.left);
        std::string b = detail::eval_substituted(env.vars, v.right);
        Regex::pattern p = Regex::regexp_case_fold(b);
        bool found = v.matches ? Regex::string_match(p, a).has_value()
                               : Regex::search_forward(p, a).has_value();
        // Like a comparison: 0 is "matches".
        return if_true(!found);
    }

    std::int32_t operator()(const Pe::NOT& v) const { return if_true((*this)(v.operand) == 0); }
    std::int32_t operator()(const Pe::BNOT& v) const { return s(~u((*this)(v.operand))); }

    std::int32_t operator()(const Pe::PLUS& v) const {
        std::int32_t a = (*this)(v.left);
        std::int32_t b = (*this)(v.right);
        return s(u(a) + u(b));
    }
    std::int32_t operator()(const Pe::MINUS& v) const {
        std::int32_t a = (*this)(v.left);
        std::int32_t b = (*this)(v.right);
        return s(u(a) - u(b));
    }
    std::int32_t operator()(const Pe::TIMES& v) const {
        std::int32_t a = (*this)(v.left);
        std::int32_t b = (*this)(v.right);
        return s(u(a) * u(b));
    }
    std::int32_t operator()(const Pe::DIVIDE& v) const {
        std::int32_t a = (*this)(v.left);
        std::int32_t b = (*this)(v.right);
        return divide(a, b);
    }
    std::int32_t operator()(const Pe::TIMESTIMES& v) const {
        std::int32_t base = 0, exponent = 0, divisor = 0;
        // An operand that cannot be evaluated makes the whole power 0 instead of failing the
        // patch. The reporting is not switched off here, so a bad word may still print its
        // message.
        try {
            base = (*this)(v.base);
            exponent = (*this)(v.exponent);
            divisor = (*this)(v.divisor);
        } catch (const Util::Error&) {
            return 0;
        }
        return power(base, exponent, divisor);
    }

    // The comparisons and bitwise operators take their right operand first.
    template <class F>
    std::int32_t right_first(const tp_pe& left, const tp_pe& right, F f) const {
        // Both operands are evaluated whatever the first one gives, and f still receives them as
        // left, right. The order shows when both fail or when both draw from RANDOM.
        std::int32_t b = (*this)(right);
        std::int32_t a = (*this)(left);
        return f(a, b);
    }
    std::int32_t operator()(const Pe::EQUALS& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return if_true(a == b); });
    }
    std::int32_t operator()(const Pe::GT& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return if_true(a > b); });
    }
    std::int32_t operator()(const Pe::GTE& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return if_true(a >= b); });
    }
    std::int32_t operator()(const Pe::LT& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return if_true(a < b); });
    }
    std::int32_t operator()(const Pe::LTE& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return if_true(a <= b); });
    }
    std::int32_t operator()(const Pe::BAND& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return s(u(a) & u(b)); });
    }
    std::int32_t operator()(const Pe::BOR& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return s(u(a) | u(b)); });
    }
    std::int32_t operator()(const Pe::BXOR& v) const {
        return right_first(v.left, v.right, [](auto a, auto b) { return s(u(a) ^ u(b)); });
    }
    std::int32_t operator()(const Pe::BLSL& v) const {
        return right_first(v.left, v.right, shift_left);
    }
    std::int32_t operator()(const Pe::BLSR& v) const {
        return right_first(v.left, v.right, shift_right_logical);
    }
    std::int32_t operator()(const Pe::BASR& v) const {
        return right_first(v.left, v.right, shift_right_arithmetic);
    }

    std::int32_t operator()(const Pe::AND& v) const {
        // The right operand is skipped when the left one settles the answer, so it can then
        // neither fail nor draw a random number. OR does the same for a true left side.
        if ((*this)(v.left) == 0) {
            return 0;
        }
        return if_true((*this)(v.right) != 0);
    }
    std::int32_t operator()(const Pe::OR& v) const {
        if ((*this)(v.left) != 0) {
            return 1;
        }
        return if_true((*this)(v.right) != 0);
    }
    std::int32_t operator()(const Pe::QUESTION& v) const {
        // Only the chosen branch is evaluated, so an error in the other one goes unnoticed.
        return (*this)(v.condition) != 0 ? (*this)(v.then_value) : (*this)(v.else_value);
    }
    std::int32_t operator()(const Pe::RANDOM& v) const {
        std::int32_t lo = (*this)(v.low);
        std::int32_t hi = (*this)(v.high);
        if (lo > hi) {
            return 0;
        }
        // Equal bounds return without a draw, which leaves the generator where it was and so does
        // not shift later RANDOM values.
        if (lo == hi) {
            return lo;
        }
        // The unsigned span holds even the full range: from -2147483648 to 2147483647 it is
        // 4294967295, which a signed difference could not hold. With bounds -2 and 3 the span is
        // 5, and a draw of 4 gives 2.
        return s(u(lo) + random_upto(env.state, u(hi) - u(lo)));
    }

    std::int32_t operator()(const Pe::MOD_IS_INSTALLED& v) const {
        const log_queries* log = env.log;
        // Calling an empty std::function throws, so both queries are tested before use. A missing
        // temporarily_uninstalled counts as "no".
        if (log == nullptr || !log->already_installed) {
            return 0;
        }
        return if_true(log->already_installed(v.tp2_file, v.component) &&
                       !(log->temporarily_uninstalled &&
                         log->temporarily_uninstalled(v.tp2_file, v.component)));
    }
    std::int32_t operator()(const Pe::GAME_IS& v) const {
        return detail::eval_game_is(strs, g, env, v.games);
    }
    std::int32_t operator()(const Pe::IDS_OF_SYMBOL& v) const {
        const std::string file = env.vars.get_string(v.ids_file);
        const std::string symbol = env.vars.get_string(v.symbol);
        try {
            return Bcs::ids_of_sym(env.ids, g, Util::uppercase(file), symbol).number;
        } catch (const Util::Error&) {
            // An IDS file or symbol that cannot be resolved gives -1, which a condition takes as
            // true; a test for a known symbol has to compare with -1.
            return -1;
        }
    }
    std::int32_t operator()(const Pe::STATE_WHICH_SAYS& v) const {
        return detail::eval_state_which_says(strs, g, env, v);
    }

    std::int32_t operator()(const Pe::VARIABLE_IS_SET& v) const {
        const std::string n = eval_pe_str(env.vars, v.variable);
        // The name counts as set in either spelling, bare or between percent signs. The variable's
        // value is not looked at, so one holding no number still gives 1.
        return if_true(env.vars.is_set(n) || env.vars.is_set("%" + n + "%"));
    }
    std::int32_t operator()(const Pe::IS_AN_INT& v) const {
        // The guard's destructor turns the messages back on for both returns and for exceptions
        // not caught here. It sets the flag to true rather than to its former value, so nesting
        // such guards would end the quiet early.
        int_errors_off quiet(env.state);
        try {
            word_value(env.state, env.vars, v.variable);
            return 1;
        } catch (const Util::Error&) {
            return 0;
        }
    }

    std::int32_t operator()(const Pe::FILE_EXISTS& v) const {
        return if_true(
            zarn_file_exists(*g.paths, g.key, detail::eval_substituted(env.vars, v.file)));
    }
    std::int32_t operator()(const Pe::FILE_EXISTS_IN_GAME& v) const {
        return detail::eval_file_exists_in_game(g, detail::eval_substituted(env.vars, v.file));
    }
    std::int32_t operator()(const Pe::FILE_IS_IN_COMPRESSED_BIF& v) const {
        return detail::eval_file_is_in_compressed_bif(g, env.vars, v.file);
    }
    std::int32_t operator()(const Pe::FILE_SIZE& v) const {
        // Gives 1 or 0 for a match with the expected size, not the size itself.
        return if_true(Util::file_size(*g.paths, detail::eval_substituted(env.vars, v.file)) ==
                       v.size);
    }
    std::int32_t operator()(const Pe::FILE_MD5& v) const {
        // Name and digest are passed on without the extra substitution that FILE_EXISTS and
        // FILE_SIZE apply; FILE_CONTAINS does the same, and its EVALUATED form substitutes both
        // texts.
        std::string name = eval_pe_str(env.vars, v.file);
        std::string digest = eval_pe_str(env.vars, v.digest);
        return detail::eval_file_md5(*g.paths, name, digest);
    }
    std::int32_t operator()(const Pe::FILE_CONTAINS& v) const {
        std::string name = eval_pe_str(env.vars, v.file);
        std::string regexp = eval_pe_str(env.vars, v.regexp);
        return detail::eval_file_contains(*g.paths, name, regexp);
    }
    std::int32_t operator()(const Pe::FILE_CONTAINS_EVALUATED& v) const {
        std::string name = detail::eval_substituted(env.vars, v.file);
        std::string regexp = detail::eval_substituted(env.vars, v.regexp);
        return detail::eval_file_contains_evaluated(g, name, regexp);
    }
};

struct string_evaluator {
    const Var::store& vars;

    std::string operator()(const Pe_str::Literal& v) const { return v.text; }
    std::string operator()(const Pe_str::EVALUATE_BUFFER& v) const {
        // The inner text is built first and its references are replaced afterwards, so the text
        // may itself be put together from other string values.
        return vars.get_string(eval_pe_str(vars, v.inner));
    }
    std::string operator()(const Pe_str::DOLLARS& v) const {
        std::string r = eval_pe_str(vars, v.name);
        // Builds the flat variable name of an array element: name "arr" with indices "1" and "b"
        // gives "arr_1_b". Indices are substituted, the array name is not.
        for (const tp_pe_string& index : v.indices) {
            r += '_';
            r += detail::eval_substituted(vars, index);
        }
        if (!v.evaluate) {
            return r;
        }
        std::int32_t n = 0;
        // A name that reads as a number is returned unchanged, before any variable of that name is
        // considered.
        if (Util::int32_of_string_opt(r, n)) {
            return r;
        }
        const std::string key = "%" + r + "%";
        if (vars.is_set(key)) {
            return vars.get_string_exact(key);
        }
        // An unset element yields its own name rather than an error, so the caller sees "arr_1_b"
        // as the text.
        return r;
    }
};

}  // namespace

void seed_random(eval_state& state, std::uint32_t seed) {
    state.rng.seed(seed);
}

void seed_random_from_system(eval_state& state) {
    // The process number goes into the upper half, so that runs started within the same second
    // normally get different seeds.
    seed_random(state, static_cast<std::uint32_t>(std::time(nullptr)) ^
                           (static_cast<std::uint32_t>(::getpid()) << 16));
}

std::uint32_t random_upto(eval_state& state, std::uint32_t span) {
    // Both bounds are included, so a span of 0 gives 0 and 4294967295 covers all values. The
    // standard does not fix how the distribution uses the generator, so one seed may give other
    // numbers with another standard library.
    std::uniform_int_distribution<std::uint32_t> d(0, span);
    return d(state.rng);
}

std::int32_t divide(std::int32_t a, std::int32_t b) {
    if (b == 0) {
        return 0;
    }
    // The one quotient that does not fit: it wraps like every other result.
    if (b == -1) {
        // Dividing -2147483648 by -1 directly would overflow, which is undefined and traps on some
        // processors; negating unsigned gives -2147483648 again. Other quotients round toward
        // zero, so -7 / 2 is -3.
        return s(0u - u(a));
    }
    return a / b;
}

std::int32_t power(std::int32_t base, std::int32_t exponent, std::int32_t divisor) {
    double r = std::pow(static_cast<double>(base),
                        static_cast<double>(exponent) / static_cast<double>(divisor));
    // A result with no integer meaning (a zero divisor, an even root of a
    // negative base) is 0; a finite one too large wraps like the arithmetic.
    if (!std::isfinite(r)) {
        return 0;
    }
    // Converting a double outside the target's range is undefined, so the result is first brought
    // into 0..4294967295. For -2 to the power 3 over 1, r is -8, the sum below makes 4294967288,
    // and s() returns -8. A result of 4294967296 becomes 0.
    double t = std::fmod(std::trunc(r), 4294967296.0);
    if (t < 0) {
        t += 4294967296.0;
    }
    return s(static_cast<std::uint32_t>(t));
}

std::int32_t shift_left(std::int32_t a, std::int32_t b) {
    // Only the low six bits of the count are used, and C++ leaves shifts of 32 or more undefined
    // for this type, hence the test. A count of 40 gives 0, 64 acts as 0 and returns a, and -1
    // acts as 63.
    std::uint32_t n = u(b) & 63u;
    return n >= 32 ? 0 : s(u(a) << n);
}
std::int32_t shift_right_logical(std::int32_t a, std::int32_t b) {
    std::uint32_t n = u(b) & 63u;
    return n >= 32 ? 0 : s(u(a) >> n);
}
std::int32_t shift_right_arithmetic(std::int32_t a, std::int32_t b) {
    std::uint32_t n = u(b) & 63u;
    if (n >= 32) {
        // Shifting all bits out leaves copies of the sign bit: -1 for a negative value, otherwise
        // 0.
        return a < 0 ? -1 : 0;
    }
    return a >> n;
}

std::int32_t eval_pe(Dc::strings& strings, Load::game& game, const tp_pe& value,
                     const eval_env& env) {
    std::int32_t r;
    {
        // The block ends the timer before the trace is printed, so printing is not counted. If the
        // evaluation throws, no trace line appears.
        Stats::timer t("eval_pe");
        r = detail::eval(strings, game, env, value);
    }
    if (env.options.debug_value) {
        Util::log_and_print_text("Value [" + pe_to_str(value) +
                                 Util::sprintf("] = %ld\n", static_cast<long>(r)));
    }
    return r;
}

std::string eval_pe_str(const Var::store& vars, const tp_pe_string& value) {
    return std::visit(string_evaluator{vars}, *value);
}

std::string eval_pe_tlk_str(const Dc::strings& strings, const Var::store& vars, Load::game& game,
                            const tp_sprint_value& value) {
    if (const auto* t = std::get_if<Dlg::tlk_string>(&value)) {
        return strings.single_string_of_tlk_string(game, *t);
    }
    return eval_pe_str(vars, std::get<tp_pe_string>(value));
}

namespace detail {

std::int32_t eval(Dc::strings& strings, Load::game& game, const eval_env& env, const tp_pe& value) {
    // The way in for helpers that need a value as part of a larger one: the same walk as eval_pe
    // without its timer and trace.
    return evaluator{strings, game, env}(value);
}

std::string eval_substituted(const Var::store& vars, const tp_pe_string& value) {
    // Substitution applies to the finished text, so the result of an EVALUATE_BUFFER passes
    // through it a second time.
    return vars.get_string(eval_pe_str(vars, value));
}

}  // namespace detail

}  // namespace Tp
