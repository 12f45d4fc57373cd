/*
 * Pins down a regular expression dialect in which groups and alternation are written with
 * backslashes, while bare parentheses, bars and braces are plain bytes. Tables of cases drive the
 * tests of searching, replacing and splitting; each row goes through compile or regexp and then
 * one operation, and a SCOPED_TRACE names the row that failed. The other tests cover errors,
 * limits, backward search, groups, quoting and the pattern cache. The cache is shared by the whole
 * process, so the test that counts its entries empties it first.
 */
#include "foundation/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/text.h"

using namespace std::string_literals;

namespace {

// Stands in start and end for a search that finds nothing; no real offset is negative.
constexpr long none = -1;

struct search_case {
    // A std::string and not a char pointer, because some rows hold a zero byte that would end a C
    // string early.
    std::string pattern;
    bool fold;
    std::string subject;
    long start;  // none: no match
    // One past the last matched byte, so an empty match has end equal to start.
    long end;
    const char* group1 = nullptr;  // nullptr: not checked; "" with start none
    // Where the search starts. Offsets still count from the start of the subject, and the bytes
    // before from are still seen: ^a on \"ba\" from 1 fails because a b precedes the a.
    std::size_t from = 0;
};

// Each row: the pattern, case folding, the text, and where the leftmost match
// lies (and group 1 when given).
const search_case search_cases[] = {
    // Literals, and the bytes PCRE2 would take as operators.
    {"abc", false, "xxabcxx", 2, 5},
    {"(a)", false, "x(a)", 1, 4},
    {"a|b", false, "b", none, none},
    {"a|b", false, "xa|b", 1, 4},
    {"a{2}", false, "aa", none, none},
    {"a{2}", false, "a{2}", 0, 4},
    {"a{,}", false, "a{,}", 0, 4},
    {"x(?i)y", false, "x(?i)y", none, none},
    {"x(?i)y", false, "x(i)y", 0, 5},
    {"(*UTF)a", false, "(UTF)a", 0, 6},
    {"a\\Kb", false, "aKb", 0, 3},
    {"\\d", false, "d1", 0, 1},
    {"\\w\\s", false, "ws", 0, 2},
    {"\\n", false, "n", 0, 1},
    {"\\x41", false, "x41", 0, 3},
    {"[[:alpha:]]", false, "a]", 0, 2},
    {"[[:alpha:]]", false, "b]", none, none},
    {"#a", false, "#a", 0, 2},
    {"a b", false, "a b", 0, 3},
    {"a\0b"s, false, "xa\0b"s, 1, 4},
    {"a\0b"s, false, "a", none, none},
    // Dot, and bytes outside ASCII.
    {"a.c", false, "abc", 0, 3},
    {"a.c", false, "a\nc", none, none},
    {"a.c", false, "a\rc", 0, 3},
    {".", false, "\xff", 0, 1},
    {"\xe9t\xe9", false, "\xe9t\xe9", 0, 3},
    // Quantifiers: greedy, a leading one literal, stacked ones combined.
    {"ab*", false, "abbbc", 0, 4},
    {"ab+", false, "ac", none, none},
    {"colou?r", false, "color", 0, 5},
    {"colou?r", false, "colour", 0, 6},
    {"*a", false, "x*a", 1, 3},
    {"+a", false, "+a", 0, 2},
    {"?", false, "x?", 1, 2},
    {"\\(*a\\)", false, "*a", 0, 2, "*a"},
    {"b\\|*a", false, "*a", 0, 2},
    {"a**", false, "aaa", 0, 3},
    {"a+?", false, "aaa", 0, 3},
    {"a*?", false, "aaa", 0, 3},
    {"a??", false, "a", 0, 1},
    {"a*+a", false, "aaa", 0, 3},
    {"a++a", false, "aaa", 0, 3},
    {"a?+", false, "aa", 0, 2},
    {"x*", false, "ab", 0, 0},
    // Classes.
    {"[abc]+", false, "xxbcay", 2, 5},
    {"[^abc]+", false, "abxyc", 2, 4},
    {"[^a]", false, "a\n", 1, 2},
    {"[]a]+", false, "x]a]", 1, 4},
    {"[^]a]", false, "]ab", 2, 3},
    {"[a-]", false, "-", 0, 1},
    {"[-a]", false, "-", 0, 1},
    {"[\\n]", false, "n", 0, 1},
    {"[\\n]", false, "\\", 0, 1},
    {"[\\]]", false, "\\]", 0, 2},
    {"[0-9]+", false, "ab123c", 2, 5},
    {"[z-a]", false, "za", none, none},
    {"x[z-a]*y", false, "xy", 0, 2},
    {"x[z-a]+y", false, "xy", none, none},
    {"[^\x01-\xff]", false, "a\0"s, 1, 2},
    {"[\x80-\xff]", false, "a\xe9", 1, 2},
    // Line starts and ends: line feeds only.
    {"^b", false, "a\nb", 2, 3},
    {"^b", false, "ab", none, none},
    {"a$", false, "a\nb", 0, 1},
    {"b$", false, "ab\n", 1, 2},
    {"a$", false, "a\r\n", none, none},
    {"^x*", false, "a\n", 2, 2, nullptr, 1},
    {"^a", false, "ba", none, none, nullptr, 1},
    {"x^a", false, "x\na", none, none},
    {"x$\ny", false, "x\ny", 0, 3},
    {"^*a", false, "ba", 1, 2},
    {"a$*b", false, "ab", 0, 2},
    {"a^+b", false, "ab", none, none},
    // Word boundaries: digits, _ and Latin-1 letters are word bytes.
    {"\\bfoo\\b", false, "xfoo foo", 5, 8},
    {"\\bfoo\\b", false, "foo_", none, none},
    {"\\bfoo", false,
     "\xe9"
     "foo",
     none, none},
    {"\\bfoo", false,
     "\xd7"
     "foo",
     1, 4},
    {"\\ba", false, "a", 0, 1},
    {"a\\b", false, "a", 0, 1},
    {"\\b", false, "", none, none},
    {"\\b", false, "  a", 2, 2},
    {"a\\b*b", false, "ab", 0, 2},
    {"\\bb", false, "ab", none, none, nullptr, 1},
    // Groups, alternation and back references.
    {"\\(a\\|b\\)c", false, "bc", 0, 2, "b"},
    {"a\\|b", false, "b", 0, 1},
    {"a\\|ab", false, "ab", 0, 1},
    {"\\(a\\|ab\\)\\(c\\|bcd\\)", false, "abcd", 0, 4, "a"},
    {"\\(a+\\)b\\1", false, "aabaa", 0, 5, "aa"},
    {"\\(a+\\)b\\1", false, "aaba", 1, 4, "a"},
    {"\\(a\\)\\10", false, "aa0", 0, 3, "a"},
    {"a\\3", false, "a", none, none},
    {"a\\3*", false, "a", 0, 1},
    {"\\(\\)", false, "x", 0, 0, ""},
    {"", false, "abc", 0, 0},
    {"\\(a\\)*b", false, "b", 0, 1},
    {"\\(x\\)\\|\\(y\\)", false, "y", 0, 1},
    {"\\(\\(a\\)b\\)\\2", false, "aba", 0, 3, "ab"},
    // Quoting: a backslash before any byte other than the operators.
    {"a\\.c", false, "abc", none, none},
    {"a\\.c", false, "a.c", 0, 3},
    {"\\*\\+\\?", false, "*+?", 0, 3},
    {"\\[a]", false, "[a]", 0, 3},
    {"\\$\\^", false, "$^", 0, 2},
    {"\\\\", false, "a\\", 1, 2},
    {"\\{\\}", false, "{}", 0, 2},
    {"a\\", false, "a\\", 0, 2},
    // Case folding: ASCII and Latin-1 letters, nothing else.
    {"sword", true, "SWORD", 0, 5},
    {"sword", false, "SWORD", none, none},
    {"SwOrD", true, "xsword", 1, 6},
    {"[a-c]+", true, "xABCx", 1, 4},
    {"[^a]", true, "Ab", 1, 2},
    {"[^A-Z]", true, "aZ1", 2, 3},
    {"\xe9", true, "\xc9", 0, 1},
    {"\xc9", true, "\xe9", 0, 1},
    {"\xe0-\xfe", true, "\xc0-\xde", 0, 3},
    {"\xf7", true, "\xd7", none, none},
    {"\xd7", true, "\xf7", none, none},
    {"\xff", true, "\xdf", none, none},
    {"[\xe0-\xe2]", true, "\xc1", 0, 1},
    {"\\(a\\)\\1", true, "aA", none, none},
    {"\\(a\\)\\1", true, "Aa", none, none},
    {"\\(a\\)\\1", true, "AA", 0, 2, "A"},
};

TEST(Regex, finds_the_leftmost_first_match_of_each_pattern) {
    for (const search_case& c : search_cases) {
        const std::string& pat = c.pattern;
        // The translated pattern is part of the trace, so a failing row shows both what was
        // written and what it was turned into.
        SCOPED_TRACE("pattern [" + pat + "] on [" + c.subject + "] -> " +
                     Regex::translate(pat, c.fold));
        auto m = Regex::search_forward(Regex::compile(pat, c.fold), c.subject, c.from);
        if (c.start == none) {
            EXPECT_FALSE(m.has_value());
            // There is no match to read here, and the remaining rows must still run.
            continue;
        }
        // An ASSERT, since the lines below dereference m. It leaves the whole test, so the rows
        // after a missing match are not run.
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->start(), std::size_t(c.start));
        EXPECT_EQ(m->end(), std::size_t(c.end));
        // group1 is read only for rows that expect a match; a null pointer must not reach the
        // string comparison.
        if (c.group1 != nullptr) {
            EXPECT_EQ(m->group(1), c.group1);
        }
    }
}

