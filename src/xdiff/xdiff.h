#pragma once
// Unified diffs of two texts held in memory, and their application forwards and
// in reverse. Texts are bytes; a line is everything up to and including a line
// feed, and the last line may lack one.
//
// A diff is a sequence of hunks, each a header
//     "@@ -<old start>,<old count> +<new start>,<new count> @@\n"
// (both counts always written, no file headers) followed by its lines, each
// beginning with ' ' (context), '-' (removed) or '+' (added). A start is the
// first line of the hunk counted from 1, or, when its count is 0, the line after
// which the hunk goes (0 for the start of the text). A line that lacks its line
// feed is written with one and followed by "\\ No newline at end of file\n".
//
// Reading a diff: text before the first header and between hunks is skipped (so
// file headers of other tools do no harm); a header may leave a count out (it is
// then 1) and carry text after its closing "@@"; an empty line inside a hunk is an
// empty context line; the last line of the diff may lack its line feed.
//
// Locating a hunk: a hunk applies where the whole of its old side (context and
// removed lines) matches the text exactly, no lines of context are dropped. It
// is tried first at its recorded line, moved by the offset at which the previous
// hunk was found, then at the nearest position where it matches, the earlier one
// of two equally near. Hunks apply in order: one never goes before the end of the
// text the previous hunk replaced. A hunk with an empty old side goes at its
// recorded line, or at the end of a text too short for it. A hunk that matches
// nowhere is rejected and written, as given, into the rejects.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Xdiff {

// The diff that turns old_text into new_text, with `context` lines of context
// around each change (a negative context counts as 0). Minimal unless the texts
// differ so much that the search is bounded; the diff is correct either way.
std::string xdiff_diff(std::string_view old_text, std::string_view new_text, int context);

struct patch_result {
    std::string text;     // the patched text
    std::string rejects;  // the hunks that did not apply, in diff form; empty when all did
};

// A text split into lines, with a hash of every run of them, so that trying a
// hunk at a position costs the same whatever the hunk's length. Made once, it
// serves any number of diffs applied to the same text. It refers to the text,
// which must outlive it.
class indexed_text {
public:
    explicit indexed_text(std::string_view text);
    const std::vector<std::string_view>& lines() const { return lines_; }
    // The hash of lines [at, at + len).
    std::uint64_t window(std::size_t at, std::size_t len) const {
        return prefix_[at + len] - prefix_[at] * powers_[len];
    }

private:
    std::vector<std::string_view> lines_;
    std::vector<std::uint64_t> prefix_;
    std::vector<std::uint64_t> powers_;
};

// Applies diff to text forwards (old to new). Fails with "xdiff_patch.cpp:<line> failed"
// when the diff is malformed: a hunk whose lines do not fill its counts, or a
// text that holds something besides blank lines but no hunk at all.
patch_result xdiff_patch(std::string_view text, std::string_view diff);
patch_result xdiff_patch(const indexed_text& text, std::string_view diff);

// The same, applying diff in reverse (new to old). Rejected hunks are written as
// given, not reversed.
patch_result xdiff_revpatch(std::string_view text, std::string_view diff);
patch_result xdiff_revpatch(const indexed_text& text, std::string_view diff);

}  // namespace Xdiff
