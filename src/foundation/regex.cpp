/*
 * Translates patterns whose groups and alternatives are written with backslashes into PCRE2
 * syntax, then searches, replaces and splits byte strings with them. compile asks the cache first;
 * on a miss build runs the translator and compiles its text. Each operation makes its own
 * match_data, run performs one match into it, and the positions must be read out before the next
 * run overwrites them. each_match drives replacing, listing and counting, while search_progress
 * drives splitting. Matches share one engine, which holds the limits and the JIT stack.
 */
#include "foundation/regex.h"

// Must stand before the include: pcre2.h maps its generic names to the 8-bit functions by this
// value.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <bitset>
#include <mutex>
#include <unordered_map>

#include "foundation/failure.h"
#include "foundation/util.h"

namespace Regex {

// Owns its PCRE2 code, hence no copies. Patterns and the cache share it through shared_ptr, so it
// lives until the last of them lets go.
struct compiled {
    std::string source;
    bool case_insensitive = false;
    int groups = 0;
    // Kept after the first compilation because the anchored variant is compiled from it later.
    std::string translated;
    pcre2_code* code = nullptr;
    // The same pattern compiled anchored, made on first use: PCRE2's JIT cannot
    // anchor at match time, and the interpreter allows shorter repeats.
    mutable std::once_flag anchored_once;
    // Mutable because patterns share the object as const while code_for still has to fill this in.
    // It stays null until an anchored match is asked for, and freeing null is harmless.
    mutable pcre2_code* anchored = nullptr;

