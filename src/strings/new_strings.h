#pragma once
// The texts given new string references in a run, and the search from a text
// to its reference. A large mod gives hundreds of thousands of them, so each
// is held once, in one run of bytes: its four fields one after the other, the
// female text left out when it is the male text (as it mostly is). The texts
// are kept, in reference order, for the whole run: a text met again after the
// tables were saved on the way still gets its reference.
//
// The texts not yet appended to the game's string tables are the queue; the
// ones before it were handed over by append_queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "resources/lse.h"

namespace Dc {

class new_strings {
public:
    new_strings() = default;
    new_strings(new_strings&&) = default;
    new_strings& operator=(new_strings&&) = default;
    new_strings(const new_strings&) = delete;
    new_strings& operator=(const new_strings&) = delete;

    // The queue, oldest first, as texts made on demand.
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Tlk::lse;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Tlk::lse;

        iterator(const new_strings* s, std::size_t i) : s_(s), i_(i) {}
        Tlk::lse operator*() const { return s_->text(i_); }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const new_strings* s_;
        std::size_t i_;
    };
    std::size_t size() const { return entries_.size() - appended_; }
    bool empty() const { return size() == 0; }
    Tlk::lse operator[](std::size_t i) const { return text(appended_ + i); }
    iterator begin() const { return {this, appended_}; }
    iterator end() const { return {this, entries_.size()}; }
    bool operator==(const std::vector<Tlk::lse>& queue) const;

    // The hash a text is searched and added with.
    static std::size_t hash(const Tlk::lse& l);
    // The reference given to the text in this run, if any.
    std::optional<long long> find(const Tlk::lse& l, std::size_t hash) const;
    // The text joins the queue with the reference; it must not be there yet.
    void add(const Tlk::lse& l, std::size_t hash, long long strref);
    // The male text given the reference in this run, if any.
    std::optional<std::string_view> male_of(long long strref) const;

    // Hands the queue to append in slices of at most slice texts, oldest
    // first; the queue is empty afterwards (also when append fails: what it
    // took is the game's then). The texts stay searchable.
    void append_queue(const std::function<void(std::vector<Tlk::lse>&)>& append,
                      std::size_t slice = 4096);
    // Forgets every text whose reference is from on, appended or queued.
    void forget_from(long long from);
    // Forgets the queue; the texts appended before it stay.
    void drop_queue();

private:
    struct entry {
        const char* bytes;  // the fields, see field_sizes
        long long strref;
        std::size_t hash;
    };
    // Four 32-bit lengths (male, male sound, female, female sound; the female
    // length UINT32_MAX when it is the male text), then the texts.
    static constexpr std::uint32_t same_as_male = UINT32_MAX;

    Tlk::lse text(std::size_t i) const;
    bool equal(const entry& e, const Tlk::lse& l) const;
    char* room(std::size_t n);
    void index(std::uint32_t i);
    void rehash(std::size_t slots);

    std::vector<entry> entries_;
    std::size_t appended_ = 0;
    // Open addressing: entry index + 1, 0 for an empty slot; at most half full.
    std::vector<std::uint32_t> slots_;
    // The bytes, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_left_ = 0;
    char* block_next_ = nullptr;
};

}  // namespace Dc
