// The value evaluator: the 32-bit arithmetic and its edge rules, words as
// numbers, string comparisons, variables, and the predicates on files and on
// small games written by the fixture writer (tp2/patch/eval_fixtures.py).
#include "tp2/patch/eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/pyfix.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval_options.h"
#include "tp2/patch/patch.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;

// The node holds just the text. Whether it names a variable is settled during evaluation, against
// the variables of that moment, so one tree can give different results over time.
tp_pe w(const std::string& text) {
    return pe_literal(text);
}
// The number travels as decimal text, so n(-7) is the word "-7" and n(INT_MIN) is "-2147483648". A
// value outside 32 bits would build a word that does not read as a number.
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}
tp_pe_string lit(const std::string& text) {
    return literal(text);
}

// Evaluates single values against the fixture's strings, game, ids and variables. The helpers
// differ in what they do with a failure: ev lets it escape, run turns it into text together with
// the printed output, and result drops that output.
class Eval : public Support::patch_fixture {
protected:
    Eval() : patch_fixture("x") {}
    // A failure leaves as an exception and ends the test, so this form suits values that must
    // succeed, or a call wrapped in EXPECT_THROW.
    std::int32_t ev(const tp_pe& v) {
        return eval_pe(strings_, game_, v, {state_, ids_, vars_, &log_, eval_});
    }
    // The value's result, or the failure's printable form after "!", with what
    // it printed.
    std::string run(const tp_pe& v) {
        // The capture opens before the evaluation and is read after the catch, so a message
        // printed ahead of a failure is still part of the result.
        Capture::screen screen;
        std::string r;
        try {
            r = std::to_string(eval_pe(strings_, game_, v, {state_, ids_, vars_, &log_, eval_}));
        } catch (const Util::Error& e) {
            // The "!" keeps a failure apart from a number: an unbound y gives "!Not_found|ERROR:
            // ...", a quiet zero gives "0|". Exceptions other than Util::Error pass through and
            // fail the test.
            r = "!" + e.printable();
        }
        return r + "|" + screen.text();
    }
    // The same without what the loader prints along the way.
    std::string result(const tp_pe& v) {
        // Cuts at the first "|", which run puts between the result and the output, so this suits
        // failures whose own text holds no "|".
        std::string r = run(v);
        return r.substr(0, r.find('|'));
    }
    // The fresh run's evaluator state, no installation log, and its options.
    eval_state& state_ = engine_.eval;
    // Starts with no queries set, the case in which no component counts as installed. A test that
    // needs answers assigns the callbacks itself.
    log_queries log_;
    eval_options eval_;
};

// One row of the arithmetic table: a label for the failure message, the tree to evaluate and the
// 32-bit result due.
struct arith_case {
    const char* what;
    tp_pe value;
    std::int32_t expected;
};