    compiled() = default;
    compiled(const compiled&) = delete;
    compiled& operator=(const compiled&) = delete;
    ~compiled() {
        pcre2_code_free(code);
        pcre2_code_free(anchored);
    }
};

const std::string& pattern::source() const {
    return code_->source;
}
bool pattern::case_insensitive() const {
    return code_->case_insensitive;
}
int pattern::groups() const {
    return code_->groups;
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Long patterns (whole script blocks) are cut in messages.
std::string shown(std::string_view source) {
    constexpr std::size_t most = 200;
    if (source.size() <= most) {
        return std::string(source);
    }
    return std::string(source.substr(0, most)) + "...";
}

[[noreturn]] void malformed(std::string_view source, const char* reason) {
    Util::failwith("malformed regexp [%s]: %s", shown(source).c_str(), reason);
}

using byte_set = std::bitset<256>;

// Fixed byte ranges, so the answer does not depend on the locale. From 0xC0 up these are the
// Latin-1 letters; 0xD7 and 0xF7 are the multiplication and division signs.
bool is_word_byte(unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Everything but ASCII letters and digits is written as a number, so no byte can act as PCRE2
// syntax, inside a class or outside: "." becomes \x{2e} and "]" becomes \x{5d}.
void put_class_byte(std::string& out, unsigned c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        out += char(c);
    } else {
        out += Util::sprintf("\\x{%02x}", c);
    }
}

// A set of bytes in PCRE2 form: a class, one literal byte, or a failure when
// empty (a reversed range can make one).
std::string set_text(const byte_set& set) {
    std::size_t n = set.count();
    if (n == 0) {
        return "(?!)";
    }
    if (n == 256) {
        return "[\\x{00}-\\x{ff}]";
    }
    std::string out;
    if (n == 1) {
        for (unsigned c = 0; c < 256; ++c) {
            if (set[c]) {
                put_class_byte(out, c);
            }
        }
        return out;
    }
    out += '[';
    // Writes each run of neighbouring bytes as a range. The set a, b, c, d gives [a-d]; the pair
    // a, b gives [ab], since a dash between two neighbours would add nothing.
    for (unsigned c = 0; c < 256;) {
        if (!set[c]) {
            ++c;
            continue;
        }
        unsigned last = c;
        while (last + 1 < 256 && set[last + 1]) {
            ++last;
        }
        put_class_byte(out, c);
        if (last > c) {
            if (last > c + 1) {
                out += '-';
            }
            put_class_byte(out, last);
        }
        c = last + 1;
    }
    out += ']';
    return out;
}

// Case folding happens here, in the byte sets, and PCRE2 is never asked for caseless matching.
// With folding on, the letter k becomes the class [Kk].
void add_folded(byte_set& set, unsigned char c) {
    set.set(c);
    set.set(static_cast<unsigned char>(Util::upper_char(char(c))));
    set.set(static_cast<unsigned char>(Util::lower_char(char(c))));
}

// Built once, on first use, and then pasted into each translated "\b".
const std::string& word_class() {
    static const std::string text = [] {
        byte_set w;
        for (unsigned c = 0; c < 256; ++c) {
            w[c] = is_word_byte(c);
        }
        return set_text(w);
    }();
    return text;
}

// Translates the pattern syntax into PCRE2's. The grammar:
//   alternation := sequence { "\|" sequence }
//   sequence    := { atom { "*" | "+" | "?" } }   (ends at "\|", "\)" or the end)
//   atom        := "\(" alternation "\)" | "\" digit | "\b" | "\" byte | "[" class "]"
//                | "^" | "$" | "." | byte
class translator {
public:
    // known_groups is -1 while the number of groups is still unknown; references to groups are
    // then passed through unchecked.
    translator(std::string_view source, bool fold, int known_groups)
        : s_(source), fold_(fold), known_groups_(known_groups) {}

    std::string run() {
        std::string out = alternation();
        // alternation stops only at the end of the pattern or at "\)", so anything left over here
        // begins with a closing mark that has no opening one.
        if (i_ != s_.size()) {
            malformed(s_, "\\) without \\(");
        }
        return out;
    }
    int groups() const { return groups_; }
    int max_backref() const { return max_backref_; }

private:
    struct atom {
        std::string text;
        bool zero_width = false;  // repeating it changes nothing
    };

    // False past the end, so callers can look ahead without testing the length first.
    bool at(std::size_t k, char c) const { return k < s_.size() && s_[k] == c; }
    bool at_sequence_end() const {
        return i_ >= s_.size() || (s_[i_] == '\\' && (at(i_ + 1, '|') || at(i_ + 1, ')')));
    }

    std::string alternation() {
        std::string out = sequence();
        while (at(i_, '\\') && at(i_ + 1, '|')) {
            i_ += 2;
            out += '|';
            out += sequence();
        }
        return out;
    }

    std::string sequence() {
        std::string out;
        while (!at_sequence_end()) {
            // An atom is read before quantifiers are looked for, so a "*" that opens a sequence
            // falls through to literal and matches a star.
            atom a = next_atom();
            // Zero stands for no quantifier. Reducing a row to a single one also matters for
            // PCRE2, which would read "a+?" as a lazy repeat and "a++" as a possessive one; here
            // they become "a*" and "a+".
            char q = 0;
            while (i_ < s_.size() && (s_[i_] == '*' || s_[i_] == '+' || s_[i_] == '?')) {
                // Quantifiers in a row: x** is x*, x++ is x+, x?? is x?, and
                // any two different ones make x*.
                q = (q == 0 || q == s_[i_]) ? s_[i_] : '*';
                ++i_;
            }
            if (q == 0) {
                out += a.text;
            } else if (a.zero_width) {
                // "*" and "?" allow zero repeats, so an atom without width can be left out
                // altogether: "^*" gives nothing. "+" demands one, so "^+" gives "^".
                if (q == '+') {
                    out += a.text;
                }
            } else {
                out += a.text;
                out += q;
            }
        }
        return out;
    }

    atom literal(unsigned char c) {
        byte_set set;
        if (fold_) {
            add_folded(set, c);
        } else {
            set.set(c);
        }
        return {set_text(set)};
    }

    atom next_atom() {
        // Reads without a bounds test: sequence calls this only when at_sequence_end is false, so
        // at least one byte is left.
        unsigned char c = static_cast<unsigned char>(s_[i_++]);
        switch (c) {
            case '\\':
                return escape();
            case '[':
                return byte_class();
            case '^':
                return {"^", true};
            case '$':
                return {"$", true};
            case '.':
                // Excludes the line feed alone, so a carriage return matches.
                return {"[^\\n]"};
            default:
                return literal(c);
        }
    }

    atom escape() {
        if (i_ >= s_.size()) {
            // A backslash that ends the pattern stands for itself.
            return literal('\\');
        }
        unsigned char c = static_cast<unsigned char>(s_[i_++]);
        if (c == '(') {
            // Each group recurses through alternation, sequence and next_atom back into this
            // method, so the limit bounds the use of the call stack.
            if (depth_ >= max_nesting) {
                malformed(s_, "groups nested too deeply");
            }
            ++depth_;
            // Counted at the opening mark, before the inner text is read, so an outer group has a
            // lower number than the groups inside it. PCRE2 numbers them alike, because the other
            // parentheses the translator writes do not capture.
            ++groups_;
            std::string inner = alternation();
            --depth_;
            if (!(at(i_, '\\') && at(i_ + 1, ')'))) {
                malformed(s_, "\\( group not closed by \\)");
            }
            i_ += 2;
            return {"(" + inner + ")"};
        }
        // One digit only: "\12" is group 1 followed by the literal "2". The braces in the output
        // keep PCRE2 from reading both digits as one number.
        if (c >= '1' && c <= '9') {
            int n = c - '0';
            if (n > max_backref_) {
                max_backref_ = n;
            }
            if (known_groups_ >= 0 && n > known_groups_) {
                // A group that does not exist never matches.
                return {"(?!)", true};
            }
            return {Util::sprintf("\\g{%d}", n)};
        }
        if (c == 'b') {
            const std::string& w = word_class();
            // Spelled out with lookarounds because PCRE2's own \b would use its own idea of a word
            // character. The first half matches at the end of a word, the second at its start;
            // beyond either end of the text counts as no word byte.
            return {"(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))", true};
        }
        // Any other escaped byte stands for itself: "\." is a dot, and "\n" is the letter n, not a
        // line feed.
        return literal(c);
    }

    // After "[": an optional "^", then bytes and ranges up to a "]" that is not
    // the first byte. A backslash is an ordinary byte here.
    atom byte_class() {
        bool negate = false;
        if (at(i_, '^')) {
            negate = true;
            ++i_;
        }
        byte_set set;
        // Taken after the optional "^", so that a "]" in first place is a member in "[]a]" and
        // "[^]a]" alike.
        std::size_t first = i_;
        for (;;) {
            if (i_ >= s_.size()) {
                malformed(s_, "[ class not closed by ]");
            }
            unsigned char c1 = static_cast<unsigned char>(s_[i_]);
            if (c1 == ']' && i_ > first) {
                ++i_;
                break;
            }
            // A dash makes a range only with a byte after it other than "]", so "[a-]" holds a and
            // the dash.
            if (i_ + 2 < s_.size() && s_[i_ + 1] == '-' && s_[i_ + 2] != ']') {
                unsigned char c2 = static_cast<unsigned char>(s_[i_ + 2]);
                // The counter is wider than a byte, so a range ending at 0xff still stops. A
                // reversed range such as "b-a" adds nothing.
                for (unsigned c = c1; c <= c2; ++c) {
                    set.set(c);
                }
                i_ += 3;
            } else {
                set.set(c1);
                ++i_;
            }
        }
        // Folding must come before negating. "[^a]" with folding first grows to a and A and then
        // excludes both; in the other order the A in the negated set would bring a back in.
        if (fold_) {
            byte_set folded;
            for (unsigned c = 0; c < 256; ++c) {
                if (set[c]) {
                    add_folded(folded, static_cast<unsigned char>(c));
                }
            }
            set = folded;
        }
        if (negate) {
            // The flipped set includes the line feed unless the class named it, so "[^a]" matches
            // across lines where "." does not.
            set.flip();
        }
        atom a{set_text(set)};
        // An empty set translates to a failure without width, so "[b-a]*" is dropped and matches
        // the empty text.
        a.zero_width = set.none();
        return a;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool fold_;
    int known_groups_;
    int groups_ = 0;
    int max_backref_ = 0;
    int depth_ = 0;
};

struct translation {
    std::string text;
    int groups;
};

// PCRE2 rejects a reference to a group that does not exist, so such a pattern is translated twice.
// In "\2\(a\)" the first pass finds reference 2 but one group; the second, told there is one,
// turns the reference into a failure. The number of groups is the same in both passes.
translation translate_all(std::string_view source, bool fold) {
    translator t(source, fold, -1);
    std::string text = t.run();
    if (t.max_backref() > t.groups()) {
        // Again, now that the number of groups is known.
        translator again(source, fold, t.groups());
        text = again.run();
    }
    return {text, t.groups()};
}

// The match context: limits that stop a runaway match, and a JIT stack larger
// than the default so that long repeats over big files succeed.
struct engine {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;
    pcre2_compile_context* compile_context = nullptr;

    engine() {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, match_limit);
        pcre2_set_heap_limit(context, static_cast<std::uint32_t>(heap_limit_kib));
        jit_stack = pcre2_jit_stack_create(64 * 1024, 256 * 1024 * 1024, nullptr);
        // Without a stack of its own the context is left alone, and JIT code then runs on PCRE2's
        // small default stack.
        if (jit_stack != nullptr) {
            pcre2_jit_stack_assign(context, nullptr, jit_stack);
        }
        compile_context = pcre2_compile_context_create(nullptr);
        // Makes the line feed the only line end for "^" and "$", whatever default the PCRE2
        // library was built with.
        pcre2_set_newline(compile_context, PCRE2_NEWLINE_LF);
    }
    ~engine() {
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
        pcre2_compile_context_free(compile_context);
    }
};

engine& eng() {
    static engine e;
    return e;
}

pcre2_code* compile_translated(const compiled& c, std::uint32_t extra) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // MULTILINE lets "^" and "$" match at every line, and ALT_CIRCUMFLEX lets "^" also match after
    // a line feed that ends the text. The NEVER options keep matching strictly by bytes.
    constexpr std::uint32_t options = PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_UTF |
                                      PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.translated.data()), c.translated.size(),
                      options | extra, &error, &offset, eng().compile_context);
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        // The message quotes the pattern as the caller wrote it, not its translation.
        malformed(c.source, reinterpret_cast<const char*>(message));
    }
    // Without JIT the interpreter runs the same code, only slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

