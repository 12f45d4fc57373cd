/*
 * Stores the run's new texts as packed bytes in fixed blocks and finds their references through a
 * hash table. An add writes the bytes, appends an entry pointing at them and puts the entry's
 * index into slots_; find probes those slots and compares the bytes. The entries before appended_
 * have been handed over and the rest are the queue, so handing texts over only moves that
 * boundary. Removing entries shifts indexes, which is why each removal is followed by a rebuild of
 * the slots.
 */
#include "strings/new_strings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "foundation/failure.h"

namespace Dc {

namespace {

// Most texts are a line or two: blocks hold thousands, and a longer text gets
// a block of its own.
constexpr std::size_t block_size = std::size_t(1) << 18;

// UINT32_MAX itself is refused too, because as a female length it means "same as the male text".
std::uint32_t length_of(const std::string& s) {
    if (s.size() >= UINT32_MAX) {
        throw Util::Failure("text too long for a string table");
    }
    return static_cast<std::uint32_t>(s.size());
}

// Records follow each other without padding, so a length may sit at any address; memcpy reads it
// without needing alignment.
std::uint32_t read_u32(const char* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Views into a block's bytes, valid as long as the block is held.
struct fields {
    std::string_view male, male_sound, female, female_sound;
};

// The reverse of the layout add writes. A text "Hello" without sounds and with an equal female
// text has the lengths 5, 0, UINT32_MAX, 0 and then 5 bytes, 21 in all; female then views the male
// bytes and t does not advance for it.
fields fields_of(const char* p) {
    const std::uint32_t m = read_u32(p);
    const std::uint32_t ms = read_u32(p + 4);
    const std::uint32_t f = read_u32(p + 8);
    const std::uint32_t fs = read_u32(p + 12);
    const char* t = p + 16;
    fields out;
    out.male = {t, m};
    t += m;
    out.male_sound = {t, ms};
    t += ms;
    if (f == UINT32_MAX) {
        out.female = out.male;
    } else {
        out.female = {t, f};
        t += f;
    }
    out.female_sound = {t, fs};
    return out;
}

}  // namespace

// Equal texts must hash alike, so the female text is judged by its content and not by how it is
// stored.
std::size_t new_strings::hash(const Tlk::lse& l) {
    const std::hash<std::string_view> h;
    std::size_t v = h(l.lse_male);
    v = v * 31 + h(l.lse_male_sound);
    // An equal female text adds nothing to hash, and most are equal.
    if (l.lse_female != l.lse_male) {
        v = v * 31 + h(l.lse_female);
    }
    v = v * 31 + h(l.lse_female_sound);
    return v;
}

bool new_strings::equal(const entry& e, const Tlk::lse& l) const {
    const fields f = fields_of(e.bytes);
    return f.male == l.lse_male && f.male_sound == l.lse_male_sound && f.female == l.lse_female &&
           f.female_sound == l.lse_female_sound;
}

Tlk::lse new_strings::text(std::size_t i) const {
    const fields f = fields_of(entries_[i].bytes);
    return Tlk::lse{std::string(f.male), std::string(f.male_sound), std::string(f.female),
                    std::string(f.female_sound)};
}

// Compares the queue only; texts already handed over do not count.
bool new_strings::operator==(const std::vector<Tlk::lse>& queue) const {
    if (queue.size() != size()) {
        return false;
    }
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (!equal(entries_[appended_ + i], queue[i])) {
            return false;
        }
    }
    return true;
}

// Linear probing from the hash's home slot. The walk ends because at most half of the slots are
// filled, so an empty one is always reached.
std::optional<long long> new_strings::find(const Tlk::lse& l, std::size_t hash) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    // Works as a remainder because the slot count is a power of two: it starts at 1024 and only
    // doubles.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
        const std::uint32_t at = slots_[s];
        if (at == 0) {
            return std::nullopt;
        }
        const entry& e = entries_[at - 1];
        // The stored hash is compared first, so the bytes are read only for a likely match.
        if (e.hash == hash && equal(e, l)) {
            return e.strref;
        }
    }
}

// What is left of the old block is abandoned when n does not fit. Pointers given out earlier stay
// good, since blocks_ may grow but the blocks themselves do not move.
char* new_strings::room(std::size_t n) {
    if (n > block_left_) {
        const std::size_t size = std::max(n, block_size);
        blocks_.push_back(std::make_unique<char[]>(size));
        block_next_ = blocks_.back().get();
        block_left_ = size;
    }
    char* p = block_next_;
    block_next_ += n;
    block_left_ -= n;
    return p;
}