// Fixes the results where plain C++ arithmetic would be undefined or trap: division by zero gives
// 0, INT_MIN / -1 gives INT_MIN, and sums and products wrap around.
TEST_F(Eval, integer_arithmetic_wraps_and_defines_its_edges) {
    // The third operand of ** divides the exponent: 2 ** (10 2) is 2 to the 5th, 32. A zero
    // divisor and a root of a negative number give 0. Left shifts behave as if the count were
    // taken modulo 64 and the result cut to 32 bits: 1 << 64 is 1, while 1 << 32 and 1 << -1 are
    // 0. Right shifts past the width leave the sign for BASR (-8 gives -1) and 0 for BLSR.
    // 0xFFFFFFFF reads as -1, and an empty RANDOM range gives 0.
    const std::vector<arith_case> cases = {
        {"7 / 0", Pe::DIVIDE{n(7), n(0)}, 0},
        {"-7 / 2", Pe::DIVIDE{n(-7), n(2)}, -3},
        {"INT_MIN / -1", Pe::DIVIDE{n(INT_MIN), n(-1)}, INT_MIN},
        {"INT_MAX + 1", Pe::PLUS{n(INT_MAX), Pe::One{}}, INT_MIN},
        {"INT_MIN - 1", Pe::MINUS{n(INT_MIN), Pe::One{}}, INT_MAX},
        {"65536 * 65536", Pe::TIMES{n(65536), n(65536)}, 0},
        {"2 ** 10", Pe::TIMESTIMES{n(2), n(10), Pe::One{}}, 1024},
        {"2 ** (10 2)", Pe::TIMESTIMES{n(2), n(10), n(2)}, 32},
        {"2 ** 31", Pe::TIMESTIMES{n(2), n(31), Pe::One{}}, INT_MIN},
        {"2 ** 32", Pe::TIMESTIMES{n(2), n(32), Pe::One{}}, 0},
        {"2 ** (1 0)", Pe::TIMESTIMES{n(2), n(1), n(0)}, 0},
        {"-8 ** (1 2)", Pe::TIMESTIMES{n(-8), n(1), n(2)}, 0},
        {"2 ** -1", Pe::TIMESTIMES{n(2), n(-1), Pe::One{}}, 0},
        {"1 << 31", Pe::BLSL{n(1), n(31)}, INT_MIN},
        {"1 << 32", Pe::BLSL{n(1), n(32)}, 0},
        {"1 << 64", Pe::BLSL{n(1), n(64)}, 1},
        {"1 << -1", Pe::BLSL{n(1), n(-1)}, 0},
        {"-8 BASR 1", Pe::BASR{n(-8), n(1)}, -4},
        {"-8 BLSR 1", Pe::BLSR{n(-8), n(1)}, 2147483644},
        {"-8 BASR 40", Pe::BASR{n(-8), n(40)}, -1},
        {"8 BASR 40", Pe::BASR{n(8), n(40)}, 0},
        {"-8 BLSR 32", Pe::BLSR{n(-8), n(32)}, 0},
        {"BNOT 0", Pe::BNOT{n(0)}, -1},
        {"12 BAND 10", Pe::BAND{n(12), n(10)}, 8},
        {"12 BOR 10", Pe::BOR{n(12), n(10)}, 14},
        {"12 BXOR 10", Pe::BXOR{n(12), n(10)}, 6},
        {"-1 < 0", Pe::LT{n(-1), n(0)}, 1},
        {"-1 > 0", Pe::GT{n(-1), n(0)}, 0},
        {"3 >= 3", Pe::GTE{n(3), n(3)}, 1},
        {"3 <= 2", Pe::LTE{n(3), n(2)}, 0},
        {"5 = 5", Pe::EQUALS{n(5), n(5)}, 1},
        {"NOT 5", Pe::NOT{n(5)}, 0},
        {"NOT 0", Pe::NOT{n(0)}, 1},
        {"2 AND 3", Pe::AND{n(2), n(3)}, 1},
        {"0 OR -4", Pe::OR{n(0), n(-4)}, 1},
        {"0 OR 0", Pe::OR{n(0), n(0)}, 0},
        {"1 ? 7 : 8", Pe::QUESTION{Pe::One{}, n(7), n(8)}, 7},
        {"0 ? 7 : 8", Pe::QUESTION{n(0), n(7), n(8)}, 8},
        {"RANDOM(5 5)", Pe::RANDOM{n(5), n(5)}, 5},
        {"RANDOM(6 5)", Pe::RANDOM{n(6), n(5)}, 0},
        {"0x10", w("0x10"), 16},
        {"0b101", w("0b101"), 5},
        {"-0o17", w("-0o17"), -15},
        {"0xFFFFFFFF", w("0xFFFFFFFF"), -1},
        {"2147483647 + 1", Pe::PLUS{w("2147483647"), n(1)}, INT_MIN},
    };
    for (const arith_case& c : cases) {
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The label
        // tells which one failed.
        EXPECT_EQ(ev(c.value), c.expected) << c.what;
    }
}

// Checks both ends of the range as inclusive bounds, and that the sequence depends on nothing but
// the seed kept in the evaluator state.
TEST_F(Eval, random_stays_in_its_range_and_repeats_for_a_seed) {
    // One tree serves all the draws, so a node that remembered its first result would fail the
    // replay below.
    tp_pe r = Pe::RANDOM{n(-3), n(4)};
    seed_random(state_, 42);
    std::vector<std::int32_t> first;
    for (int i = 0; i < 200; ++i) {
        std::int32_t v = ev(r);
        // ASSERT stops at the first value out of range, before it is stored for the comparison.
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 4);
        first.push_back(v);
    }
    // The same seed must restart the sequence at its first value, so the 200 numbers come back in
    // the same order.
    seed_random(state_, 42);
    for (std::int32_t v : first) {
        EXPECT_EQ(ev(r), v);
    }
    // The whole range: no overflow in hi - lo.
    std::int32_t v = ev(Pe::RANDOM{n(INT_MIN), n(INT_MAX)});
    (void)v;
}