std::shared_ptr<const compiled> build(std::string_view source, bool fold, bool exact) {
    // An exact pattern is quoted and then translated like any other, so both kinds share the
    // folding code. The quoted copy is a temporary that lives to the end of this statement, which
    // is as long as the translator needs it.
    translation t = translate_all(exact ? std::string_view(quote(source)) : source, fold);
    auto c = std::make_shared<compiled>();
    c->source = std::string(source);
    c->case_insensitive = fold;
    c->groups = t.groups;
    c->translated = std::move(t.text);
    // Comes after the fields are filled, since it reads translated and, for a message, source.
    c->code = compile_translated(*c, 0);
    return c;
}

// The code to run for the options: the anchored variant for PCRE2_ANCHORED.
const pcre2_code* code_for(const compiled& c, std::uint32_t& options) {
    if ((options & PCRE2_ANCHORED) == 0) {
        return c.code;
    }
    // The chosen code is already anchored, so the bit is cleared in the caller's options too; left
    // in, it would keep the match from using JIT.
    options &= ~std::uint32_t(PCRE2_ANCHORED);
    // Threads asking for the variant at once wait for a single compilation. If that throws, the
    // flag stays unset and the next call tries again.
    std::call_once(c.anchored_once, [&] { c.anchored = compile_translated(c, PCRE2_ANCHORED); });
    return c.anchored;
}

