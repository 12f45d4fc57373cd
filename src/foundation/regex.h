#pragma once
// Regular expressions in the syntax TP2 authors write, for every caller.
//
// Syntax: `.` any byte but a line feed; `*` `+` `?` after an item; `[...]` and
// `[^...]` byte classes (a `]` first in the class is literal, `a-z` is a range,
// a backslash is literal); `^` and `$` at line starts and ends; `\|`
// alternation; `\(...\)` groups; `\1`..`\9` back references; `\b` a word
// boundary; a backslash before any other byte quotes it. Every other byte,
// `(` `)` `|` `{` `}` included, stands for itself. A quantifier at the start of
// a sequence is a literal; quantifiers in a row apply one after the other.
//
// Matching is leftmost-first with backtracking, as authors' patterns were
// tested against. A repeat whose iteration matched the empty text stops
// repeating there (so \(a*\)* leaves group 1 empty at the end of a run). Case-insensitive patterns
// fold the Latin-1 letters (a-z and 0xE0-0xFE but 0xF7 with their capitals); back references
// compare bytes exactly. Word bytes for `\b` are digits, `_` and the Latin-1 letters (A-Z, a-z,
// 0xC0-0xFF but 0xD7 and 0xF7).
//
// Replacement templates: `\0`..`\9` stand for the text of that group of the
// match (a group that took no part gives the empty text), `\\` for one
// backslash; every other byte stands for itself.
//
// A malformed pattern, a template naming a group the pattern lacks and a match
// that exceeds the backtracking limit all raise Util::Failure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Regex {

struct compiled;

// A compiled pattern; copies share the compiled code.
class pattern {
public:
    const std::string& source() const;
    bool case_insensitive() const;
    // The number of groups \( \) in the pattern.
    int groups() const;
    const compiled& code() const { return *code_; }

private:
    friend pattern compile(std::string_view, bool, bool);
    explicit pattern(std::shared_ptr<const compiled> c) : code_(std::move(c)) {}
    std::shared_ptr<const compiled> code_;
};

// Compiles text as a pattern, or as a literal when exact; compiled patterns are
// cached, so compiling the same text again is cheap.
pattern compile(std::string_view text, bool case_insensitive, bool exact = false);
inline pattern regexp(std::string_view text) {
    return compile(text, false);
}
inline pattern regexp_case_fold(std::string_view text) {
    return compile(text, true);
}
inline pattern regexp_string(std::string_view text) {
    return compile(text, false, true);
}
inline pattern regexp_string_case_fold(std::string_view text) {
    return compile(text, true, true);
}

// The text with a backslash before each of $ ^ . * + ? [ ] \, so that it
// matches itself as a pattern.
std::string quote(std::string_view text);

// The PCRE2 pattern a text translates to (for diagnostics and tests).
std::string translate(std::string_view text, bool case_insensitive);

// One successful match. It refers to the searched text, which must outlive it.
class match {
public:
    match(std::string_view subject, std::vector<std::pair<std::size_t, std::size_t>> spans)
        : subject_(subject), spans_(std::move(spans)) {}
    std::size_t start() const { return spans_[0].first; }
    std::size_t end() const { return spans_[0].second; }
    // The number of groups of the pattern (group 0, the whole match, not counted).
    int groups() const { return static_cast<int>(spans_.size()) - 1; }
    // Whether group n exists and took part in the match.
    bool matched(int n) const;
    // The text and bounds of group n; Util::Not_found when !matched(n).
    std::string group(int n) const { return std::string(group_view(n)); }
    std::string_view group_view(int n) const;
    std::size_t group_beginning(int n) const;
    std::size_t group_end(int n) const;
    std::string_view subject() const { return subject_; }

private:
    std::string_view subject_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // npos when unset
};

// The leftmost match starting at or after start (start past the end: none).
std::optional<match> search_forward(const pattern& p, std::string_view text, std::size_t start = 0);
// The match starting at the greatest position at or before last.
std::optional<match> search_backward(const pattern& p, std::string_view text, std::size_t last);
// A match starting exactly at pos (it need not reach the end of the text).
std::optional<match> string_match(const pattern& p, std::string_view text, std::size_t pos = 0);

// Every non-overlapping match from left to right. After an empty match the
// next search starts one byte later; a match right after a non-empty one may
// be empty.
std::vector<match> all_matches(const pattern& p, std::string_view text);
std::size_t count_matches(const pattern& p, std::string_view text);

// The template expanded for a match.
std::string expand(std::string_view templ, const match& m);

// Every match (as all_matches finds them) replaced by the expanded template.
std::string global_replace(const pattern& p, std::string_view templ, std::string_view text);
// The first match only; the text unchanged when there is none.
std::string replace_first(const pattern& p, std::string_view templ, std::string_view text);
// As global_replace and replace_first, with the replacement computed per match.
using replacer = std::function<std::string(const match&)>;
std::string global_substitute(const pattern& p, const replacer& f, std::string_view text);
std::string substitute_first(const pattern& p, const replacer& f, std::string_view text);

// The pieces between matches. split drops a delimiter at the very start and
// the empty piece after one at the very end; split_delim keeps both (an empty
// text gives no pieces). An empty match is a delimiter only once the search
// has moved past the previous delimiter's end.
std::vector<std::string> split(const pattern& p, std::string_view text);
std::vector<std::string> split_delim(const pattern& p, std::string_view text);

// Limits that bound a runaway match; hitting one raises Util::Failure.
constexpr std::uint32_t match_limit = 10'000'000;
constexpr std::size_t heap_limit_kib = 256 * 1024;
// Groups may nest this deep.
constexpr int max_nesting = 200;

// Empties the cache of compiled patterns.
void reset();
std::size_t cache_size();

}  // namespace Regex
