/*
 * Checks the line diff engine from both ends: xdiff_diff writes unified hunks, xdiff_patch applies
 * them and xdiff_revpatch takes them back, the latter two returning a text and the rejected hunks.
 * Tables of small cases pin the exact format, the placing of hunks and the reading of looser
 * diffs. Random texts check that diffs are shortest and work in both directions, with a plain
 * table computation as the independent measure.
 */
#include "xdiff/xdiff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/failure.h"

namespace {

using Xdiff::xdiff_diff;
using Xdiff::xdiff_patch;
using Xdiff::xdiff_revpatch;

// Both ends are included. The line's number is its content, so a hunk's recorded line can be read
// off the text.
std::string numbered(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) {
        s += "l" + std::to_string(i) + "\n";
    }
    return s;
}

struct diff_case {
    const char* name;
    std::string old_text, new_text;
    int context;
    std::string diff;
};

TEST(Xdiff, writes_unified_hunks_with_both_counts) {
    const diff_case cases[] = {
        {"identical", "a\nb\n", "a\nb\n", 3, ""},
        {"both empty", "", "", 3, ""},
        {"change", "a\nb\nc\n", "a\nB\nc\n", 1, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        {"no context", "a\nb\nc\n", "a\nB\nc\n", 0, "@@ -2,1 +2,1 @@\n-b\n+B\n"},
        {"negative context", "a\nb\nc\n", "a\nB\nc\n", -4, "@@ -2,1 +2,1 @@\n-b\n+B\n"},
        {"insertion", "a\nc\n", "a\nb\nc\n", 0, "@@ -1,0 +2,1 @@\n+b\n"},
        {"deletion at start", "a\nb\n", "b\n", 0, "@@ -1,1 +0,0 @@\n-a\n"},
        {"into empty", "", "x\ny\n", 3, "@@ -0,0 +1,2 @@\n+x\n+y\n"},
        {"to empty", "x\n", "", 3, "@@ -1,1 +0,0 @@\n-x\n"},
        {"context cut at the ends", "a\nb\n", "a\nc\n", 5, "@@ -1,2 +1,2 @@\n a\n-b\n+c\n"},
        {"no final line feed", "a\nb", "a\nc", 1,
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
         "\\ No newline at end of file\n"},
        {"line feed added", "a\nb", "a\nb\n", 0,
         "@@ -2,1 +2,1 @@\n-b\n\\ No newline at end of file\n+b\n"},
        {"carriage returns kept", "a\r\nb\r\n", "a\r\nc\r\n", 1,
         "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
        // Changes 2 x context apart share a hunk; one line further they do not.
        {"joined", numbered(1, 9), "l1\nX\nl3\nl4\nl5\nl6\nY\nl8\nl9\n", 2,
         "@@ -1,9 +1,9 @@\n l1\n-l2\n+X\n l3\n l4\n l5\n l6\n-l7\n+Y\n l8\n l9\n"},
        {"apart", numbered(1, 10), "l1\nX\nl3\nl4\nl5\nl6\nl7\nY\nl9\nl10\n", 2,
         "@@ -1,4 +1,4 @@\n l1\n-l2\n+X\n l3\n l4\n@@ -6,5 +6,5 @@\n l6\n l7\n-l8\n+Y\n l9\n "
         "l10\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xdiff_diff(c.old_text, c.new_text, c.context), c.diff) << c.name;
    }
}

// Length of a longest common subsequence of lines, the slow way.
std::size_t lcs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // t[i][j] is the answer for a from line i on and b from line j on. The extra row and column
    // stand for an exhausted side and stay 0.
    std::vector<std::vector<std::size_t>> t(a.size() + 1,
                                            std::vector<std::size_t>(b.size() + 1, 0));
    // Filled from the end, because a cell needs its neighbours below and to the right. Testing
    // before the decrement lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
        }
    }
    return t[0][0];
}

TEST(Xdiff, random_diffs_are_minimal_and_apply_both_ways) {
    // A fixed seed makes the sequence of texts the same in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        // Few distinct lines, so many equal lines compete for a match.
        auto text = [&](std::vector<std::string>& lines) {
            std::string s;
            int n = static_cast<int>(rng() % 30);
            for (int i = 0; i < n; ++i) {
                lines.push_back(std::string(1, static_cast<char>('a' + rng() % 4)) + "\n");
                s += lines.back();
            }
            // About one text in five loses its last line feed. The list of lines must lose it too,
            // or lcs would match lines that the diff rightly treats as different.
            if (rng() % 5 == 0 && !s.empty()) {
                s.pop_back();
                lines.back().pop_back();
            }
            return s;
        };
        std::vector<std::string> la, lb;
        std::string a = text(la), b = text(lb);
        int context = static_cast<int>(rng() % 4);
        std::string d = xdiff_diff(a, b, context);

        std::size_t removed = 0, added = 0;
        // The first character tells the kind of line. The texts hold only the letters a to d and
        // the diff has no file headers, so a leading minus or plus is always a removed or added
        // line.
        for (std::size_t pos = 0; pos < d.size();) {
            std::size_t nl = d.find('\n', pos);
            removed += d[pos] == '-';
            added += d[pos] == '+';
            // Relies on the diff ending in a line feed: without one, find returns npos, adding 1
            // wraps to 0 and the loop starts over.
            pos = nl + 1;
        }
        // A shortest diff keeps exactly the common lines. With 10 old lines, 8 new ones and 6 in
        // common, it removes 4 and adds 2.
        std::size_t common = lcs(la, lb);
        ASSERT_EQ(removed, la.size() - common) << a << "|" << b;
        ASSERT_EQ(added, lb.size() - common) << a << "|" << b;

        Xdiff::patch_result fwd = xdiff_patch(a, d);
        ASSERT_EQ(fwd.text, b) << d;
        ASSERT_EQ(fwd.rejects, "");
        Xdiff::patch_result back = xdiff_revpatch(b, d);
        ASSERT_EQ(back.text, a) << d;
        ASSERT_EQ(back.rejects, "");
    }
}