// The order of the lookup is literal, then %x%, then x. The steps below add or spoil one binding
// at a time to show which one wins.
TEST_F(Eval, a_word_is_a_literal_then_a_variable_then_a_bare_name) {
    // assoc binds the bare name x, whereas set_int32 and set_string bind %x%. Both can exist side
    // by side with different values.
    vars_.assoc("x", 9);
    EXPECT_EQ(ev(w("x")), 9);
    // From here %x% is 5 and x is still 9, so a result of 5 shows that the percent form comes
    // first.
    vars_.set_int32("x", 5);
    EXPECT_EQ(ev(w("x")), 5);
    // A text that reads as a number counts; one that does not falls through.
    vars_.set_string("t", "0x20");
    EXPECT_EQ(ev(w("t")), 32);
    // %x% is now the text "abc", which is no number, so the lookup goes on to the bare x and finds
    // the 9 bound at the start.
    vars_.set_string("x", "abc");
    EXPECT_EQ(ev(w("x")), 9);
    // A literal is never looked up.
    vars_.set_int32("0x10", 3);
    EXPECT_EQ(ev(w("0x10")), 16);
}

// A word that cannot become a number does two things: it prints a message naming both forms that
// were tried, and it fails with Not_found.
TEST_F(Eval, an_unknown_word_is_reported_and_fails) {
    EXPECT_EQ(run(w("y")), "!Not_found|ERROR: cannot convert y or %y% to an integer\n");
    vars_.set_string("z", "no");
    // %z% is a text, z unbound: the failure of the bare name.
    EXPECT_EQ(run(w("z")), "!Not_found|ERROR: cannot convert z or %z% to an integer\n");
    // Numbers wider than 32 bits are no numbers, as literals or as values.
    for (const char* wide : {"4294967296", "2147483648", "99999999999", "0x100000000"}) {
        // 2147483648 is one more than INT_MAX and 0x100000000 needs 33 bits. Neither is wrapped,
        // unlike the result of an addition.
        const std::string t = wide;
        EXPECT_EQ(run(w(wide)),
                  "!Not_found|ERROR: cannot convert " + t + " or %" + t + "% to an integer\n");
        // The same text asked about with IS_AN_INT gives 0 without a message, since that test is
        // meant to answer and not to fail.
        EXPECT_EQ(run(Pe::IS_AN_INT{lit(wide)}), "0|");
        vars_.set_string("big", t);
        // As the value of a variable the wide number is refused too, and the message names the
        // variable big and not its contents.
        EXPECT_EQ(run(w("big")), "!Not_found|ERROR: cannot convert big or %big% to an integer\n");
    }
}

// IS_AN_INT silences the message through a flag in the shared evaluator state. The flag has to be
// restored even when the inner evaluation fails, or later errors would go unreported.
TEST_F(Eval, is_an_int_is_quiet_and_reporting_comes_back) {
    EXPECT_EQ(run(Pe::IS_AN_INT{lit("y")}), "0|");
    // Checked right after the inner lookup of y failed, which is the path on which a restore is
    // easily missed.
    EXPECT_TRUE(state_.report_int_errors);
    vars_.set_int32("y", 1);
    EXPECT_EQ(run(Pe::IS_AN_INT{lit("y")}), "1|");
    EXPECT_EQ(run(Pe::IS_AN_INT{lit("-12")}), "1|");
    // Shows the restored flag at work: an ordinary unknown word prints its message again.
    EXPECT_EQ(run(w("q")), "!Not_found|ERROR: cannot convert q or %q% to an integer\n");
}

