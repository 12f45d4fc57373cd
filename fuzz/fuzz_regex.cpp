// The regexp translator and matcher on arbitrary patterns, templates and texts.
// Besides crashes and hangs it looks for wrong answers: small cases are matched
// again by a plain backtracking interpreter of the pattern syntax, written
// separately from the translator, and both must find the same match.
#include <fuzzer/FuzzedDataProvider.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/regex.h"
#include "foundation/util.h"

namespace {

// Names the failed condition's line before stopping.
void require(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
// A macro rather than a function, so that __LINE__ is the line of the failing check and not one
// inside require.
#define check(ok) require((ok), __LINE__)

// ---- The reference interpreter ----

struct node;
using node_ptr = std::shared_ptr<const node>;
// One tree node, read-only once built, since parents hold it through a pointer to const. The kind
// decides which fields mean something: bytes for set, n for group and backref, kids for those that
// contain other nodes.
struct node {
    enum kind_t { set, bol, eol, word_boundary, group, backref, seq, alt, star, plus, opt } kind;
    std::bitset<256> bytes;
    int n = 0;                   // group or back-reference number
    std::vector<node_ptr> kids;  // seq, alt: the parts; group and repeats: one
};

// Thrown for two reasons: the parser meets an unclosed group or class, which parse() turns into
// nullptr, or the matcher runs out of steps, which makes the caller skip the comparison.
struct giving_up {};

// Recursive descent over the pattern, with i_ as the shared cursor: alternation calls sequence,
// sequence calls atom, and atom calls alternation again inside a group. The pattern is held by
// reference and must outlive the object. Neither i_ nor groups_ is reset, so one object parses
// once.
class reference {
public:
    reference(const std::string& s, bool fold) : s_(s), fold_(fold) {}

    // nullptr for a pattern the real compiler must reject too.
    node_ptr parse() {
        try {
            node_ptr r = alternation();
            // sequence() also stops at a \) that no open group is waiting for, so a pattern such
            // as a\) leaves input over here and is rejected.
            if (i_ != s_.size()) {
                return nullptr;
            }
            return r;
        } catch (const giving_up&) {
            return nullptr;
        }
    }
    int groups() const { return groups_; }

private:
    bool at(std::size_t k, char c) const { return k < s_.size() && s_[k] == c; }
    node_ptr make(node::kind_t k, std::vector<node_ptr> kids = {}) {
        auto p = std::make_shared<node>();
        p->kind = k;
        p->kids = std::move(kids);
        return p;
    }
    node_ptr byte(unsigned char c) {
        auto p = std::make_shared<node>();
        p->kind = node::set;
        p->bytes.set(c);
        // Case folding is settled while the sets are built, here and in byte_class(), so the
        // matcher tests single bytes without knowing about it.
        if (fold_) {
            p->bytes.set(static_cast<unsigned char>(Util::upper_char(char(c))));
            p->bytes.set(static_cast<unsigned char>(Util::lower_char(char(c))));
        }
        return p;
    }
    node_ptr alternation() {
        std::vector<node_ptr> alts{sequence()};
        while (at(i_, '\\') && at(i_ + 1, '|')) {
            i_ += 2;
            alts.push_back(sequence());
        }
        return alts.size() == 1 ? alts[0] : make(node::alt, alts);
    }
    node_ptr sequence() {
        std::vector<node_ptr> items;
        // The \| or \) is left unread: alternation() consumes the first, and the group case in
        // atom() the second.
        while (i_ < s_.size() && !(s_[i_] == '\\' && (at(i_ + 1, '|') || at(i_ + 1, ')')))) {
            node_ptr a = atom();
            // Repeats stack, so a*+ becomes a plus around a star. A repeat sign with nothing
            // before it never gets here: atom() has already taken it as a plain byte, so *a
            // matches a literal star and then a.
            while (i_ < s_.size() && (s_[i_] == '*' || s_[i_] == '+' || s_[i_] == '?')) {
                char q = s_[i_++];
                a = make(q == '*' ? node::star : q == '+' ? node::plus : node::opt, {a});
            }
            items.push_back(a);
        }
        return make(node::seq, items);
    }
    // Reads a byte without a bounds test; sequence() calls it only while input remains.
    node_ptr atom() {
        unsigned char c = static_cast<unsigned char>(s_[i_++]);
        if (c == '^') {
            return make(node::bol);
        }
        if (c == '$') {
            return make(node::eol);
        }
        if (c == '.') {
            auto p = std::make_shared<node>();
            p->kind = node::set;
            p->bytes.set();
            p->bytes.reset('\n');
            return p;
        }
        if (c == '[') {
            return byte_class();
        }
        if (c != '\\') {
            return byte(c);
        }
        // A lone backslash at the end of the pattern stands for itself.
        if (i_ >= s_.size()) {
            return byte('\\');
        }
        c = static_cast<unsigned char>(s_[i_++]);
        if (c == '(') {
            auto p = std::make_shared<node>();
            p->kind = node::group;
            // The number is taken before the body is parsed, so groups count by their opening: in
            // \(a\(b\)\) the outer one is 1 and the inner one 2.
            p->n = ++groups_;
            p->kids = {alternation()};
            if (!(at(i_, '\\') && at(i_ + 1, ')'))) {
                throw giving_up{};
            }
            i_ += 2;
            return p;
        }
        // The number is not compared with the groups seen so far; a reference to a group that does
        // not exist parses, and fails when matched.
        if (c >= '1' && c <= '9') {
            auto p = std::make_shared<node>();
            p->kind = node::backref;
            p->n = c - '0';
            return p;
        }
        if (c == 'b') {
            return make(node::word_boundary);
        }
        return byte(c);
    }
    node_ptr byte_class() {
        auto p = std::make_shared<node>();
        p->kind = node::set;
        bool negate = at(i_, '^');
        if (negate) {
            ++i_;
        }
        std::bitset<256> b;
        std::size_t first = i_;
        for (;;) {
            if (i_ >= s_.size()) {
                throw giving_up{};
            }
            // A ] straight after [ or [^ is a member and does not close the class, so []a] holds ]
            // and a.
            if (s_[i_] == ']' && i_ > first) {
                ++i_;
                break;
            }
            unsigned lo = static_cast<unsigned char>(s_[i_]);
            unsigned hi = lo;
            // A range needs a byte after the dash other than ], so [a-] holds a and the dash. A
            // backwards range such as [z-a] adds nothing, because the loop below does not run.
            if (i_ + 2 < s_.size() && s_[i_ + 1] == '-' && s_[i_ + 2] != ']') {
                hi = static_cast<unsigned char>(s_[i_ + 2]);
                i_ += 3;
            } else {
                ++i_;
            }
            for (unsigned x = lo; x <= hi; ++x) {
                b.set(x);
                if (fold_) {
                    b.set(static_cast<unsigned char>(Util::upper_char(char(x))));
                    b.set(static_cast<unsigned char>(Util::lower_char(char(x))));
                }
            }
        }
        // Negating after the folding makes a folded [^a] exclude both a and A.
        p->bytes = negate ? ~b : b;
        return p;
    }

    const std::string& s_;
    bool fold_;
    std::size_t i_ = 0;
    int groups_ = 0;
};

bool word(const std::string& t, std::size_t i) {
    unsigned c = static_cast<unsigned char>(t[i]);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

using spans = std::vector<std::pair<long, long>>;
using cont = std::function<bool(std::size_t, spans&)>;

// Backtracking with continuations, in the order a backtracking engine tries
// the choices: greedy repeats, alternatives from the left. A repeat whose
// iteration matched nothing stops repeating there.
class matcher {
public:
    matcher(const std::string& t, int groups) : t_(t), groups_(groups) {}

    // Tries each start from the left and takes the first that succeeds. The end of the text is a
    // valid start, for empty matches; a from beyond it finds nothing. Captures begin unset at each
    // start, and slot 0 is unused so that group numbers index directly.
    std::optional<std::pair<std::size_t, std::size_t>> search(const node_ptr& root,
                                                              std::size_t from) {
        for (std::size_t start = from; start <= t_.size(); ++start) {
            spans caps(std::size_t(groups_) + 1, {-1, -1});
            std::size_t end = 0;
            if (run(*root, start, caps, [&](std::size_t p, spans&) {
                    end = p;
                    return true;
                })) {
                return std::make_pair(start, end);
            }
        }
        return std::nullopt;
    }

private:
    // Matches n at p and hands the end position to k, which matches the rest. A false from k sends
    // the search back to the next choice. The step count is not reset between starts, so the limit
    // covers a whole search.
    bool run(const node& n, std::size_t p, spans& caps, const cont& k) {
        if (++steps_ > 200'000) {
            throw giving_up{};
        }
        switch (n.kind) {
            case node::set:
                return p < t_.size() && n.bytes[static_cast<unsigned char>(t_[p])] &&
                       k(p + 1, caps);
            case node::bol:
                return (p == 0 || t_[p - 1] == '\n') && k(p, caps);
            case node::eol:
                return (p == t_.size() || t_[p] == '\n') && k(p, caps);
            case node::word_boundary: {
                bool before = p > 0 && word(t_, p - 1);
                bool after = p < t_.size() && word(t_, p);
                return before != after && k(p, caps);
            }
            case node::backref: {
                // A group that has not taken part yet makes the reference fail; it does not count
                // as empty.
                if (n.n > groups_ || caps[std::size_t(n.n)].first < 0) {
                    return false;
                }
                auto [b, e] = caps[std::size_t(n.n)];
                std::size_t len = std::size_t(e - b);
                return t_.compare(p, len, t_, std::size_t(b), len) == 0 && p + len <= t_.size() &&
                       k(p + len, caps);
            }
            case node::group:
                return run(*n.kids[0], p, caps, [&](std::size_t q, spans& c) {
                    // The span is recorded in a copy once the body has matched, so a failing
                    // continuation leaves no trace, and a back-reference inside its own group sees
                    // the span of an earlier iteration, if any.
                    spans inner = c;
                    inner[std::size_t(n.n)] = {long(p), long(q)};
                    return k(q, inner);
                });
            case node::seq:
                return sequence(n, 0, p, caps, k);
            case node::alt:
                for (const node_ptr& a : n.kids) {
                    spans c = caps;
                    if (run(*a, p, c, k)) {
                        return true;
                    }
                }
                return false;
            case node::star:
                return repeat(*n.kids[0], p, caps, k);
            case node::plus:
                // An empty first iteration goes straight on to the rest, as repeating it would
                // make no progress.
                return run(*n.kids[0], p, caps, [&](std::size_t q, spans& c) {
                    return q == p ? k(q, c) : repeat(*n.kids[0], q, c, k);
                });
            case node::opt: {
                spans c = caps;
                return run(*n.kids[0], p, c, k) || k(p, caps);
            }
        }
        return false;
    }
    bool sequence(const node& n, std::size_t i, std::size_t p, spans& caps, const cont& k) {
        if (i == n.kids.size()) {
            return k(p, caps);
        }
        return run(*n.kids[i], p, caps,
                   [&](std::size_t q, spans& c) { return sequence(n, i + 1, q, c, k); });
    }
    // Tries one more iteration before going on. For a* on aaa it reaches 3 and offers 3 to k
    // first, then 2, 1 and 0 as k refuses. Without the q == p test an empty body would recurse at
    // the same position until the steps ran out.
    bool repeat(const node& body, std::size_t p, spans& caps, const cont& k) {
        spans c = caps;
        if (run(body, p, c, [&](std::size_t q, spans& c2) {
                return q == p ? k(q, c2) : repeat(body, q, c2, k);
            })) {
            return true;
        }
        return k(p, caps);
    }

    const std::string& t_;
    int groups_;
    long steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The order and kind of these reads define how input bytes are used; changing them gives saved
    // inputs another meaning.
    const bool fold = in.ConsumeBool();
    const bool exact = in.ConsumeBool();
    const std::size_t from = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    std::string pat = in.ConsumeRandomLengthString(48);
    std::string templ = in.ConsumeRandomLengthString(16);
    std::string text = in.ConsumeRemainingBytesAsString();
    if (text.size() > 2048) {
        text.resize(2048);
    }

    // The reference has no exact mode, so it gets the quoted pattern while compile gets the raw
    // one; this tests quote as well. The string must live as long as ref.
    const std::string syntax = exact ? Regex::quote(pat) : pat;
    reference ref(syntax, fold);
    node_ptr root = ref.parse();
    std::optional<Regex::pattern> p;
    try {
        p = Regex::compile(pat, fold, exact);
    } catch (const Util::Failure&) {
    }
    // Both reject the same patterns.
    check(p.has_value() == (root != nullptr));
    if (!p) {
        return 0;
    }
    check(p->groups() == ref.groups());

    try {
        auto m = Regex::search_forward(*p, text, from);
        if (m) {
            check(m->start() >= from && m->start() <= m->end() && m->end() <= text.size());
            for (int g = 1; g <= m->groups(); ++g) {
                if (m->matched(g)) {
                    check(m->group_beginning(g) <= m->group_end(g) &&
                          m->group_end(g) <= text.size());
                }
            }
            // Matching anchored at the start just found must end at the same place.
            auto again = Regex::string_match(*p, text, m->start());
            check(again && again->end() == m->end());
        }
        // Backtracking can take exponential time and nests calls as it goes, so only small cases
        // are compared. A case that still exhausts the steps is dropped, not reported.
        if (text.size() <= 64 && pat.size() <= 24) {
            try {
                auto r = matcher(text, ref.groups()).search(root, from);
                check(r.has_value() == m.has_value());
                if (r) {
                    check(r->first == m->start() && r->second == m->end());
                }
            } catch (const giving_up&) {
            }
        }
        std::size_t count = Regex::count_matches(*p, text);
        check(count == Regex::all_matches(*p, text).size());
        // Split pieces are parts of the text without the separators, so together they cannot be
        // longer than it.
        std::size_t pieces = 0;
        for (const std::string& s : Regex::split(*p, text)) {
            pieces += s.size();
        }
        check(pieces <= text.size());
        check(!text.empty() || Regex::split_delim(*p, text).empty());
        try {
            std::string r = Regex::global_replace(*p, templ, text);
            // With no match the template is never used, and the text must come back unchanged.
            if (count == 0) {
                check(r == text);
            }
            Regex::replace_first(*p, templ, text);
        } catch (const Util::Failure&) {
            // A template naming a group the pattern lacks.
        }
    } catch (const Util::Failure&) {
        // The match limit.
    }
    return 0;
}