// A ] right after [ or [^ is an ordinary member of the class, which is why [] and [^] count as
// unclosed.
TEST(Regex, rejects_malformed_patterns_with_their_reason) {
    // The expected texts are in printable form, where a backslash is doubled. With the doubling of
    // the C++ literal, one backslash of the pattern becomes four here.
    const std::pair<const char*, const char*> bad[] = {
        {"[a", "Failure(\"malformed regexp [[a]: [ class not closed by ]\")"},
        {"[]", "Failure(\"malformed regexp [[]]: [ class not closed by ]\")"},
        {"[^]", "Failure(\"malformed regexp [[^]]: [ class not closed by ]\")"},
        {"\\(a", "Failure(\"malformed regexp [\\\\(a]: \\\\( group not closed by \\\\)\")"},
        {"a\\)", "Failure(\"malformed regexp [a\\\\)]: \\\\) without \\\\(\")"},
        {"\\(a\\|b",
         "Failure(\"malformed regexp [\\\\(a\\\\|b]: \\\\( group not closed by \\\\)\")"},
    };
    for (const auto& [pat, printable] : bad) {
        SCOPED_TRACE(pat);
        try {
            // The result is dropped, as only the exception matters; ADD_FAILURE is reached when
            // the pattern compiles after all.
            Regex::regexp(pat);
            ADD_FAILURE() << "compiled";
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.printable(), printable);
        }
    }
}