// The slot holds i + 1 because 0 marks an empty one. The table must have a free slot, or the loop
// would not end.
void new_strings::index(std::uint32_t i) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = entries_[i].hash & mask;
    while (slots_[s] != 0) {
        s = (s + 1) & mask;
    }
    slots_[s] = i + 1;
}

// Uses the hashes kept in the entries, so no text is read or hashed again.
void new_strings::rehash(std::size_t slots) {
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        index(static_cast<std::uint32_t>(i));
    }
}

void new_strings::add(const Tlk::lse& l, std::size_t hash, long long strref) {
    // Slots hold the index plus one in 32 bits, which bounds the number of entries.
    if (entries_.size() >= UINT32_MAX - 1) {
        throw Util::Failure("too many new strings");
    }
    const bool same = l.lse_female == l.lse_male;
    // The lengths are checked before anything is stored, so a text that is too long leaves the
    // entries unchanged.
    const std::uint32_t lengths[4] = {length_of(l.lse_male), length_of(l.lse_male_sound),
                                      same ? same_as_male : length_of(l.lse_female),
                                      length_of(l.lse_female_sound)};
    const std::size_t n = sizeof lengths + l.lse_male.size() + l.lse_male_sound.size() +
                          (same ? 0 : l.lse_female.size()) + l.lse_female_sound.size();
    char* p = room(n);
    entries_.push_back(entry{p, strref, hash});
    std::memcpy(p, lengths, sizeof lengths);
    p += sizeof lengths;
    for (const std::string* s :
         {&l.lse_male, &l.lse_male_sound, same ? nullptr : &l.lse_female, &l.lse_female_sound}) {
        if (s != nullptr) {
            std::memcpy(p, s->data(), s->size());
            p += s->size();
        }
    }
    // The first text makes 1024 slots; the 512th still fits and the 513th doubles them to 2048.
    // The rebuild covers the new entry as well, so it is indexed separately only in the other
    // branch.
    if (2 * entries_.size() > slots_.size()) {
        rehash(std::max<std::size_t>(1024, 2 * slots_.size()));
    } else {
        index(static_cast<std::uint32_t>(entries_.size() - 1));
    }
}

// The view points into the stored bytes. If the first entry is 100, reference 103 is tried at
// index 3; the scan below serves only when gaps in the numbers make that guess miss.
std::optional<std::string_view> new_strings::male_of(long long strref) const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    // References are given in order, one after the other, so the entry is
    // mostly where the difference from the first says.
    const long long guess = strref - entries_.front().strref;
    if (guess >= 0 && guess < static_cast<long long>(entries_.size()) &&
        entries_[static_cast<std::size_t>(guess)].strref == strref) {
        return fields_of(entries_[static_cast<std::size_t>(guess)].bytes).male;
    }
    for (const entry& e : entries_) {
        if (e.strref == strref) {
            return fields_of(e.bytes).male;
        }
    }
    return std::nullopt;
}

// With 10000 texts queued and slices of 4096, append gets 4096, 4096 and 1808. The slice must be
// at least 1, or the loop would make no progress.
void new_strings::append_queue(const std::function<void(std::vector<Tlk::lse>&)>& append,
                               std::size_t slice) {
    std::vector<Tlk::lse> texts;
    while (appended_ < entries_.size()) {
        const std::size_t n = std::min(slice, entries_.size() - appended_);
        texts.clear();
        texts.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            texts.push_back(text(appended_ + i));
        }
        // Moved before the call, so a slice whose append throws already counts as handed over and
        // is not offered twice.
        appended_ += n;
        append(texts);
    }
}

void new_strings::forget_from(long long from) {
    const auto gone = [from](const entry& e) { return e.strref >= from; };
    const std::size_t before = entries_.size();
    // The queue keeps its place: entries appended stay in front.
    std::size_t appended_left = 0;
    // Counted before the erase, while the first appended_ indexes still mean the texts handed
    // over.
    for (std::size_t i = 0; i < appended_; ++i) {
        appended_left += gone(entries_[i]) ? 0 : 1;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), gone), entries_.end());
    appended_ = appended_left;
    if (entries_.size() != before) {
        // The surviving entries may have new indexes, and clearing single slots would break probe
        // chains, so the table is rebuilt at its old size. The bytes of the forgotten texts stay
        // in their blocks.
        rehash(slots_.size());
    }
}

// The entries handed over come first, so cutting the vector at appended_ removes just the queue.
// On an empty store the rebuild is given zero slots and has nothing to index.
void new_strings::drop_queue() {
    entries_.resize(appended_);
    rehash(slots_.size());
}

}  // namespace Dc