TEST(Xdiff, large_texts_with_little_in_common_still_diff_correctly) {
    // Texts this different exceed the search bound: the diff may be longer than
    // the shortest one but must still turn one text into the other.
    std::mt19937 rng(99);
    std::string a, b;
    for (int i = 0; i < 3000; ++i) {
        a += std::to_string(rng() % 50) + "\n";
        b += std::to_string(rng() % 50) + "\n";
    }
    // With 50 possible values equal lines are plentiful, but long runs in the same order are rare.
    std::string d = xdiff_diff(a, b, 3);
    EXPECT_EQ(xdiff_patch(a, d).text, b);
    EXPECT_EQ(xdiff_revpatch(b, d).text, a);
}

struct locate_case {
    const char* name;
    std::string text;
    std::string patched;  // empty: the hunk is rejected and the text kept
};

TEST(Xdiff, locates_hunks_by_their_whole_context) {
    // l10 becomes X, with two lines of context.
    const std::string base = numbered(1, 20);
    std::string changed = base;
    // The 4 is the length of l10 with its line feed, so exactly one whole line is replaced.
    changed.replace(changed.find("l10\n"), 4, "X\n");
    const std::string d = xdiff_diff(base, changed, 2);
    ASSERT_EQ(d, "@@ -8,5 +8,5 @@\n l8\n l9\n-l10\n+X\n l11\n l12\n");

    const std::string block = "l8\nl9\nl10\nl11\nl12\n";
    const std::string block_x = "l8\nl9\nX\nl11\nl12\n";
    // A hunk needs all its old lines, context included, wherever they stand. Among several copies
    // the distance from index 7 decides: in the first such case they start at indexes 5 and 14, so
    // 2 beats 7; in the next at 0 and 9, so the second copy wins.
    const locate_case cases[] = {
        {"at the recorded line", base, changed},
        {"moved down", "new1\nnew2\nnew3\n" + base, "new1\nnew2\nnew3\n" + changed},
        {"moved up", numbered(6, 20), "l6\nl7\n" + block_x + numbered(13, 20)},
        {"only the block", block, block_x},
        {"context changed", "l8\nl9x\nl10\nl11\nl12\n", ""},
        {"outer context changed", "l8\nl9\nl10\nl11\nl12x\n", ""},
        {"removed line changed", "l8\nl9\nl10x\nl11\nl12\n", ""},
        {"removed line missing", "l8\nl9\nl11\nl12\n", ""},
        {"context cut off", "l8\nl9\nl10\nl11\n", ""},
        {"line feed missing", "l8\nl9\nl10\nl11\nl12", ""},
        // Recorded at line 8 (index 7).
        {"nearer copy above", "a\nb\nc\nd\ne\n" + block + "f\ng\nh\ni\n" + block,
         "a\nb\nc\nd\ne\n" + block_x + "f\ng\nh\ni\n" + block},
        {"nearer copy below", block + "a\nb\nc\nd\n" + block, block + "a\nb\nc\nd\n" + block_x},
        // Copies at lines 5 and 11 are equally near.
        {"earlier of two equally near", "a\nb\nc\nd\n" + block + "e\n" + block,
         "a\nb\nc\nd\n" + block_x + "e\n" + block},
    };
    for (const auto& c : cases) {
        Xdiff::patch_result r = xdiff_patch(c.text, d);
        // The diff has a single hunk, so a rejection gives back the whole diff and leaves the text
        // untouched.
        if (c.patched.empty()) {
            EXPECT_EQ(r.text, c.text) << c.name;
            EXPECT_EQ(r.rejects, d) << c.name;
        } else {
            EXPECT_EQ(r.text, c.patched) << c.name;
            EXPECT_EQ(r.rejects, "") << c.name;
        }
    }
}