TEST(Regex, bounds_group_nesting) {
    std::string deep;
    // Builds 150 openings, one a and 150 closings, a depth that has to compile and match.
    for (int i = 0; i < 150; ++i) {
        deep += "\\(";
    }
    deep += "a";
    for (int i = 0; i < 150; ++i) {
        deep += "\\)";
    }
    EXPECT_TRUE(Regex::search_forward(Regex::regexp(deep), "a").has_value());
    // Starts as 4000 backslashes; the loop turns each odd position into a parenthesis, which
    // leaves 2000 group openings in a row.
    std::string deeper(2000 * 2, '\\');
    for (std::size_t i = 1; i < deeper.size(); i += 2) {
        deeper[i] = '(';
    }
    EXPECT_THROW(Regex::regexp(deeper), Util::Failure);
    // Long runs of quantifiers fold into one.
    EXPECT_EQ(Regex::search_forward(Regex::regexp("a" + std::string(10000, '*')), "aa")->end(), 2u);
}

// The text has no b or c, so the second group can't match and the matcher has to try other ways to
// cut the run of a into ones and twos. Three of them can be cut in 3 ways (1+1+1, 1+2, 2+1), and
// the number grows exponentially with the length. The match has to end in a Failure instead of
// running on.
TEST(Regex, stops_a_runaway_match_with_a_failure) {
    std::string text(40, 'a');
    text += '!';
    try {
        Regex::search_forward(Regex::regexp("\\(a\\|aa\\)+\\(b\\|c\\)"), text);
        ADD_FAILURE() << "no limit";
    } catch (const Util::Failure& e) {
        // Only a fragment of the message is checked, so the rest of its wording can change without
        // breaking the test.
        EXPECT_NE(e.text().find("gave up"), std::string::npos) << e.text();
    }
}