// Neither a nor b is bound, so whichever operand is evaluated first fails and names itself in the
// one message printed. The order is visible to scripts through that message.
TEST_F(Eval, operands_are_evaluated_in_the_fixed_order) {
    const std::string left = "!Not_found|ERROR: cannot convert a or %a% to an integer\n";
    const std::string right = "!Not_found|ERROR: cannot convert b or %b% to an integer\n";
    // Addition, division and RANDOM take their left operand first.
    EXPECT_EQ(run(Pe::PLUS{w("a"), w("b")}), left);
    EXPECT_EQ(run(Pe::DIVIDE{w("a"), w("b")}), left);
    EXPECT_EQ(run(Pe::RANDOM{w("a"), w("b")}), left);
    // Comparisons, bit operations and shifts take their right operand first. Changing that would
    // change the message printed when both sides fail.
    EXPECT_EQ(run(Pe::EQUALS{w("a"), w("b")}), right);
    EXPECT_EQ(run(Pe::LT{w("a"), w("b")}), right);
    EXPECT_EQ(run(Pe::BAND{w("a"), w("b")}), right);
    EXPECT_EQ(run(Pe::BLSL{w("a"), w("b")}), right);
    // Short circuits and the chosen branch only.
    EXPECT_EQ(run(Pe::AND{n(0), w("a")}), "0|");
    EXPECT_EQ(run(Pe::OR{n(3), w("a")}), "1|");
    EXPECT_EQ(run(Pe::QUESTION{n(0), w("a"), n(4)}), "4|");
    // The power operator gives 0 after the message.
    EXPECT_EQ(run(Pe::TIMESTIMES{n(2), w("x"), Pe::One{}}),
              "0|ERROR: cannot convert x or %x% to an integer\n");
}

// equal selects the kind of answer: with true the result is 1 for equal texts and 0 otherwise,
// with false it is an ordering of -1, 0 or 1.
struct string_case {
    const char* left;
    const char* right;
    bool ignore_case;
    bool equal;
    std::int32_t expected;
};

TEST_F(Eval, string_comparisons) {
    // Ignoring case covers the accented Latin-1 bytes as well: 0xE9 equals 0xC9. In the last row
    // 0xFF must sort above 0x01, which a signed char comparison would reverse.
    const std::vector<string_case> cases = {
        {"abc", "abd", false, false, -1},
        {"abd", "abc", false, false, 1},
        {"ABC", "abc", true, false, 0},
        {"abc", "abc", false, true, 1},
        {"abc", "ABC", false, true, 0},
        {"abc", "ABC", true, true, 1},
        {"\xe9t\xe9", "\xc9T\xc9", true, true, 1},
        {"a\xff", "a\x01", false, false, 1},  // bytes compare unsigned
    };
    for (const string_case& c : cases) {
        EXPECT_EQ(ev(Pe::STRING_COMPARE{lit(c.left), lit(c.right), c.ignore_case, c.equal}),
                  c.expected)
            << c.left << " " << c.right;
    }
    vars_.set_string("v", "abc");
    // The operand is expanded before comparing: %v% becomes "abc", hence 1.
    EXPECT_EQ(ev(Pe::STRING_COMPARE{lit("%v%"), lit("abc"), false, true}), 1);
}

// The result is turned round from what a truth value would be: 0 means that the expression was
// found, 1 that it was not.
TEST_F(Eval, regexp_tests_give_0_when_they_match) {
    struct rcase {
        const char* text;
        const char* regexp;
        // With true the expression has to match at the start of the text, with false it may match
        // anywhere.
        bool matches;
        std::int32_t expected;
    };
    // "xabc" against "abc" shows the difference: 1 when anchored at the start, 0 when searched.
    // The first row shows that case is ignored and that text may follow the match.
    const std::vector<rcase> cases = {
        {"abcdef", "ABC", true, 0}, {"xabc", "abc", true, 1},           {"xabc", "abc", false, 0},
        {"xabd", "abc", false, 1},  {"spell01", "sp.*[0-9]$", true, 0},
    };
    for (const rcase& c : cases) {
        EXPECT_EQ(ev(Pe::STRING_MATCHES_REGEXP{lit(c.text), lit(c.regexp), c.matches}), c.expected)
            << c.text << " " << c.regexp;
    }
}