struct cache_state {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const compiled>> entries;
};

cache_state& cache() {
    static cache_state c;
    return c;
}

constexpr std::size_t cache_capacity = 512;

// Match data sized for a pattern, freed on every path.
class match_data {
public:
    // Sized from the plain code but good for the anchored variant too, which has the same groups.
    explicit match_data(const compiled& c)
        : data_(pcre2_match_data_create_from_pattern(c.code, nullptr)) {
        if (data_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~match_data() { pcre2_match_data_free(data_); }
    match_data(const match_data&) = delete;
    match_data& operator=(const match_data&) = delete;
    pcre2_match_data* get() const { return data_; }
    const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(data_); }

private:
    pcre2_match_data* data_;
};

// Runs one match from start; false when there is none.
bool run(const compiled& c, std::string_view text, std::size_t start, std::uint32_t options,
         const match_data& md) {
    // A start past the end is simply no match; PCRE2 would report it as an error.
    if (start > text.size()) {
        return false;
    }
    // A default string_view has a null pointer, so empty text is given a real address instead.
    static const char empty = 0;
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : &empty);
    const pcre2_code* code = code_for(c, options);
    int rc = pcre2_match(code, subject, text.size(), start, options, md.get(), eng().context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The interpreter keeps its backtracking on the heap, which may allow more.
        rc = pcre2_match(code, subject, text.size(), start, options | PCRE2_NO_JIT, md.get(),
                         eng().context);
    }
    if (rc >= 0) {
        return true;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    // Reaching a limit or any other error is raised as a failure, so a caller never mistakes an
    // abandoned search for text without a match.
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(rc, message, sizeof message);
    Util::failwith("regexp [%s] gave up: %s", shown(c.source).c_str(),
                   reinterpret_cast<const char*>(message));
}

match make_match(const compiled& c, std::string_view text, const match_data& md) {
    const PCRE2_SIZE* ov = md.ovector();
    // Slot 0 is the whole match, hence the extra one.
    std::vector<std::pair<std::size_t, std::size_t>> spans(std::size_t(c.groups) + 1);
    for (std::size_t g = 0; g < spans.size(); ++g) {
        PCRE2_SIZE b = ov[2 * g];
        PCRE2_SIZE e = ov[2 * g + 1];
        // A group may take no part in a match: "\(a\)\|b" on "b" leaves group 1 unset, which is
        // recorded as npos.
        if (b == PCRE2_UNSET || e == PCRE2_UNSET) {
            spans[g] = {npos, npos};
        } else {
            spans[g] = {b, e};
        }
    }
    return match(text, std::move(spans));
}

// A parsed replacement template: literal texts and group numbers.
struct piece {
    std::string text;
    // -1 marks a literal piece; from 0 up it is the group to insert, 0 being the whole match.
    int group = -1;
};

// Splits "x\1\\y" into the literal "x", group 1 and the literal "\y". A backslash before any other
// byte, or at the end, stays in the text as it is.
std::vector<piece> parse_template(std::string_view templ) {
    std::vector<piece> out;
    std::string lit;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        if (c == '\\' && i + 1 < templ.size()) {
            char d = templ[i + 1];
            if (d >= '0' && d <= '9') {
                if (!lit.empty()) {
                    out.push_back({std::move(lit)});
                    // A moved-from string has no promised content, so it is cleared before it
                    // collects the next literal.
                    lit.clear();
                }
                out.push_back({"", d - '0'});
                ++i;
                continue;
            }
            if (d == '\\') {
                lit += '\\';
                ++i;
                continue;
            }
        }
        lit += c;
    }
    if (!lit.empty()) {
        out.push_back({std::move(lit)});
    }
    return out;
}