// A group repeated two million times has to succeed, so the limit that stops a runaway match must
// leave room for long but simple ones.
TEST(Regex, matches_long_repeats_over_large_texts) {
    std::string text(2'000'000, 'x');
    auto m = Regex::search_forward(Regex::regexp("\\(x\\|y\\)*$"), text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->end(), text.size());
    // The match starts at 1, yet end is still an offset into the whole text, hence the comparison
    // with text.size().
    auto at = Regex::string_match(Regex::regexp("\\(x\\|y\\)*$"), text, 1);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->end(), text.size());
}

// string_match tries the given position alone, while the searches move on from it, forward or
// backward. A position past the end gives no match and not an exception.
TEST(Regex, matches_at_a_position_and_searches_backward) {
    auto p = Regex::regexp("a+");
    // There is a match at 1, but position 0 holds a b and string_match does not look further.
    EXPECT_FALSE(Regex::string_match(p, "baa", 0).has_value());
    EXPECT_EQ(Regex::string_match(p, "baa", 1)->end(), 3u);
    EXPECT_FALSE(Regex::string_match(p, "baa", 4).has_value());
    EXPECT_EQ(Regex::search_backward(p, "abca", 3)->start(), 3u);
    // Goes back from 2 over c and b, which can't start a match, and stops at the a at 0.
    EXPECT_EQ(Regex::search_backward(p, "abca", 2)->start(), 0u);
    EXPECT_FALSE(Regex::search_backward(p, "bcd", 2).has_value());
    EXPECT_FALSE(Regex::search_forward(p, "aaa", 4).has_value());
    // A line start looks at the byte before the starting position.
    EXPECT_TRUE(Regex::string_match(Regex::regexp("^b"), "a\nb", 2).has_value());
    EXPECT_FALSE(Regex::string_match(Regex::regexp("^b"), "ab", 1).has_value());
}

TEST(Regex, reports_groups_and_their_positions) {
    std::string text = "key=value;";
    // key takes bytes 0 to 3 and value 4 to 9, with ends excluded. The next byte is a semicolon,
    // so the optional third group takes no part in the match.
    auto m = Regex::search_forward(Regex::regexp("\\([a-z]+\\)=\\([a-z]*\\)\\(x\\)?"), text);
    ASSERT_TRUE(m.has_value());
    // Counts the groups of the pattern, matched or not, without group 0, the whole match.
    EXPECT_EQ(m->groups(), 3);
    EXPECT_EQ(m->group(0), "key=value");
    EXPECT_EQ(m->group(1), "key");
    EXPECT_EQ(m->group_beginning(2), 4u);
    EXPECT_EQ(m->group_end(2), 9u);
    EXPECT_FALSE(m->matched(3));
    // A group that took no part and a number outside the pattern's range fail alike with
    // Not_found. Call matched first where a group is optional.
    EXPECT_THROW(m->group(3), Util::Not_found);
    EXPECT_THROW(m->group(4), Util::Not_found);
    EXPECT_THROW(m->group_beginning(-1), Util::Not_found);
}

// One global replacement. fold and exact go to compile; with exact the pattern is taken as plain
// bytes, so a.c then finds only a real dot.
struct replace_case {
    std::string pattern;
    bool fold;
    bool exact;
    // A backslash and a digit insert that group, and two backslashes insert one. Before another
    // byte, or at the end, a backslash stays as it is.
    const char* templ;
    std::string text;
    std::string expected;
};

// An empty match inserts the template without using up a byte, even right after a longer match.
// For x* on \"xxa\", the xx gives one dash, the empty match before a another and the end a third:
// \"--a-\". A group that took no part expands to nothing, so \\(a\\)\\|b with [\\1] turns \"ab\"
// into \"[a][]\".
const replace_case replace_cases[] = {
    {"\\(ab\\)c", false, false, "\\1\\1", "abc", "abab"},
    {"x*", false, false, "-", "abc", "-a-b-c-"},
    {"x*", false, false, "-", "xxa", "--a-"},
    {"^", false, false, "> ", "a\nb\n", "> a\n> b\n> "},
    {"$", false, false, ";", "a\nb", "a;\nb;"},
    {"a.c", false, true, "x", "abc a.c", "abc x"},
    {"a.c", false, false, "x", "abc a.c", "x x"},
    {"A.C", true, true, "x", "abc a.c", "abc x"},
    {"Sword", true, false, "x", "sword SWORD Sword", "x x x"},
    {"Sword", false, false, "x", "sword SWORD Sword", "sword SWORD x"},
    {"\\(a\\)\\|b", false, false, "[\\1]", "ab", "[a][]"},
    {"b", false, false, "\\\\", "abc", "a\\c"},
    {"b", false, false, "\\n\\", "abc", "a\\n\\c"},
    {"b", false, false, "<\\0\\0>", "abc", "a<bb>c"},
    {"[0-9]+", false, false, "#", "a1b22c333", "a#b#c#"},
    {"q", false, false, "\\5", "abc", "abc"},  // never expanded, never checked
    {"a\0b"s, false, false, "x", "a\0b\0b"s, "x\0b"s},
    {"", false, false, "-", "", "-"},
    {"ab\\|", false, false, "-", "abab", "---"},
};