// A dollar name joins its parts with "_" after expanding them. The last argument decides whether
// the joined name itself or the variable of that name is the result.
TEST_F(Eval, string_values_and_dollar_names) {
    using Pe_str::DOLLARS;
    // x is not set yet, so its reference stays in the name as written.
    EXPECT_EQ(eval_pe_str(vars_, DOLLARS{lit("a"), {lit("1"), lit("%x%")}, false}), "a_1_%x%");
    vars_.set_int32("x", 7);
    EXPECT_EQ(eval_pe_str(vars_, DOLLARS{lit("a"), {lit("1"), lit("%x%")}, false}), "a_1_7");
    // Read as a value: the variable's text when it is set.
    EXPECT_EQ(eval_pe_str(vars_, DOLLARS{lit("a"), {lit("1"), lit("%x%")}, true}), "a_1_7");
    // Now the joined name is itself a variable: a with parts 1 and 7 gives a_1_7, whose text is
    // returned when the node is read as a value.
    vars_.set_string("a_1_7", "seven");
    EXPECT_EQ(eval_pe_str(vars_, DOLLARS{lit("a"), {lit("1"), lit("%x%")}, true}), "seven");
    // Without parts the name is just x, and the number comes from %x%, which is 7.
    EXPECT_EQ(ev(Pe::String_value{DOLLARS{lit("x"), {}, true}}), 7);
    // An integer name stays itself.
    vars_.set_string("12", "twelve");
    // The variable bound under 12 is ignored, so a numeric name cannot be redefined.
    EXPECT_EQ(eval_pe_str(vars_, DOLLARS{lit("12"), {}, true}), "12");
    // Expansion happens because of the EVALUATE_BUFFER node. The plain literal in the next check,
    // with the same text, comes back untouched.
    EXPECT_EQ(eval_pe_str(vars_, Pe_str::EVALUATE_BUFFER{lit("x=%x%")}), "x=7");
    EXPECT_EQ(eval_pe_str(vars_, lit("x=%x%")), "x=%x%");
    EXPECT_EQ(eval_pe_tlk_str(strings_, vars_, game_, tp_sprint_value{lit("%x%")}), "%x%");
}

// Either binding is enough: bare exists without percent signs, tp just as %tp%.
TEST_F(Eval, variable_is_set_looks_at_the_name_and_at_percent_name) {
    vars_.assoc("bare", 1);
    vars_.set_int32("tp", 2);
    EXPECT_EQ(ev(Pe::VARIABLE_IS_SET{lit("bare")}), 1);
    EXPECT_EQ(ev(Pe::VARIABLE_IS_SET{lit("tp")}), 1);
    EXPECT_EQ(ev(Pe::VARIABLE_IS_SET{lit("none")}), 0);
}

// The inner product prints no line of its own. It appears inside the outer value, and 2 + 3 * 4
// gives the 14 shown on both sides.
TEST_F(Eval, debug_value_prints_one_line_per_outermost_value) {
    eval_.debug_value = true;
    EXPECT_EQ(run(Pe::PLUS{n(2), Pe::TIMES{n(3), n(4)}}), "14|Value [(2) + ((3) * (4))] = 14\n");
}

// A component counts as installed when the log knows it and it is not temporarily uninstalled.
// Both queries are replaced here by rules on the component number.
TEST_F(Eval, mod_is_installed_asks_the_installation_log) {
    std::vector<std::string> asked;
    // Records the question as it arrives, so the test can see that the file name was passed on
    // with its spelling unchanged.
    log_.already_installed = [&](const std::string& f, long long c) {
        asked.push_back(f + "#" + std::to_string(c));
        return c != 3;
    };
    log_.temporarily_uninstalled = [](const std::string&, long long c) { return c == 2; };
    EXPECT_EQ(ev(Pe::MOD_IS_INSTALLED{"Mymod/SETUP-MYMOD.TP2", 1}), 1);
    // Component 2 is in the log but also temporarily uninstalled, which wins. Component 3 is not
    // in the log at all.
    EXPECT_EQ(ev(Pe::MOD_IS_INSTALLED{"x.tp2", 2}), 0);
    EXPECT_EQ(ev(Pe::MOD_IS_INSTALLED{"x.tp2", 3}), 0);
    EXPECT_EQ(asked.front(), "Mymod/SETUP-MYMOD.TP2#1");
    // With no log to ask, nothing is installed.
    log_ = {};
    EXPECT_EQ(ev(Pe::MOD_IS_INSTALLED{"x.tp2", 1}), 0);
}

// Adds a temporary folder of real files, made anew for each test and removed afterwards.
class EvalFiles : public Eval {
protected:
    void SetUp() override {
        Eval::SetUp();
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/quenk-eval-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Eval::TearDown();
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string p = dir_ + "/" + name;
        // Binary mode keeps the byte counts exact. The unnamed stream closes at the end of this
        // statement, so the file is complete before forget is called.
        std::ofstream(p, std::ios::binary) << bytes;
        paths_.forget();
        return p;
    }
    std::string dir_;
};