// Checked on the first expansion only, so that a template nobody uses because
// the pattern never matches does not fail.
void check_template(const std::vector<piece>& pieces, std::string_view templ, const compiled& c) {
    for (const piece& p : pieces) {
        if (p.group > c.groups) {
            Util::failwith("replacement [%s] refers to group \\%d, which regexp [%s] does not have",
                           shown(templ).c_str(), p.group, shown(c.source).c_str());
        }
    }
}

void append_expansion(std::string& out, const std::vector<piece>& pieces, std::string_view text,
                      const PCRE2_SIZE* ov) {
    for (const piece& p : pieces) {
        if (p.group < 0) {
            out += p.text;
        } else {
            PCRE2_SIZE b = ov[2 * p.group];
            PCRE2_SIZE e = ov[2 * p.group + 1];
            // A group that took no part in the match adds nothing.
            if (b != PCRE2_UNSET && e != PCRE2_UNSET && e >= b) {
                out.append(text.substr(b, e - b));
            }
        }
    }
}

// Walks the non-overlapping matches from left to right, calling on_match with
// the match data; after an empty match the next search starts one byte later.
// Returns the position after the last match.
template <class F>
std::size_t each_match(const compiled& c, std::string_view text, bool global, const match_data& md,
                       F&& on_match) {
    std::size_t start = 0;
    bool last_empty = false;
    for (;;) {
        std::size_t from = last_empty ? start + 1 : start;
        if (from > text.size() || !run(c, text, from, 0, md)) {
            break;
        }
        const PCRE2_SIZE* ov = md.ovector();
        // Passes the end of the previous match, not the point searched from, so the byte stepped
        // over after an empty match still reaches the callback. Replacing "x*" by "-" in "ab"
        // matches at 0, 1 and 2 and gives "-a-b-".
        on_match(start, ov);
        last_empty = ov[1] == ov[0];
        // Read after the callback has run, so on_match must not start another match in the same
        // md.
        start = ov[1];
        if (!global) {
            break;
        }
    }
    return start;
}