TEST(Regex, replaces_every_match_with_the_expanded_template) {
    for (const replace_case& c : replace_cases) {
        SCOPED_TRACE("pattern [" + c.pattern + "] on [" + c.text + "]");
        EXPECT_EQ(
            Regex::global_replace(Regex::compile(c.pattern, c.fold, c.exact), c.templ, c.text),
            c.expected);
    }
}

TEST(Regex, replaces_the_first_match_only) {
    EXPECT_EQ(Regex::replace_first(Regex::regexp("o"), "0", "foo"), "f0o");
    // Without a match the text comes back unchanged.
    EXPECT_EQ(Regex::replace_first(Regex::regexp("z"), "0", "foo"), "foo");
    EXPECT_EQ(Regex::replace_first(Regex::regexp("\\(o+\\)"), "[\\1]", "foo"), "f[oo]");
}

// A group number is checked when a match is expanded: the same kind of template passes in the
// table above, where nothing matches.
TEST(Regex, rejects_templates_naming_missing_groups) {
    EXPECT_THROW(Regex::global_replace(Regex::regexp("a"), "\\1", "a"), Util::Failure);
    auto m = Regex::search_forward(Regex::regexp("\\(a\\)"), "a");
    // Group 1 and the whole match are both a, so two of them stand between the brackets.
    EXPECT_EQ(Regex::expand("<\\1\\0>", *m), "<aa>");
    EXPECT_THROW(Regex::expand("\\2", *m), Util::Failure);
}

TEST(Regex, substitutes_computed_replacements) {
    // The callback gets the match itself and reads its digits from group 1, so 21 becomes 42. The
    // returned text is put in place of the whole match.
    auto twice = [](const Regex::match& m) { return std::to_string(2 * std::stoi(m.group(1))); };
    EXPECT_EQ(Regex::global_substitute(Regex::regexp("\\([0-9]+\\)"), twice, "a1 b21 c"),
              "a2 b42 c");
    EXPECT_EQ(Regex::substitute_first(Regex::regexp("\\([0-9]+\\)"), twice, "a1 b21 c"),
              "a2 b21 c");
}

TEST(Regex, counts_non_overlapping_matches) {
    // The matches lie at 0 to 2 and 2 to 4. The last a is left over, since a search goes on from
    // the end of the previous match.
    EXPECT_EQ(Regex::count_matches(Regex::regexp("aa"), "aaaaa"), 2u);
    // Empty matches count too: one before a, one before b and one at the end.
    EXPECT_EQ(Regex::count_matches(Regex::regexp("x*"), "ab"), 3u);
    EXPECT_EQ(Regex::count_matches(Regex::regexp("q"), "ab"), 0u);
    auto all = Regex::all_matches(Regex::regexp_case_fold("b"), "abcB");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].start(), 3u);
}

// One text cut by both functions. split leaves out the empty piece before a leading delimiter and
// after a trailing one; split_delim keeps them. Both keep the empty pieces between two delimiters.
struct split_case {
    const char* pattern;
    std::string text;
    std::vector<std::string> split;
    std::vector<std::string> split_delim;
};