TEST_F(EvalFiles, file_size_md5_and_contains) {
    std::string abc = write("abc.txt", "abc");
    // A missing file compares as size -1, so asking for -1 tests for absence.
    EXPECT_EQ(ev(Pe::FILE_SIZE{lit(dir_ + "/missing"), -1}), 1);
    EXPECT_EQ(ev(Pe::FILE_SIZE{lit(abc), 3}), 1);
    vars_.set_string("d", dir_);
    EXPECT_EQ(ev(Pe::FILE_SIZE{lit("%d%/abc.txt"), 3}), 1);
    EXPECT_EQ(ev(Pe::FILE_EXISTS{lit("%d%/abc.txt")}), 1);
    EXPECT_EQ(ev(Pe::FILE_EXISTS{lit("%d%/none.txt")}), 0);

    // The digest may be written in either case. The value is the well-known MD5 of "abc".
    EXPECT_EQ(ev(Pe::FILE_MD5{lit(abc), lit("900150983CD24FB0D6963F7D28E17F72")}), 1);
    EXPECT_EQ(ev(Pe::FILE_MD5{lit(abc), lit("900150983cd24fb0d6963f7d28e17f72")}), 1);
    EXPECT_EQ(ev(Pe::FILE_MD5{lit(abc), lit("00000000000000000000000000000000")}), 0);
    EXPECT_EQ(ev(Pe::FILE_MD5{lit(dir_ + "/none"), lit("")}), 0);
    // A file longer than the read buffer.
    std::string big = write("big.bin", std::string(25000, 'a'));
    EXPECT_EQ(ev(Pe::FILE_MD5{lit(big), lit("")}), 0);

    std::string hay = write("hay.txt", "Some NEEDLE here");
    EXPECT_EQ(ev(Pe::FILE_CONTAINS{lit(hay), lit("needle")}), 1);
    EXPECT_EQ(ev(Pe::FILE_CONTAINS{lit(hay), lit("pin")}), 0);
    // A missing file makes FILE_CONTAINS fail instead of answering 0, unlike the size and digest
    // tests above.
    EXPECT_THROW(ev(Pe::FILE_CONTAINS{lit(dir_ + "/none"), lit("x")}), Util::Error);
}

// The games of eval_fixtures.py, loaded for each test.
class EvalGame : public Eval {
protected:
    // Replaces the fixture's game with one of the prepared ones. The loader's output is swallowed
    // here, so that run captures just what the evaluation prints.
    void load(const std::string& name) {
        Capture::screen quiet;
        paths_.forget();
        game_ = Load::load_game(
            paths_, {.game_paths = {Pyfix::of("tp2/patch/eval_fixtures.py").path() + "/" + name}});
        // New strings are numbered from the end of the loaded dialog, so they cannot land on an
        // existing number.
        strings_.next_strref = static_cast<long long>(game_.dialog.size());
    }
};

// The words are tried from left to right and the first that fits ends the search, so an unknown
// word matters just when it is reached.
TEST_F(EvalGame, game_is_tries_its_words_in_order) {
    load("tob");
    EXPECT_EQ(result(Pe::GAME_IS{"bg2 tob"}), "1");
    EXPECT_EQ(result(Pe::GAME_IS{"tob"}), "1");
    EXPECT_EQ(result(Pe::GAME_IS{"bg2"}), "0");
    load("soa");
    // The game fits bg2, so foo is never looked at. The same list under iwd below gets as far as
    // foo and fails, naming it in capitals.
    EXPECT_EQ(result(Pe::GAME_IS{"bg2 foo"}), "1");
    EXPECT_EQ(result(Pe::GAME_IS{" \tSoA"}), "1");
    EXPECT_EQ(result(Pe::GAME_IS{"tob iwd"}), "0");
    load("iwd");
    EXPECT_EQ(result(Pe::GAME_IS{"bg2 foo"}), "!Failure(\"No rule to identify FOO\")");
    EXPECT_EQ(result(Pe::GAME_IS{"iwd1"}), "1");
}