std::string replace_template(const pattern& p, std::string_view templ, std::string_view text,
                             bool global) {
    const compiled& c = p.code();
    match_data md(c);
    std::vector<piece> pieces = parse_template(templ);
    bool checked = false;
    std::string out;
    std::size_t rest =
        each_match(c, text, global, md, [&](std::size_t start, const PCRE2_SIZE* ov) {
            if (!checked) {
                check_template(pieces, templ, c);
                checked = true;
                out.reserve(text.size());
            }
            out.append(text.substr(start, ov[0] - start));
            append_expansion(out, pieces, text, ov);
        });
    // Still false means that no match was found, and the text is returned unchanged.
    if (!checked) {
        return std::string(text);
    }
    out.append(text.substr(rest));
    return out;
}

std::string substitute(const pattern& p, const replacer& f, std::string_view text, bool global) {
    const compiled& c = p.code();
    match_data md(c);
    std::string out;
    std::size_t rest =
        each_match(c, text, global, md, [&](std::size_t start, const PCRE2_SIZE* ov) {
            out.append(text.substr(start, ov[0] - start));
            // What the function returns is inserted as it stands, with no template expansion. It
            // gets the match with all its groups and may run other searches, as those use match
            // data of their own.
            out += f(make_match(c, text, md));
        });
    out.append(text.substr(rest));
    return out;
}

// A match that ends after start: the first match from start, or when that one
// is empty at start, the first match from start + 1.
bool search_progress(const compiled& c, std::string_view text, std::size_t start,
                     const match_data& md) {
    if (!run(c, text, start, 0, md)) {
        return false;
    }
    if (md.ovector()[1] > start) {
        return true;
    }
    // Even if this second match is empty, it ends at start + 1 or later, so the splitting loops
    // move forward each time. The length test keeps the new start within the text.
    return start < text.size() && run(c, text, start + 1, 0, md);
}

}  // namespace

