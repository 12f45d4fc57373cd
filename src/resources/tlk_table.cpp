// The string table as a container: blocks of entries, decoded from the file's
// bytes the first time one of a block is used.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "resources/tlk.h"

namespace Tlk {

// Builds the table through resize, which appends n copies of value one at a time.
table::table(std::size_t n, const tlk_entry& value) {
    resize(n, value);
}

table::table(std::initializer_list<tlk_entry> entries) {
    reserve(entries.size());
    for (const tlk_entry& e : entries) {
        push_back(e);
    }
}

// Decoded blocks are copied entry by entry. A null block stays null in the copy, which shares the
// source bytes and decodes it for itself when needed, so the undecoded count carries over as it
// is.
table::table(const table& o)
    : size_(o.size_), src_(o.src_), source_count_(o.source_count_), undecoded_(o.undecoded_) {
    blocks_.resize(o.blocks_.size());
    for (std::size_t b = 0; b < o.blocks_.size(); ++b) {
        if (o.blocks_[b]) {
            blocks_[b] = std::make_unique<tlk_entry[]>(block_size);
            std::size_t first = b * block_size;
            std::size_t n = std::min(block_size, size_ - first);
            std::copy(o.blocks_[b].get(), o.blocks_[b].get() + n, blocks_[b].get());
        }
    }
}

table::table(table&& o) noexcept {
    swap(o);
}

table& table::operator=(const table& o) {
    if (this != &o) {
        // Copied before this table changes, so a copy that throws leaves it as it was.
        table copy(o);
        swap(copy);
    }
    return *this;
}

table& table::operator=(table&& o) noexcept {
    if (this != &o) {
        // Takes o's contents and leaves o empty; after the swap it holds the old blocks, freed at
        // the end of this scope.
        table gone(std::move(o));
        swap(gone);
    }
    return *this;
}

table::~table() = default;

void table::swap(table& o) noexcept {
    blocks_.swap(o.blocks_);
    std::swap(size_, o.size_);
    src_.swap(o.src_);
    std::swap(source_count_, o.source_count_);
    std::swap(undecoded_, o.undecoded_);
}

table table::of_source(std::shared_ptr<const tlk_source> src, std::size_t n) {
    table t;
    t.size_ = n;
    t.blocks_.resize((n + block_size - 1) / block_size);
    t.undecoded_ = t.blocks_.size();
    t.source_count_ = n;
    // An empty table has no block whose decoding would release the bytes, so it does not take
    // them.
    if (n > 0) {
        t.src_ = std::move(src);
    }
    return t;
}

const tlk_entry& table::at(std::size_t i) const {
    if (i >= size_) {
        throw std::out_of_range("Tlk::table::at");
    }
    return (*this)[i];
}

tlk_entry& table::at(std::size_t i) {
    if (i >= size_) {
        throw std::out_of_range("Tlk::table::at");
    }
    return (*this)[i];
}

tlk_entry* table::decode_block(std::size_t b) const {
    auto block = std::make_unique<tlk_entry[]>(block_size);
    std::size_t first = b * block_size;
    // Slots past the last source entry stay default, ready for appends.
    std::size_t last = std::min(std::min(first + block_size, size_), source_count_);
    for (std::size_t i = first; i < last; ++i) {
        raw_fields r = source_entry(*src_, i);
        tlk_entry& e = block[i - first];
        e.flags = r.flags;
        e.sound.assign(r.sound);
        e.volume = r.volume;
        e.pitch = r.pitch;
        e.text.assign(r.text);
    }
    blocks_[b] = std::move(block);
    if (first < source_count_ && --undecoded_ == 0) {
        // Every entry has its own copy now: the file's bytes may go.
        src_.reset();
        source_count_ = 0;
    }
    return blocks_[b].get();
}

tlk_entry& table::grow_one() {
    std::size_t b = size_ / block_size;
    if (b == blocks_.size()) {
        blocks_.push_back(std::make_unique<tlk_entry[]>(block_size));
    } else if (!blocks_[b]) {
        // A partly filled source block is decoded before the append; a later decoding would
        // replace the block and lose the new entry.
        decode_block(b);
    }
    tlk_entry& e = blocks_[b][size_ % block_size];
    ++size_;
    return e;
}

// Moves the entries appended from old on to position at, keeping the order of both parts: a b c
// with x appended, at 1 and old 3, becomes a x b c.
void table::rotate_tail(std::size_t at, std::size_t old) {
    if (at >= old) {
        return;
    }
    // Rare (only appends are common): rotate entry by entry.
    iterator first = begin() + static_cast<difference_type>(at);
    iterator middle = begin() + static_cast<difference_type>(old);
    std::rotate(first, middle, end());
}

void table::forget_source_past(std::size_t n) {
    if (n >= source_count_) {
        return;
    }
    // Blocks wholly past n are dropped by the caller; the block holding n is
    // decoded first so its kept entries stay.
    if (n % block_size != 0 && !blocks_[n / block_size]) {
        // Runs while size_ and source_count_ keep their old values, so entries past n are decoded
        // too; resize resets them.
        decode_block(n / block_size);
    }
    std::size_t keep_blocks = (n + block_size - 1) / block_size;
    for (std::size_t b = keep_blocks; b < blocks_.size(); ++b) {
        // A dropped block is never decoded, so it leaves the count here; otherwise the count could
        // not reach 0 and the bytes would stay held.
        if (!blocks_[b] && b * block_size < source_count_) {
            --undecoded_;
        }
    }
    source_count_ = n;
    if (undecoded_ == 0) {
        src_.reset();
        source_count_ = 0;
    }
}

void table::reserve(std::size_t n) {
    blocks_.reserve((n + block_size - 1) / block_size);
}

void table::resize(std::size_t n, const tlk_entry& value) {
    if (n < size_) {
        // Must come before the blocks are cut: it may decode the block holding n, and it counts
        // the undecoded ones past it.
        forget_source_past(n);
        blocks_.resize((n + block_size - 1) / block_size);
        // Entries past n in the last block are reset, as a vector would
        // construct them afresh when it grows again.
        if (n % block_size != 0 && blocks_.back()) {
            for (std::size_t i = n % block_size; i < block_size; ++i) {
                blocks_.back()[i] = tlk_entry{};
            }
        }
        size_ = n;
        return;
    }
    reserve(n);
    while (size_ < n) {
        // Blocks stay in place while the list of them grows, so value may refer to an entry of
        // this same table.
        grow_one() = value;
    }
}

void table::clear() {
    table gone;
    swap(gone);
}

bool operator==(const table& a, const table& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Reading entries decodes their blocks up to the first difference; the size test spares that
    // for tables of unequal length.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace Tlk
