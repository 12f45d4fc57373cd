// The diff half of the engine: the unified diff that turns one text into another.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/util.h"
#include "xdiff/xdiff.h"
#include "xdiff/xdiff_internal.h"

namespace Xdiff {

namespace {

using detail::split_lines;

constexpr const char* file_name = "xdiff_diff.cpp";

void append_line(std::string& out, char tag, std::string_view line) {
    out += tag;
    out += line;
    if (line.empty() || line.back() != '\n') {
        out += '\n';
        out += detail::no_newline_marker;
    }
}

// A quick 64-bit hash of a line, eight bytes at a time.
std::uint64_t quick_hash(std::string_view s) {
    constexpr std::uint64_t k = 0x9ddfea08eb382d69ULL;
    std::uint64_t h = 0x243f6a8885a308d3ULL ^ (s.size() * k);
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t j = 0; i + j < s.size(); ++j) {
        tail |= std::uint64_t(static_cast<unsigned char>(s[i + j])) << (8 * j);
    }
    h = (h ^ tail) * k;
    h ^= h >> 32;
    return h * k;
}

// Numbers the distinct lines in the order first seen. The table grows with the
// distinct lines rather than all lines, so it stays in cache for texts that
// repeat their lines a lot, as scripts do.
class line_classes {
public:
    line_classes() { slots_.assign(1024, 0); }
    std::uint32_t id(std::string_view line) {
        std::uint64_t h = quick_hash(line);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(h) & mask;; at = (at + 1) & mask) {
            std::uint32_t slot = slots_[at];
            if (slot == 0) {
                lines_.push_back({line, h});
                slots_[at] = static_cast<std::uint32_t>(lines_.size());
                if (2 * lines_.size() > slots_.size()) {
                    grow();
                }
                return static_cast<std::uint32_t>(lines_.size() - 1);
            }
            const entry& known = lines_[slot - 1];
            if (known.hash == h && known.text == line) {
                return slot - 1;
            }
        }
    }
    std::size_t size() const { return lines_.size(); }

private:
    void grow() {
        slots_.assign(slots_.size() * 2, 0);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            std::size_t at = static_cast<std::size_t>(lines_[i].hash) & mask;
            while (slots_[at] != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = static_cast<std::uint32_t>(i + 1);
        }
    }
    struct entry {
        std::string_view text;
        std::uint64_t hash;
    };
    std::vector<std::uint32_t> slots_;  // 1 + index into lines_, or 0 when free
    std::vector<entry> lines_;
};

// ---------------------------------------------------------------------------
// The diff: Myers' O((N+M)D) search for a shortest edit script in linear space,
// splitting each box at a point of an optimal path found by searching from both
// ends at once ("An O(ND) Difference Algorithm and Its Variations", 1986).