pattern compile(std::string_view text, bool case_insensitive, bool exact) {
    std::string key;
    key.reserve(text.size() + 1);
    // The first byte of the key holds both options as '0' to '3', so one text compiled in
    // different ways gets separate entries: "a" with both options on has the key "3a".
    key += char('0' + (case_insensitive ? 1 : 0) + (exact ? 2 : 0));
    key.append(text);
    cache_state& cs = cache();
    {
        std::lock_guard<std::mutex> guard(cs.lock);
        auto it = cs.entries.find(key);
        if (it != cs.entries.end()) {
            return pattern(it->second);
        }
    }
    // Built without the lock, so a slow compilation does not hold up other threads. Two threads
    // may build the same pattern; emplace keeps the first, and the other caller goes on with its
    // own copy. A malformed pattern throws here and stores nothing.
    std::shared_ptr<const compiled> c = build(text, case_insensitive, exact);
    std::lock_guard<std::mutex> guard(cs.lock);
    if (cs.entries.size() >= cache_capacity) {
        // A full cache is emptied at once instead of dropping single entries. Patterns already
        // handed out keep their code through their shared_ptr.
        cs.entries.clear();
    }
    cs.entries.emplace(std::move(key), c);
    return pattern(std::move(c));
}

// Parentheses, "|", digits and "b" are left alone on purpose: they are ordinary bytes here and
// gain a meaning from a backslash, so escaping "(" would open a group. "a.b" becomes "a\.b".
std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '$':
            case '^':
            case '.':
            case '*':
            case '+':
            case '?':
            case '[':
            case ']':
            case '\\':
                out += '\\';
                break;
            default:
                break;
        }
        out += c;
    }
    return out;
}

std::string translate(std::string_view text, bool case_insensitive) {
    return translate_all(text, case_insensitive).text;
}

bool match::matched(int n) const {
    // A negative number or one past the last group gives false, as a group that took no part does.
    // The accessors below rely on this and throw Not_found in all three cases.
    return n >= 0 && std::size_t(n) < spans_.size() && spans_[std::size_t(n)].first != npos;
}

std::string_view match::group_view(int n) const {
    if (!matched(n)) {
        throw Util::Not_found();
    }
    const auto& s = spans_[std::size_t(n)];
    return subject_.substr(s.first, s.second - s.first);
}

std::size_t match::group_beginning(int n) const {
    if (!matched(n)) {
        throw Util::Not_found();
    }
    return spans_[std::size_t(n)].first;
}

std::size_t match::group_end(int n) const {
    if (!matched(n)) {
        throw Util::Not_found();
    }
    return spans_[std::size_t(n)].second;
}

std::optional<match> search_forward(const pattern& p, std::string_view text, std::size_t start) {
    const compiled& c = p.code();
    match_data md(c);
    if (!run(c, text, start, 0, md)) {
        return std::nullopt;
    }
    return make_match(c, text, md);
}

std::optional<match> string_match(const pattern& p, std::string_view text, std::size_t pos) {
    const compiled& c = p.code();
    match_data md(c);
    // The match must begin exactly at pos but need not reach the end of the text.
    if (!run(c, text, pos, PCRE2_ANCHORED, md)) {
        return std::nullopt;
    }
    return make_match(c, text, md);
}

std::optional<match> search_backward(const pattern& p, std::string_view text, std::size_t last) {
    const compiled& c = p.code();
    match_data md(c);
    // Tries one anchored match per position, from last downwards; the first hit is the match that
    // begins nearest to last, though it may end beyond it. With last 5 and a text of 3 bytes it
    // tries 3, 2, 1 and 0. Testing before the decrement lets the unsigned counter reach 0 and
    // stop.
    for (std::size_t pos = std::min(last, text.size()) + 1; pos-- > 0;) {
        if (run(c, text, pos, PCRE2_ANCHORED, md)) {
            return make_match(c, text, md);
        }
    }
    return std::nullopt;
}

