// The patch half of the engine: reading a unified diff and applying it to a
// text, forwards or in reverse.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/util.h"
#include "xdiff/xdiff.h"
#include "xdiff/xdiff_internal.h"

namespace Xdiff {

namespace {

using detail::split_lines;

constexpr const char* file_name = "xdiff_patch.cpp";

// Callers pass their own __LINE__, so the message tells which check the diff did not meet.
[[noreturn]] void fail_at(int line) {
    detail::fail_at(file_name, line);
}

// Runs before the text is split into lines; line is the caller's, so the message tells the source
// text from the diff.
void check_text(std::string_view text, int line) {
    if (text.size() > detail::max_text) {
        Util::failwith("%s:%d xdlt_store_mmfile() failed (%ld)", file_name, line,
                       static_cast<long>(text.size()));
    }
}

// ---------------------------------------------------------------------------
// Reading and applying a diff.

struct hunk_line {
    char tag;               // ' ', '-' or '+'
    // It points into the diff, so the hunks must not outlive the diff's buffer.
    std::string_view body;  // the line without its line feed
    bool newline;           // whether the line ends in a line feed
};

// The four numbers stay as the header gave them, because a rejected hunk is written back with
// them. Once parsed, the lines fill both counts exactly.
struct hunk {
    std::int64_t old_start = 0, old_count = 0, new_start = 0, new_count = 0;
    std::vector<hunk_line> lines;
};

// Digits at pos, at most 18 of them so the value cannot overflow.
bool read_number(std::string_view s, std::size_t& pos, std::int64_t& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // A nineteenth digit refuses the number and with it the whole header, so the line is then
        // treated as text outside a hunk.
        if (pos - start >= 18) {
            return false;
        }
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// "@@ -a[,b] +c[,d] @@" and anything after it.
bool read_header(std::string_view line, hunk& h) {
    std::size_t pos = 0;
    auto literal = [&](std::string_view lit) {
        if (line.substr(pos, lit.size()) != lit) {
            return false;
        }
        pos += lit.size();
        return true;
    };
    // A missing count is 1, so "-3 +4,2" reads as 3,1 and 4,2. A comma with no digits after it
    // refuses the header. On refusal h may be half filled; parse_diff then discards it.
    auto range = [&](std::int64_t& start, std::int64_t& count) {
        if (!read_number(line, pos, start)) {
            return false;
        }
        count = 1;
        if (pos < line.size() && line[pos] == ',') {
            ++pos;
            return read_number(line, pos, count);
        }
        return true;
    };
    return literal("@@ -") && range(h.old_start, h.old_count) && literal(" +") &&
           range(h.new_start, h.new_count) && literal(" @@");
}

// The backslash alone decides; the wording after it is not compared.
bool is_marker(std::string_view line) {
    return !line.empty() && line[0] == '\\';
}

// The previous hunk line has no line feed.
void apply_marker(hunk& h) {
    // A marker needs a line before it, and two markers cannot follow the same line.
    if (h.lines.empty() || !h.lines.back().newline) {
        fail_at(__LINE__);
    }
    h.lines.back().newline = false;
}

std::vector<hunk> parse_diff(std::string_view diff) {
    std::vector<std::string_view> lines = split_lines(diff);
    std::vector<hunk> hunks;
    bool only_blank = true;
    std::size_t i = 0;
    while (i < lines.size()) {
        hunk h;
        if (!read_header(lines[i], h)) {
            if (lines[i].find_first_not_of(" \t\r\n") != std::string_view::npos) {
                only_blank = false;
            }
            ++i;
            continue;
        }
        ++i;
        // The counts, not the look of the lines, decide where the hunk ends, so a removed line
        // whose text is "-- x" is read as "--- x" without being taken for a file header. Counts of
        // 2,2 with " a", "-b", "+c" go to 1,1, then 0,1, then 0,0.
        std::int64_t old_left = h.old_count, new_left = h.new_count;
        while (old_left > 0 || new_left > 0) {
            if (i == lines.size()) {
                fail_at(__LINE__);  // the diff ends inside a hunk
            }
            std::string_view line = lines[i++];
            if (is_marker(line)) {
                apply_marker(h);
                continue;
            }
            // The diff's own last line may have lost its line feed; the line it
            // stands for had one unless a marker says otherwise.
            if (line.back() == '\n') {
                line.remove_suffix(1);
            }
            // An empty line stands for an empty context line.
            char tag = line.empty() ? ' ' : line[0];
            std::string_view body = line.empty() ? line : line.substr(1);
            // A context line belongs to both sides, so both must still have room for it.
            if (tag == ' ' && old_left > 0 && new_left > 0) {
                --old_left;
                --new_left;
            } else if (tag == '-' && old_left > 0) {
                --old_left;
            } else if (tag == '+' && new_left > 0) {
                --new_left;
            } else {
                fail_at(__LINE__);  // not a hunk line, or more lines than counted
            }
            h.lines.push_back({tag, body, true});
        }
        // The counts are already used up when a marker follows the last line, so the loop above
        // does not see it. Left there, it would be skipped as text between hunks and the line
        // would wrongly gain a line feed.
        if (i < lines.size() && is_marker(lines[i])) {
            apply_marker(h);
            ++i;
        }
        hunks.push_back(std::move(h));
    }
    if (hunks.empty() && !only_blank) {
        fail_at(__LINE__);  // text that holds no hunk is not a diff
    }
    return hunks;
}

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;
// The multiplier for hashing runs of lines. The hunk's hash and the text's prefix hashes must use
// the same one, and both wrap modulo 2^64, so equal runs still give equal hashes.
constexpr std::uint64_t window_base = 0x9e3779b97f4a7c15ULL;

// Passing an earlier result as h continues that hash: "ab" followed by "\n" hashes like "ab\n".
std::uint64_t hash_bytes(std::string_view s, std::uint64_t h = fnv_offset) {
    for (char c : s) {
        h = (h ^ static_cast<unsigned char>(c)) * fnv_prime;
    }
    return h;
}

// Has to equal hash_bytes of the matching text line, which includes its line feed; otherwise no
// window would ever match.
std::uint64_t hash_of(const hunk_line& l) {
    std::uint64_t h = hash_bytes(l.body);
    return l.newline ? hash_bytes("\n", h) : h;
}

// The sizes are compared first, so back() is reached only on a line that is not empty. A final "a"
// without a line feed does not match "a\n".
bool same_line(std::string_view text_line, const hunk_line& l) {
    return text_line.size() == l.body.size() + (l.newline ? 1 : 0) &&
           text_line.substr(0, l.body.size()) == l.body && (!l.newline || text_line.back() == '\n');
}

void append_body(std::string& out, const hunk_line& l) {
    out += l.body;
    if (l.newline) {
        out += '\n';
    }
}

// Tags and numbers are written as parsed, also in reverse. Both counts are written even where the
// diff left one out, the form header_at in diff.cpp looks for; text after the header's closing
// "@@" is lost.
void append_hunk(std::string& out, const hunk& h) {
    out += Util::sprintf("@@ -%ld,%ld +%ld,%ld @@\n", static_cast<long>(h.old_start),
                         static_cast<long>(h.old_count), static_cast<long>(h.new_start),
                         static_cast<long>(h.new_count));
    for (const hunk_line& l : h.lines) {
        out += l.tag;
        out += l.body;
        out += '\n';
        if (!l.newline) {
            out += detail::no_newline_marker;
        }
    }
}

// Lines [from, to) of the text, which lie one after another in it.
void append_lines(std::string& out, const std::vector<std::string_view>& lines, std::int64_t from,
                  std::int64_t to) {
    // An empty range may have from equal to the number of lines, so nothing is indexed before this
    // test.
    if (from < to) {
        const char* start = lines[std::size_t(from)].data();
        const std::string_view& last = lines[std::size_t(to - 1)];
        out.append(start, static_cast<std::size_t>(last.data() + last.size() - start));
    }
}

// Walks the hunks in order, copying untouched source lines up to each match and then the hunk's
// wanted side. Reverse swaps the roles of '-' and '+' and takes the new start as the recorded one.
// The source itself is never changed, and all positions are source line indexes.
patch_result apply(const indexed_text& source, std::string_view diff, bool reverse) {
    check_text(diff, __LINE__);
    std::vector<hunk> hunks = parse_diff(diff);
    const std::vector<std::string_view>& lines = source.lines();
    const auto n = static_cast<std::int64_t>(lines.size());
    const char removed = reverse ? '+' : '-';
    const char added = reverse ? '-' : '+';

    patch_result result;
    if (!lines.empty()) {
        result.text.reserve(static_cast<std::size_t>(lines.back().data() + lines.back().size() -
                                                     lines.front().data()));
    }
    std::int64_t cursor = 0;  // source lines before it are settled
    std::int64_t drift = 0;   // where the last hunk was found, less where it was recorded
    std::vector<const hunk_line*> from;
    for (const hunk& h : hunks) {
        from.clear();
        std::uint64_t wanted = 0;
        for (const hunk_line& l : h.lines) {
            if (l.tag == ' ' || l.tag == removed) {
                from.push_back(&l);
                // Built like the prefix hashes: two lines give h0 * window_base + h1, which is
                // what window(p, 2) yields where they match.
                wanted = wanted * window_base + hash_of(l);
            }
        }
        const auto len = static_cast<std::int64_t>(from.size());
        const std::int64_t start = reverse ? h.new_start : h.old_start;
        const std::int64_t recorded = len > 0 ? start - 1 : start;
        std::int64_t found = -1;
        // This also keeps lo <= hi, which std::clamp requires.
        if (len <= n - cursor) {
            const std::int64_t lo = cursor, hi = n - len;
            const std::int64_t expected = std::clamp(recorded + drift, lo, hi);
            auto matches = [&](std::int64_t p) {
                // The hash only rules positions out. Equal hashes are confirmed line by line, so a
                // collision cannot put a hunk in the wrong place. With len 0 both hashes are 0,
                // and the first position tried is taken.
                if (source.window(std::size_t(p), std::size_t(len)) != wanted) {
                    return false;
                }
                for (std::int64_t k = 0; k < len; ++k) {
                    if (!same_line(lines[std::size_t(p + k)], *from[std::size_t(k)])) {
                        return false;
                    }
                }
                return true;
            };
            // With expected at 6 the order is 6, 5, 7, 4, 8, until both sides have left the range.
            // The dist > 0 test avoids trying 6 twice.
            for (std::int64_t dist = 0; expected - dist >= lo || expected + dist <= hi; ++dist) {
                if (expected - dist >= lo && matches(expected - dist)) {
                    found = expected - dist;
                    break;
                }
                if (dist > 0 && expected + dist <= hi && matches(expected + dist)) {
                    found = expected + dist;
                    break;
                }
            }
        }
        if (found < 0) {
            // Cursor and drift stay as they were, so the source lines are copied later and the
            // next hunk is searched for as if this one were absent.
            append_hunk(result.rejects, h);
            continue;
        }
        append_lines(result.text, lines, cursor, found);
        for (const hunk_line& l : h.lines) {
            if (l.tag == ' ' || l.tag == added) {
                append_body(result.text, l);
            }
        }
        // Later hunks search from here in the source, so they never match lines that this one
        // added.
        cursor = found + len;
        // Set afresh, not summed, since recorded leaves the drift out. Recorded 4 and found 6 give
        // 2, so a next hunk recorded at 20 is tried at 22 first. Lines gained or lost by a hunk do
        // not count, as both numbers refer to the source side.
        drift = found - recorded;
    }
    // The rest after the last match, or the whole text when no hunk was applied.
    append_lines(result.text, lines, cursor, n);
    return result;
}

}  // namespace

indexed_text::indexed_text(std::string_view text) {
    check_text(text, __LINE__);
    lines_ = split_lines(text);
    // One entry more than there are lines: entry i covers the first i lines, and entry 0 covers
    // none.
    prefix_.resize(lines_.size() + 1, 0);
    powers_.resize(lines_.size() + 1, 1);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // With line hashes h0 and h1, prefix_[2] is h0 * window_base + h1, and window(1, 1) takes
        // away prefix_[1] * window_base, leaving h1.
        prefix_[i + 1] = prefix_[i] * window_base + hash_bytes(lines_[i]);
        powers_[i + 1] = powers_[i] * window_base;
    }
}

patch_result xdiff_patch(std::string_view text, std::string_view diff) {
    // The temporary index lives until apply returns, and the result owns its strings, so nothing
    // refers to the index afterwards.
    return apply(indexed_text(text), diff, false);
}

patch_result xdiff_patch(const indexed_text& text, std::string_view diff) {
    return apply(text, diff, false);
}

patch_result xdiff_revpatch(std::string_view text, std::string_view diff) {
    return apply(indexed_text(text), diff, true);
}

patch_result xdiff_revpatch(const indexed_text& text, std::string_view diff) {
    return apply(text, diff, true);
}

}  // namespace Xdiff