class edit_script {
public:
    // a and b are line classes; on return changed_a[i] / changed_b[j] say whether
    // line i of a was removed and line j of b added.
    edit_script(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
        : changed_a(a.size(), 0), changed_b(b.size(), 0), a_(a), b_(b) {
        std::size_t diagonals = a.size() + b.size() + 3;
        forward_.assign(diagonals, -1);
        backward_.assign(diagonals, -1);
        origin_ = static_cast<std::int32_t>(b.size()) + 1;
        std::size_t total = a.size() + b.size();
        std::int32_t root = 1;
        while (static_cast<std::size_t>(root) * static_cast<std::size_t>(root) < total) {
            ++root;
        }
        // Beyond this many edits from either end a box is split at the point that
        // got furthest: the script stays correct but may stop being minimal, and
        // texts that share almost nothing cannot make the search quadratic.
        max_cost_ = std::max<std::int32_t>(1024, root);
    }

    void run();

    std::vector<char> changed_a;
    std::vector<char> changed_b;

private:
    struct box {
        std::int32_t a_lo, a_hi, b_lo, b_hi;
    };
    struct point {
        std::int32_t x, y;  // relative to the box
    };

    point split(const box& bx);
    std::int32_t& fwd(std::int32_t k) { return forward_[static_cast<std::size_t>(k + origin_)]; }
    std::int32_t& bwd(std::int32_t k) { return backward_[static_cast<std::size_t>(k + origin_)]; }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;

    // Furthest x reached on each diagonal k = x - y (forward), smallest x reached
    // (backward); -1 when the diagonal was not reached in the current step.
    std::vector<std::int32_t> forward_;
    std::vector<std::int32_t> backward_;
    std::int32_t origin_ = 0;
    std::int32_t max_cost_ = 0;
};

void edit_script::run() {
    std::vector<box> work;
    work.push_back(
        {0, static_cast<std::int32_t>(a_.size()), 0, static_cast<std::int32_t>(b_.size())});
    while (!work.empty()) {
        box bx = work.back();
        work.pop_back();
        while (bx.a_lo < bx.a_hi && bx.b_lo < bx.b_hi &&
               a_[std::size_t(bx.a_lo)] == b_[std::size_t(bx.b_lo)]) {
            ++bx.a_lo;
            ++bx.b_lo;
        }
        while (bx.a_lo < bx.a_hi && bx.b_lo < bx.b_hi &&
               a_[std::size_t(bx.a_hi - 1)] == b_[std::size_t(bx.b_hi - 1)]) {
            --bx.a_hi;
            --bx.b_hi;
        }
        if (bx.a_lo == bx.a_hi || bx.b_lo == bx.b_hi) {
            std::fill(changed_a.begin() + bx.a_lo, changed_a.begin() + bx.a_hi, 1);
            std::fill(changed_b.begin() + bx.b_lo, changed_b.begin() + bx.b_hi, 1);
            continue;
        }
        point p = split(bx);
        std::int32_t n = bx.a_hi - bx.a_lo;
        std::int32_t m = bx.b_hi - bx.b_lo;
        if ((p.x == 0 && p.y == 0) || (p.x == n && p.y == m)) {
            // A split must make both halves smaller; should one ever fail to, the
            // box is replaced whole rather than searched again for ever.
            std::fill(changed_a.begin() + bx.a_lo, changed_a.begin() + bx.a_hi, 1);
            std::fill(changed_b.begin() + bx.b_lo, changed_b.begin() + bx.b_hi, 1);
            continue;
        }
        work.push_back({bx.a_lo + p.x, bx.a_hi, bx.b_lo + p.y, bx.b_hi});
        work.push_back({bx.a_lo, bx.a_lo + p.x, bx.b_lo, bx.b_lo + p.y});
    }
}

// A point on a shortest path through the box, whose first and last lines differ
// on the two sides. Diagonal k holds the points with x - y = k; the forward
// search starts on diagonal 0, the backward one on diagonal delta = n - m.
//
// The point returned is where the searches meet: the forward end (x, y) when
// delta is odd, the backward end when it is even. Either lies on a shortest path
// because moving along a diagonal towards the nearer corner never makes the rest
// of the path longer.
edit_script::point edit_script::split(const box& bx) {
    const std::uint32_t* a = a_.data() + bx.a_lo;
    const std::uint32_t* b = b_.data() + bx.b_lo;
    const std::int32_t n = bx.a_hi - bx.a_lo;
    const std::int32_t m = bx.b_hi - bx.b_lo;
    const std::int32_t delta = n - m;
    const bool odd = (delta & 1) != 0;

    fwd(0) = 0;
    std::int32_t f_lo = 0, f_hi = 0;
    bwd(delta) = n;
    std::int32_t b_lo = delta, b_hi = delta;

    for (std::int32_t d = 1;; ++d) {
        // Forward: the diagonals of parity d within the box.
        std::int32_t lo = std::max(-d, -m), hi = std::min(d, n);
        if (((lo + d) & 1) != 0) {
            ++lo;
        }
        if (((hi + d) & 1) != 0) {
            --hi;
        }
        for (std::int32_t k = lo; k <= hi; k += 2) {
            std::int32_t x = -1;
            if (k - 1 >= f_lo && k - 1 <= f_hi) {
                std::int32_t px = fwd(k - 1);
                if (px >= 0 && px < n) {
                    x = px + 1;
                }
            }
            if (k + 1 >= f_lo && k + 1 <= f_hi) {
                std::int32_t px = fwd(k + 1);
                if (px >= 0 && px - (k + 1) < m) {
                    x = std::max(x, px);
                }
            }
            if (x >= 0) {
                std::int32_t y = x - k;
                while (x < n && y < m && a[x] == b[y]) {
                    ++x;
                    ++y;
                }
            }
            fwd(k) = x;
            if (odd && x >= 0 && k >= b_lo && k <= b_hi && bwd(k) >= 0 && bwd(k) <= x) {
                return {x, x - k};
            }
        }
        f_lo = lo;
        f_hi = hi;

        // Backward: the diagonals of the parity of delta + d.
        lo = std::max(delta - d, -m);
        hi = std::min(delta + d, n);
        if (((lo - delta + d) & 1) != 0) {
            ++lo;
        }
        if (((hi - delta + d) & 1) != 0) {
            --hi;
        }
        for (std::int32_t k = lo; k <= hi; k += 2) {
            std::int32_t x = -1;
            if (k + 1 >= b_lo && k + 1 <= b_hi) {
                std::int32_t px = bwd(k + 1);
                if (px > 0) {
                    x = px - 1;
                }
            }
            if (k - 1 >= b_lo && k - 1 <= b_hi) {
                std::int32_t px = bwd(k - 1);
                if (px >= 0 && px - (k - 1) > 0) {
                    x = x < 0 ? px : std::min(x, px);
                }
            }
            if (x >= 0) {
                std::int32_t y = x - k;
                while (x > 0 && y > 0 && a[x - 1] == b[y - 1]) {
                    --x;
                    --y;
                }
            }
            bwd(k) = x;
            if (!odd && x >= 0 && k >= f_lo && k <= f_hi && fwd(k) >= 0 && fwd(k) >= x) {
                return {x, x - k};
            }
        }
        b_lo = lo;
        b_hi = hi;

        if (d >= max_cost_) {
            // Give up on a shortest path here: split where either search got
            // furthest from its own corner.
            point best_f{-1, -1}, best_b{-1, -1};
            std::int64_t f_gain = -1, b_gain = -1;
            for (std::int32_t k = f_lo; k <= f_hi; k += 2) {
                std::int32_t x = fwd(k);
                if (x >= 0 && std::int64_t(2) * x - k > f_gain) {
                    f_gain = std::int64_t(2) * x - k;
                    best_f = {x, x - k};
                }
            }
            for (std::int32_t k = b_lo; k <= b_hi; k += 2) {
                std::int32_t x = bwd(k);
                if (x >= 0 && std::int64_t(n) + m - (std::int64_t(2) * x - k) > b_gain) {
                    b_gain = std::int64_t(n) + m - (std::int64_t(2) * x - k);
                    best_b = {x, x - k};
                }
            }
            return f_gain >= b_gain ? best_f : best_b;
        }
    }
}

// One run of changed lines: a_len lines of the old text from a_at replaced by
// b_len lines of the new text from b_at.
struct change {
    std::int32_t a_at, a_len, b_at, b_len;
};

std::vector<change> changes_of(const std::vector<char>& changed_a,
                               const std::vector<char>& changed_b) {
    std::vector<change> out;
    const auto n = static_cast<std::int32_t>(changed_a.size());
    const auto m = static_cast<std::int32_t>(changed_b.size());
    std::int32_t i = 0, j = 0;
    while (i < n || j < m) {
        bool ca = i < n && changed_a[std::size_t(i)] != 0;
        bool cb = j < m && changed_b[std::size_t(j)] != 0;
        if (!ca && !cb) {
            ++i;
            ++j;
            continue;
        }
        change c{i, 0, j, 0};
        while (i < n && changed_a[std::size_t(i)] != 0) {
            ++i;
        }
        while (j < m && changed_b[std::size_t(j)] != 0) {
            ++j;
        }
        c.a_len = i - c.a_at;
        c.b_len = j - c.b_at;
        out.push_back(c);
    }
    return out;
}

long hunk_start(std::int64_t lo, std::int64_t count) {
    return static_cast<long>(count > 0 ? lo + 1 : lo);
}

}  // namespace