std::vector<match> all_matches(const pattern& p, std::string_view text) {
    const compiled& c = p.code();
    match_data md(c);
    std::vector<match> out;
    each_match(c, text, true, md,
               [&](std::size_t, const PCRE2_SIZE*) { out.push_back(make_match(c, text, md)); });
    return out;
}

std::size_t count_matches(const pattern& p, std::string_view text) {
    const compiled& c = p.code();
    match_data md(c);
    std::size_t n = 0;
    // Empty matches count too: "x*" occurs 3 times in "ab".
    each_match(c, text, true, md, [&](std::size_t, const PCRE2_SIZE*) { ++n; });
    return n;
}

std::string expand(std::string_view templ, const match& m) {
    std::vector<piece> pieces = parse_template(templ);
    std::string out;
    for (const piece& p : pieces) {
        if (p.group < 0) {
            out += p.text;
        } else if (p.group > m.groups()) {
            Util::failwith("replacement [%s] refers to group \\%d, which the regexp does not have",
                           shown(templ).c_str(), p.group);
        } else if (m.matched(p.group)) {
            out += m.group_view(p.group);
        }
    }
    return out;
}

std::string global_replace(const pattern& p, std::string_view templ, std::string_view text) {
    return replace_template(p, templ, text, true);
}

std::string replace_first(const pattern& p, std::string_view templ, std::string_view text) {
    return replace_template(p, templ, text, false);
}

std::string global_substitute(const pattern& p, const replacer& f, std::string_view text) {
    return substitute(p, f, text, true);
}

std::string substitute_first(const pattern& p, const replacer& f, std::string_view text) {
    return substitute(p, f, text, false);
}

std::vector<std::string> split(const pattern& p, std::string_view text) {
    const compiled& c = p.code();
    match_data md(c);
    std::vector<std::string> out;
    std::size_t start = 0;
    // A delimiter at the very start is skipped, so it yields no empty first field. Splitting
    // ",a,,b," at "," gives "a", "" and "b".
    if (run(c, text, 0, PCRE2_ANCHORED, md)) {
        start = md.ovector()[1];
    }
    // Stops as soon as the text is used up, which is why a delimiter at the end adds no empty
    // field either.
    while (start < text.size()) {
        if (!search_progress(c, text, start, md)) {
            out.emplace_back(text.substr(start));
            break;
        }
        const PCRE2_SIZE* ov = md.ovector();
        out.emplace_back(text.substr(start, ov[0] - start));
        start = ov[1];
    }
    return out;
}

std::vector<std::string> split_delim(const pattern& p, std::string_view text) {
    std::vector<std::string> out;
    // Empty text gives no fields at all; without this test the loop would return a single empty
    // one.
    if (text.empty()) {
        return out;
    }
    const compiled& c = p.code();
    match_data md(c);
    std::size_t start = 0;
    for (;;) {
        if (!search_progress(c, text, start, md)) {
            // Runs also when start is at the end of the text, so outer delimiters give empty
            // fields: ",a," at "," becomes "", "a" and "", where split gives just "a".
            out.emplace_back(text.substr(start));
            break;
        }
        const PCRE2_SIZE* ov = md.ovector();
        out.emplace_back(text.substr(start, ov[0] - start));
        start = ov[1];
    }
    return out;
}

void reset() {
    cache_state& cs = cache();
    std::lock_guard<std::mutex> guard(cs.lock);
    // Patterns still held elsewhere go on working; the next compile of the same text builds it
    // anew.
    cs.entries.clear();
}

std::size_t cache_size() {
    cache_state& cs = cache();
    std::lock_guard<std::mutex> guard(cs.lock);
    return cs.entries.size();
}

}  // namespace Regex
