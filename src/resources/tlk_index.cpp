// The searches for an existing text: by the text index, and by a scan.
#include <algorithm>
#include <memory>

#include "foundation/failure.h"
#include "resources/tlk.h"

namespace Tlk {

namespace {

bool matches(const lse& l, const table& t, const table* female, std::size_t i) {
    if (i >= t.size() || t[i].text != l.lse_male || t[i].sound != l.lse_male_sound) {
        return false;
    }
    if (female == nullptr) {
        return true;
    }
    return i < female->size() && (*female)[i].text == l.lse_female &&
           (*female)[i].sound == l.lse_female_sound;
}

}  // namespace

std::uint64_t text_index::hash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

void text_index::clear() {
    bindings_.clear();
    heads_.clear();
    pending_.reset();
    later_.clear();
    forgotten_ = 0;
}

void text_index::reserve(std::size_t n) {
    settle();
    bindings_.reserve(n);
    make_room(n > bindings_.size() ? n - bindings_.size() : 0);
}

void text_index::make_room(std::size_t more) const {
    const std::size_t n = bindings_.size() + more;
    // Grown as push_back would grow it: bindings placed a few at a time must
    // not copy the whole list each time.
    if (n > bindings_.capacity()) {
        bindings_.reserve(std::max(n, 2 * bindings_.capacity()));
    }
    std::size_t slots = 16;
    while (slots < 2 * n) {
        slots *= 2;
    }
    if (slots > heads_.size()) {
        rehash(slots);
    }
}

std::size_t text_index::slot(std::uint64_t h) const {
    std::size_t mask = heads_.size() - 1;
    std::size_t i = static_cast<std::size_t>(h) & mask;
    while (heads_[i].newest >= 0 && heads_[i].hash != h) {
        i = (i + 1) & mask;
    }
    return i;
}

void text_index::rehash(std::size_t slots) const {
    std::vector<head> old = std::move(heads_);
    heads_.assign(slots, head{});
    for (const head& e : old) {
        if (e.newest >= 0) {
            heads_[slot(e.hash)] = e;
        }
    }
}

void text_index::bind_hash(std::uint64_t h, int strref) const {
    if (2 * (bindings_.size() + 1) > heads_.size()) {
        rehash(std::max<std::size_t>(16, heads_.size() * 2));
    }
    head& e = heads_[slot(h)];
    bindings_.push_back({strref, e.newest});
    e.hash = h;
    e.newest = static_cast<int>(bindings_.size() - 1);
}

void text_index::bind(std::string_view text, int strref) {
    later_.push_back({hash(text), strref});
}

void text_index::bind_later() const {
    make_room(later_.size());
    for (const later& l : later_) {
        bind_hash(l.hash, l.strref);
    }
    // Placed: a long list's memory goes too (a short one is kept for the
    // next, as when strings are added and searched one at a time).
    if (later_.capacity() > 4096) {
        std::vector<later>().swap(later_);
    } else {
        later_.clear();
    }
}

void text_index::forget_from(std::size_t n) {
    if (pending_ && pending_->count > n) {
        settle();
    }
    // A later binding not placed yet is simply dropped.
    std::erase_if(later_, [n](const later& l) { return static_cast<std::size_t>(l.strref) >= n; });
    const auto past = [n](int strref) {
        return strref != forgotten && static_cast<std::size_t>(strref) >= n;
    };
    // Marked, not unlinked: a chain is found through its head by its hash,
    // which a binding does not keep.
    for (binding& b : bindings_) {
        if (past(b.strref)) {
            b.strref = forgotten;
            ++forgotten_;
        }
    }
}

void text_index::bind_table(const table& t) {
    clear();
    auto p = std::make_shared<pending>();
    p->count = t.size();
    p->src = t.source();
    std::size_t blocks = (t.size() + table::block_size - 1) / table::block_size;
    p->from_source.assign(blocks, false);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::size_t first = b * table::block_size;
        if (!t.is_decoded(first)) {
            p->from_source[b] = true;
            continue;
        }
        // Decoded entries may change after this: their texts count as they
        // are now.
        if (p->hashes.empty()) {
            p->hashes.resize(t.size());
        }
        std::size_t last = std::min(first + table::block_size, t.size());
        for (std::size_t i = first; i < last; ++i) {
            p->hashes[i] = hash(t[i].text);
        }
    }
    pending_ = std::move(p);
}

void text_index::bind_pending() const {
    std::shared_ptr<const pending> p = std::move(pending_);
    pending_.reset();
    make_room(p->count + later_.size());
    for (std::size_t i = 0; i < p->count; ++i) {
        std::uint64_t h = p->from_source[i / table::block_size]
                              ? hash(table::source_entry(*p->src, i).text)
                              : p->hashes[i];
        bind_hash(h, static_cast<int>(i));
    }
}

int find_string_fast(const lse& l, const table& t, const table* female, const text_index& index) {
    int found = -1;
    index.any_newest_first(l.lse_male, [&](int r) {
        if (r >= 0 && matches(l, t, female, static_cast<std::size_t>(r))) {
            found = r;
            return true;
        }
        return false;
    });
    if (found < 0) {
        throw Util::Not_found();
    }
    return found;
}

int find_string(const lse& l, const table& t, const table* female) {
    // The male fields first, read in place (a scan decodes nothing); the
    // female entry only where they match.
    auto male = [&](int, std::string_view sound, int, int, std::string_view text) {
        return text == l.lse_male && sound == l.lse_male_sound;
    };
    for (std::size_t i = t.find_if_fields(0, male); i < t.size();
         i = t.find_if_fields(i + 1, male)) {
        if (matches(l, t, female, i)) {
            return static_cast<int>(i);
        }
    }
    throw Util::Not_found();
}

}  // namespace Tlk