// For \",a,,b,\" split gives a, an empty piece and b, and split_delim adds an empty piece at each
// end. An empty text gives no pieces from either. A delimiter that can match nothing cuts between
// bytes: x* on \"abc\" gives a, b and c, with no empty piece in front, but split_delim adds one at
// the end.
const split_case split_cases[] = {
    {"[ \t]+", "  a b\t c  ", {"a", "b", "c"}, {"", "a", "b", "c", ""}},
    {"[\r\n]", "a\n\nb\n", {"a", "", "b"}, {"a", "", "b", ""}},
    {"[\r\n]+", "\r\na\r\nb", {"a", "b"}, {"", "a", "b"}},
    {",", ",a,,b,", {"a", "", "b"}, {"", "a", "", "b", ""}},
    {",", "abc", {"abc"}, {"abc"}},
    {",", "", {}, {}},
    {",", ",", {}, {"", ""}},
    {"x*", "abc", {"a", "b", "c"}, {"a", "b", "c", ""}},
    {"b*", "abbc", {"a", "c"}, {"a", "c", ""}},
};

TEST(Regex, splits_at_every_delimiter) {
    for (const split_case& c : split_cases) {
        SCOPED_TRACE("pattern [" + std::string(c.pattern) + "] on [" + c.text + "]");
        EXPECT_EQ(Regex::split(Regex::regexp(c.pattern), c.text), c.split);
        EXPECT_EQ(Regex::split_delim(Regex::regexp(c.pattern), c.text), c.split_delim);
    }
}

// Parentheses, bars and braces stay bare because they are already literal in this dialect; a
// backslash before a parenthesis or a bar would turn it into an operator.
TEST(Regex, quotes_the_operator_bytes) {
    EXPECT_EQ(Regex::quote("a.b*c+d?e[f]g$h^i\\j(k)|{}"),
              "a\\.b\\*c\\+d\\?e\\[f\\]g\\$h\\^i\\\\j(k)|{}");
    // A text full of operators, quoted and then searched for, must be found as plain bytes right
    // after the two letters put in front of it.
    std::string odd = "x.*[]^$\\(\\|";
    EXPECT_EQ(Regex::search_forward(Regex::regexp(Regex::quote(odd)), "ab" + odd)->start(), 2u);
}

TEST(Regex, caches_compiled_patterns) {
    // Other tests in the same process may have filled the cache, so the counts below need an empty
    // one.
    Regex::reset();
    EXPECT_EQ(Regex::cache_size(), 0u);
    auto a = Regex::regexp("a+b");
    auto b = Regex::regexp("a+b");
    // Compares addresses, not contents: the second request must hand out the same compiled code.
    EXPECT_EQ(&a.code(), &b.code());
    Regex::regexp_case_fold("a+b");
    Regex::regexp_string("a+b");
    // The same pattern text makes three entries, since the plain, case-folding and literal forms
    // match differently and must not share one.
    EXPECT_EQ(Regex::cache_size(), 3u);
    Regex::reset();
    EXPECT_EQ(Regex::cache_size(), 0u);
    // A pattern kept by a caller outlives the cache entry.
    EXPECT_TRUE(Regex::search_forward(a, "aab").has_value());
}

// The line patterns differ in how they treat a run. line_breaks_regexp takes \"\\r\\n\\r\\n\" as
// one delimiter, while line_break_regexp takes a single byte, so \"\\r\\n\" leaves an empty piece
// between its two halves.
TEST(Text, shares_the_line_and_blank_patterns) {
    EXPECT_EQ(Regex::split(Util::blanks_regexp(), " 2DA\tV1.0  x"),
              (std::vector<std::string>{"2DA", "V1.0", "x"}));
    EXPECT_EQ(Regex::split(Util::line_breaks_regexp(), "a\r\n\r\nb\n"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Regex::split(Util::line_break_regexp(), "a\r\nb"),
              (std::vector<std::string>{"a", "", "b"}));
    auto w = Regex::search_forward(Util::non_blanks_regexp(), " \t\r\nword\tnext");
    // The search skips the leading blanks and line breaks, and the match stops at the tab.
    EXPECT_EQ(w->group(0), "word");
}

// An empty option has to raise a Failure with a fixed text, whatever type it would hold. bool_xor
// is checked over its four input pairs.
TEST(Text, unwraps_options_and_exclusive_ors) {
    EXPECT_EQ(Util::value_of_option(std::optional<int>(3)), 3);
    try {
        Util::value_of_option(std::optional<std::string>());
        ADD_FAILURE() << "no failure";
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.printable(), "Failure(\"value_of_option None\")");
    }
    EXPECT_FALSE(Util::bool_xor(true, true));
    EXPECT_TRUE(Util::bool_xor(true, false));
    EXPECT_TRUE(Util::bool_xor(false, true));
    EXPECT_FALSE(Util::bool_xor(false, false));
}

}  // namespace