TEST_F(EvalGame, files_in_the_game_and_its_archives) {
    load("soa");
    // The list is filled with a marker so that the last check can show that none of these lookups
    // changed it for good.
    game_.ok_missing_list = {"KEEP.ME"};
    EXPECT_EQ(result(Pe::FILE_EXISTS_IN_GAME{lit("flythr01.mve")}), "1");
    EXPECT_EQ(result(Pe::FILE_EXISTS_IN_GAME{lit("note.txt")}), "1");
    EXPECT_EQ(result(Pe::FILE_EXISTS_IN_GAME{lit("empty.txt")}), "0");
    EXPECT_EQ(result(Pe::FILE_EXISTS_IN_GAME{lit("nothing.itm")}), "0");
    EXPECT_EQ(result(Pe::FILE_IS_IN_COMPRESSED_BIF{lit("cmp.itm")}), "1");
    EXPECT_EQ(result(Pe::FILE_IS_IN_COMPRESSED_BIF{lit("flythr01.mve")}), "0");
    vars_.set_string("f", "nothing");
    // The message carries the name as it was written, with %f% in it.
    EXPECT_EQ(result(Pe::FILE_IS_IN_COMPRESSED_BIF{lit("%f%.itm")}),
              "!Failure(\"couldn't find file %f%.itm in a biff\")");
    // Archive names are looked up in the KEY, in any spelling.
    EXPECT_EQ(result(Pe::FILE_EXISTS{lit("DATA/25Stuff.bif")}), "1");
    EXPECT_EQ(result(Pe::FILE_EXISTS{lit("data:25stuff.bif")}), "1");
    EXPECT_EQ(result(Pe::FILE_EXISTS{lit("data/25other.bif")}), "0");
    EXPECT_EQ(result(Pe::FILE_CONTAINS_EVALUATED{lit("note.txt"), lit("NEEDLE")}), "1");
    EXPECT_EQ(result(Pe::FILE_CONTAINS_EVALUATED{lit("note.txt"), lit("pin")}), "0");
    // A file the game does not have gives 0 here, where FILE_CONTAINS on a missing path fails.
    EXPECT_EQ(result(Pe::FILE_CONTAINS_EVALUATED{lit("nothing.itm"), lit("x")}), "0");
    EXPECT_EQ(result(Pe::FILE_CONTAINS_EVALUATED{lit("empty.txt"), lit("")}), "0");
    EXPECT_EQ(game_.ok_missing_list, std::vector<std::string>{"KEEP.ME"});
}

// An unknown symbol and an unknown ids file both end as -1, so a script cannot tell them apart by
// the result.
TEST_F(EvalGame, ids_of_symbol_gives_minus_one_on_any_failure) {
    load("soa");
    vars_.set_string("s", "FEMALE");
    EXPECT_EQ(result(Pe::IDS_OF_SYMBOL{"gender", "%s%"}), "2");
    EXPECT_EQ(result(Pe::IDS_OF_SYMBOL{"gender", "nobody"}), "-1");
    EXPECT_EQ(result(Pe::IDS_OF_SYMBOL{"nofile", "MALE"}), "-1");
    // The way back, as a patch: the number itself when there is no symbol.
    vars_.set_string("file", "gender");
    // The buffer is empty because this patch works on variables alone: it expands %file%, looks up
    // the number and stores the text under %sym%.
    apply("", Pat::SET_IDS_SYMBOL_OF_INT{"sym", "%file%", w("2")});
    EXPECT_EQ(vars_.get_string_exact("%sym%"), "FEMALE");
    apply("", Pat::SET_IDS_SYMBOL_OF_INT{"sym", "%file%", w("9")});
    EXPECT_EQ(vars_.get_string_exact("%sym%"), "9");
}