std::string xdiff_diff(std::string_view old_text, std::string_view new_text, int context) {
    if (old_text.size() > detail::max_text || new_text.size() > detail::max_text) {
        detail::fail_at(file_name, __LINE__);
    }
    std::vector<std::string_view> la = split_lines(old_text);
    std::vector<std::string_view> lb = split_lines(new_text);

    // Lines the texts share at their start and end are settled at once.
    std::size_t head = 0;
    while (head < la.size() && head < lb.size() && la[head] == lb[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < la.size() - head && tail < lb.size() - head &&
           la[la.size() - 1 - tail] == lb[lb.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t a_end = la.size() - tail, b_end = lb.size() - tail;
    std::vector<char> changed_a(la.size(), 0), changed_b(lb.size(), 0);

    // The rest become numbered classes; a line with no equal on the other side
    // can only be changed, so it is left out of the search, which then works on
    // the lines the two texts share.
    line_classes ids;
    std::vector<std::uint32_t> class_a(a_end - head), class_b(b_end - head);
    std::vector<std::uint8_t> in_a, in_b;
    for (std::size_t i = head; i < a_end; ++i) {
        std::uint32_t id = ids.id(la[i]);
        class_a[i - head] = id;
        in_a.resize(ids.size(), 0);
        in_a[id] = 1;
    }
    for (std::size_t j = head; j < b_end; ++j) {
        std::uint32_t id = ids.id(lb[j]);
        class_b[j - head] = id;
        in_b.resize(ids.size(), 0);
        in_b[id] = 1;
    }
    in_a.resize(ids.size(), 0);
    in_b.resize(ids.size(), 0);
    std::vector<std::uint32_t> kept_a, kept_b;
    std::vector<std::size_t> where_a, where_b;
    for (std::size_t i = 0; i < class_a.size(); ++i) {
        if (in_b[class_a[i]] != 0) {
            kept_a.push_back(class_a[i]);
            where_a.push_back(head + i);
        } else {
            changed_a[head + i] = 1;
        }
    }
    for (std::size_t j = 0; j < class_b.size(); ++j) {
        if (in_a[class_b[j]] != 0) {
            kept_b.push_back(class_b[j]);
            where_b.push_back(head + j);
        } else {
            changed_b[head + j] = 1;
        }
    }
    edit_script script(kept_a, kept_b);
    script.run();
    for (std::size_t i = 0; i < kept_a.size(); ++i) {
        changed_a[where_a[i]] = script.changed_a[i];
    }
    for (std::size_t j = 0; j < kept_b.size(); ++j) {
        changed_b[where_b[j]] = script.changed_b[j];
    }

    std::vector<change> changes = changes_of(changed_a, changed_b);
    const std::int64_t ctx = std::max(context, 0);
    const auto n = static_cast<std::int64_t>(la.size());
    std::string out;
    std::size_t first = 0;
    while (first < changes.size()) {
        // Changes closer than twice the context share a hunk.
        std::size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].a_at - (changes[last].a_at + changes[last].a_len) <= 2 * ctx) {
            ++last;
        }
        const change& c0 = changes[first];
        const change& c1 = changes[last];
        std::int64_t a_lo = std::max<std::int64_t>(0, c0.a_at - ctx);
        std::int64_t a_hi = std::min<std::int64_t>(n, std::int64_t(c1.a_at) + c1.a_len + ctx);
        std::int64_t b_lo = c0.b_at - (c0.a_at - a_lo);
        std::int64_t b_hi = std::int64_t(c1.b_at) + c1.b_len + (a_hi - (c1.a_at + c1.a_len));
        out += Util::sprintf("@@ -%ld,%ld +%ld,%ld @@\n", hunk_start(a_lo, a_hi - a_lo),
                             static_cast<long>(a_hi - a_lo), hunk_start(b_lo, b_hi - b_lo),
                             static_cast<long>(b_hi - b_lo));
        std::int64_t i = a_lo;
        for (std::size_t c = first; c <= last; ++c) {
            for (; i < changes[c].a_at; ++i) {
                append_line(out, ' ', la[std::size_t(i)]);
            }
            for (std::int32_t k = 0; k < changes[c].a_len; ++k) {
                append_line(out, '-', la[std::size_t(changes[c].a_at + k)]);
            }
            for (std::int32_t k = 0; k < changes[c].b_len; ++k) {
                append_line(out, '+', lb[std::size_t(changes[c].b_at + k)]);
            }
            i = changes[c].a_at + changes[c].a_len;
        }
        for (; i < a_hi; ++i) {
            append_line(out, ' ', la[std::size_t(i)]);
        }
        first = last + 1;
    }
    return out;
}

}  // namespace Xdiff