TEST(Xdiff, later_hunks_follow_the_offset_and_never_go_back) {
    std::string base = numbered(1, 40);
    std::string changed = base;
    // The leading l matters: a search for 5 alone would also fit inside other numbers, while l5
    // with its line feed matches one line.
    changed.replace(changed.find("l5\n"), 3, "A\n");
    changed.replace(changed.find("l30\n"), 4, "B\n");
    std::string d = xdiff_diff(base, changed, 1);
    ASSERT_EQ(d, "@@ -4,3 +4,3 @@\n l4\n-l5\n+A\n l6\n@@ -29,3 +29,3 @@\n l29\n-l30\n+B\n l31\n");

    // Both hunks found 2 lines further down.
    Xdiff::patch_result r = xdiff_patch("x\ny\n" + base, d);
    EXPECT_EQ(r.text, "x\ny\n" + changed);
    EXPECT_EQ(r.rejects, "");

    // The second hunk's lines now only stand before the first one: rejected.
    std::string swapped = numbered(28, 32) + numbered(1, 7);
    r = xdiff_patch(swapped, d);
    EXPECT_EQ(r.text, numbered(28, 32) + "l1\nl2\nl3\nl4\nA\nl6\nl7\n");
    EXPECT_EQ(r.rejects, "@@ -29,3 +29,3 @@\n l29\n-l30\n+B\n l31\n");
}

TEST(Xdiff, hunk_without_old_lines_goes_at_its_line) {
    std::string d = "@@ -2,0 +3,1 @@\n+new\n";
    EXPECT_EQ(xdiff_patch("a\nb\nc\n", d).text, "a\nb\nnew\nc\n");
    // The text has one line, less than the recorded 2, so the insertion falls back to the end.
    EXPECT_EQ(xdiff_patch("a\n", d).text, "a\nnew\n");
    EXPECT_EQ(xdiff_patch("", "@@ -0,0 +1,1 @@\n+new\n").text, "new\n");
}

TEST(Xdiff, reverse_application_undoes_and_rejects_as_written) {
    std::string a = "one\ntwo\nthree\n", b = "one\n2\nthree\n";
    std::string d = xdiff_diff(a, b, 1);
    Xdiff::patch_result r = xdiff_revpatch(b, d);
    EXPECT_EQ(r.text, a);
    EXPECT_EQ(r.rejects, "");
    // The text still has two where the reverse step looks for 2. The reject is the hunk as it was
    // written, not turned round.
    r = xdiff_revpatch(a, d);
    EXPECT_EQ(r.text, a);
    EXPECT_EQ(r.rejects, d);
}

TEST(Xdiff, reads_diffs_written_by_other_tools) {
    const struct {
        const char* name;
        std::string text, diff, patched;
    } cases[] = {
        {"file headers", "a\nb\nc\n", "--- a.baf\n+++ b.baf\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n",
         "a\nB\nc\n"},
        {"counts left out", "a\nb\nc\n", "@@ -2 +2 @@\n-b\n+B\n", "a\nB\nc\n"},
        {"text after the header", "a\nb\nc\n", "@@ -1,3 +1,3 @@ IF\n a\n-b\n+B\n c\n", "a\nB\nc\n"},
        {"lines past the counts", "a\nb\nc\n", "@@ -1,2 +1,2 @@\n a\n-b\n+B\n c\n x\n",
         "a\nB\nc\n"},
        {"empty context line", "a\n\nb\n", "@@ -1,3 +1,3 @@\n a\n\n-b\n+B\n", "a\n\nB\n"},
        {"last line feed lost", "a\nb\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c", "a\nB\nc\n"},
        {"no newline marker", "a\nb\nc\n",
         "@@ -3,1 +3,1 @@\n-c\n+c\n\\ No newline at end of file\n", "a\nb\nc"},
        {"blank text", "a\nb\nc\n", "\n  \n", "a\nb\nc\n"},
        {"empty", "a\nb\nc\n", "", "a\nb\nc\n"},
    };
    for (const auto& c : cases) {
        Xdiff::patch_result r = xdiff_patch(c.text, c.diff);
        EXPECT_EQ(r.text, c.patched) << c.name;
        EXPECT_EQ(r.rejects, "") << c.name;
    }
}

TEST(Xdiff, rejects_malformed_diffs) {
    // Unlike a hunk that fits nowhere, which comes back as a reject, these cannot be read at all
    // and must throw. A count too large for its type is an error too, rather than wrapping to some
    // other number.
    const char* bad[] = {
        "@@ -1,3 +1,3 @@\n a\n-b\n",                                // ends inside the hunk
        "@@ -1,1 +1,1 @@\n*b\n+B\n",                                // not a hunk line
        "@@ -1,1 +1,1 @@\n\\ No newline at end of file\n-b\n+B\n",  // marker first
        "IF\n  True()\nTHEN\n",                                     // not a diff at all
        "@@ -1,99999999999999999999 +1,1 @@\n",                     // count too large
    };
    for (const char* d : bad) {
        try {
            xdiff_patch("a\nb\n", d);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // diffs run.
            ADD_FAILURE() << d;
        } catch (const Util::Failure& e) {
            // Just the two ends of the message are fixed, the source name in front and the seven
            // characters of " failed" behind, so the position between them may change.
            EXPECT_EQ(e.text().rfind("xdiff_patch.cpp:", 0), 0u) << e.text();
            EXPECT_EQ(e.text().substr(e.text().size() - 7), " failed") << e.text();
        }
    }
}

}  // namespace