TEST_F(EvalGame, state_which_says_a_text) {
    load("soa");
    // The four fields are text, sound, female text and female sound. Both texts are given the same
    // content and no sound.
    auto says = [](const char* text) {
        return Pe::STATE_WHICH_SAYS{Dlg::tlk_string{Dlg::Local_string{{text, "", text, ""}}},
                                    std::nullopt, "test.dlg"};
    };
    EXPECT_EQ(run(says("Hello")), "0|");
    // -2 stands for a text said by more than one state: the trace further down finds string 2 at
    // states 1 and 2.
    EXPECT_EQ(run(says("Shared")), "-2|");
    EXPECT_EQ(run(says("Alone")), "-1|");
    EXPECT_EQ(run(says("never seen")), "-3|");
    // The header of this file claims 1000 states in 68 bytes. The count has to be checked against
    // the size before the states are walked, or the search would read past the buffer.
    Pe::STATE_WHICH_SAYS cut = says("Hello");
    cut.dialogue_file = "cut.dlg";
    EXPECT_EQ(result(cut),
              "!Failure(\"STATE_WHICH_SAYS: the 1000 states of [cut.dlg] lie outside its 68 "
              "bytes\")");
    EXPECT_EQ(
        result(Pe::STATE_WHICH_SAYS{Dlg::tlk_string{Dlg::Tlk_index{1}}, std::nullopt, "test.dlg"}),
        "0");
    EXPECT_EQ(eval_pe_tlk_str(strings_, vars_, game_,
                              tp_sprint_value{Dlg::tlk_string{Dlg::Tlk_index{2}}}),
              strings_.single_string_of_tlk_string(game_, Dlg::Tlk_index{2}));
    // Searching for a literal text must not queue it as a new string of the game.
    EXPECT_TRUE(strings_.strings_to_add.empty());
    // --debug-vexil shows the search.
    const Util::flags traced{.debug_vexil = true};
    game_.flags = &traced;
    const std::string shown = run(says("Shared"));
    EXPECT_NE(shown.find("Looking for these: \n2\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("test.dlg \nFound number 2 at state 1\nFound number 2 at state 2\n"),
              std::string::npos)
        << shown;
}

// %s in the TRA path stands for the folders found at that place. Each resulting file is loaded
// into a temporary translation table and asked for the number, and the text found is then searched
// in the dialogue.
TEST_F(EvalGame, state_which_says_in_tra_files_walks_the_folders) {
    load("soa");
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/quenk-tra-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    fs::create_directories(dir + "/english");
    fs::create_directories(dir + "/french");
    // A plain file beside the language folders. It must not be taken for a folder, which the load
    // count of 2 below confirms.
    std::ofstream(dir + "/stray.tra") << "";
    // Each TRA file's @5: english has the text of state 0, french none.
    std::ofstream(dir + "/english/setup.tra") << "@5 = ~Hello~";
    std::ofstream(dir + "/french/setup.tra") << "@6 = ~Hello~";
    std::ofstream(dir + "/english/bad.tra") << "@5 =";
    paths_.forget();
    // Remembers how many translation tables are stacked, to show that the search removes what it
    // pushes, on failure too.
    const std::size_t depth = strings_.trans_strings.size();
    auto in = [&](const std::string& tra) {
        return Pe::STATE_WHICH_SAYS{std::nullopt, Pe::state_tra{n(5), tra}, "test.dlg"};
    };
    // The TRA loader says each file it reads.
    auto loads = [](const std::string& shown) {
        std::size_t count = 0;
        // Moving one past each hit keeps find from returning the same place for ever.
        for (std::size_t at = 0;
             (at = shown.find(" translation strings\n", at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    };
    const std::string found = run(in(dir + "/%s/setup.tra"));
    EXPECT_EQ(found.substr(0, 2), "0|") << found;
    EXPECT_NE(found.find("[" + dir + "/english/setup.tra] has 1 translation strings\n"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find("[" + dir + "/french/setup.tra] has 1 translation strings\n"),
              std::string::npos)
        << found;
    EXPECT_EQ(loads(found), 2u) << found;
    EXPECT_EQ(strings_.trans_strings.size(), depth);
    EXPECT_TRUE(strings_.trans_strings.back().empty());

    // French has @6 but no @5, so no text can be looked for: the search reports that and fails,
    // instead of giving a "not found" number.
    const std::string french = run(in(dir + "/french/setup.tra"));
    EXPECT_EQ(french.substr(0, french.find('|')), "!Failure(\"resolve\")");
    EXPECT_NE(french.find("Couldn't find any suitable string in STATE_WHICH_SAYS\n"),
              std::string::npos)
        << french;
    // Two placeholders are refused before a file is read, as the absence of any loader line in the
    // output shows.
    EXPECT_EQ(run(in(dir + "/%s/%s.tra")),
              "!Failure(\"STATE_WHICH_SAYS %s/%s\")|Can't use more than one %s in "
              "STATE_WHICH_SAYS ... IN\n");
    // A failing TRA file still pops its table.
    EXPECT_EQ(run(in(dir + "/english/bad.tra")).substr(0, 21), "!Parsing.Parse_error|");
    EXPECT_EQ(strings_.trans_strings.size(), depth);
    // A not-found failure, here of the number, gives -3.
    EXPECT_EQ(run(Pe::STATE_WHICH_SAYS{std::nullopt, Pe::state_tra{w("unset"), dir + "/x.tra"},
                                       "test.dlg"}),
              "-3|ERROR: cannot convert unset or %unset% to an integer\n");
    fs::remove_all(dir);
}

}  // namespace
