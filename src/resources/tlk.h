#pragma once
// String tables (dialog.tlk, dialogf.tlk): the game's texts addressed by their
// index, the string reference; the searches for an existing text, the quoting
// rule for texts written into source files, and the printers of one entry.
// The file's reader and writer are in tlk_file.cpp, the table's blocks in
// tlk_table.cpp, the text index and the searches in tlk_index.cpp.
//
// Concretely, a TLK file is, little-endian:
//    0  8    signature "TLK V1  "
//    8  2    language id (we write 0)
//   10  4    number of entries n
//   14  4    offset S of the text area
//   18  26n  entries: u16 flags, 8-byte NUL-padded sound name, u32 volume,
//            u32 pitch, u32 text offset (from S), u32 text length
// then the texts, as bytes without terminators. We write S = 18 + 26n and the
// texts in entry order.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "resources/lse.h"

namespace Case_ins {
class resolver;
}

namespace Util {
class backup_writer;
}

namespace Tlk {

struct tlk_entry {
    int flags = 0;
    std::string sound;  // at most 8 characters
    int volume = 0;
    int pitch = 0;
    std::string text;
    bool operator==(const tlk_entry&) const = default;
};

// The bytes of a loaded TLK file, which the entries of a table are decoded
// from when first used (defined in tlk_file.cpp).
struct tlk_source;
class text_index;

// A string table: the entries by strref, used like a vector of entries.
// A table read from a file decodes its entries from the file's bytes, kept as
// they were loaded (Res_io::mapped_file), in blocks, the first time one of a
// block is used, so a load costs one mapping of the file and many runs never
// decode most strings.
// Decoding and appending never move entries: references to them stay valid
// until entries are inserted before them or the table shrinks, is cleared or
// is assigned.
class table {
public:
    using value_type = tlk_entry;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = tlk_entry&;
    using const_reference = const tlk_entry&;

    template <bool Const>
    class basic_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = tlk_entry;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const tlk_entry*, tlk_entry*>;
        using reference = std::conditional_t<Const, const tlk_entry&, tlk_entry&>;
        using owner = std::conditional_t<Const, const table*, table*>;

        basic_iterator() = default;
        basic_iterator(owner t, std::size_t i) : t_(t), i_(i) {}
        // iterator to const_iterator
        template <bool C = Const, class = std::enable_if_t<C>>
        basic_iterator(const basic_iterator<false>& o) : t_(o.t_), i_(o.i_) {}

        reference operator*() const { return (*t_)[i_]; }
        pointer operator->() const { return &(*t_)[i_]; }
        reference operator[](difference_type d) const { return (*t_)[offset(d)]; }
        basic_iterator& operator++() {
            ++i_;
            return *this;
        }
        basic_iterator operator++(int) {
            basic_iterator o = *this;
            ++i_;
            return o;
        }
        basic_iterator& operator--() {
            --i_;
            return *this;
        }
        basic_iterator operator--(int) {
            basic_iterator o = *this;
            --i_;
            return o;
        }
        basic_iterator& operator+=(difference_type d) {
            i_ = offset(d);
            return *this;
        }
        basic_iterator& operator-=(difference_type d) {
            i_ = offset(-d);
            return *this;
        }
        friend basic_iterator operator+(basic_iterator a, difference_type d) { return a += d; }
        friend basic_iterator operator+(difference_type d, basic_iterator a) { return a += d; }
        friend basic_iterator operator-(basic_iterator a, difference_type d) { return a -= d; }
        friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const basic_iterator& a, const basic_iterator& b) {
            return a.i_ == b.i_;
        }
        friend auto operator<=>(const basic_iterator& a, const basic_iterator& b) {
            return a.i_ <=> b.i_;
        }
        std::size_t index() const { return i_; }

    private:
        template <bool>
        friend class basic_iterator;
        std::size_t offset(difference_type d) const {
            return static_cast<std::size_t>(static_cast<difference_type>(i_) + d);
        }
        owner t_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;

    table() = default;
    explicit table(std::size_t n, const tlk_entry& value = tlk_entry{});
    table(std::initializer_list<tlk_entry> entries);
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    table(It first, It last) {
        for (; first != last; ++first) {
            push_back(*first);
        }
    }
    table(const table& o);
    table(table&& o) noexcept;
    table& operator=(const table& o);
    table& operator=(table&& o) noexcept;
    ~table();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const tlk_entry& operator[](std::size_t i) const {
        const std::unique_ptr<tlk_entry[]>& c = blocks_[i / block_size];
        return c ? c[i % block_size] : decode_block(i / block_size)[i % block_size];
    }
    tlk_entry& operator[](std::size_t i) {
        const std::unique_ptr<tlk_entry[]>& c = blocks_[i / block_size];
        return c ? c[i % block_size] : decode_block(i / block_size)[i % block_size];
    }
    // std::out_of_range past the end.
    const tlk_entry& at(std::size_t i) const;
    tlk_entry& at(std::size_t i);
    const tlk_entry& front() const { return (*this)[0]; }
    tlk_entry& front() { return (*this)[0]; }
    const tlk_entry& back() const { return (*this)[size_ - 1]; }
    tlk_entry& back() { return (*this)[size_ - 1]; }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void push_back(const tlk_entry& e) { emplace_back(e); }
    void push_back(tlk_entry&& e) { emplace_back(std::move(e)); }
    template <class... Args>
    tlk_entry& emplace_back(Args&&... args) {
        tlk_entry& slot = grow_one();
        slot = tlk_entry{std::forward<Args>(args)...};
        return slot;
    }
    // Entries inserted before pos, in order.
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last) {
        std::size_t at = pos.index();
        std::size_t old = size_;
        for (; first != last; ++first) {
            push_back(*first);
        }
        rotate_tail(at, old);
        return {this, at};
    }
    iterator insert(const_iterator pos, const tlk_entry& e) {
        std::size_t at = pos.index();
        std::size_t old = size_;
        push_back(e);
        rotate_tail(at, old);
        return {this, at};
    }
    void assign(std::size_t n, const tlk_entry& value) {
        table t(n, value);
        swap(t);
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last) {
        table t(first, last);
        swap(t);
    }
    void reserve(std::size_t n);
    void resize(std::size_t n, const tlk_entry& value = tlk_entry{});
    void clear();
    void swap(table& o) noexcept;

    friend bool operator==(const table& a, const table& b);

    // Calls f(flags, sound, volume, pitch, text) for every entry in order,
    // reading entries not yet decoded straight from the file's bytes.
    template <class F>
    void for_each_field(F f) const {
        for (std::size_t i = 0; i < size_; ++i) {
            if (blocks_[i / block_size]) {
                const tlk_entry& e = blocks_[i / block_size][i % block_size];
                f(e.flags, std::string_view(e.sound), e.volume, e.pitch, std::string_view(e.text));
            } else {
                source_fields(i, f);
            }
        }
    }

    // Entry i's text and sound, read as for_each_field reads them: an entry
    // not decoded is not decoded. Valid until the table changes.
    std::pair<std::string_view, std::string_view> text_and_sound(std::size_t i) const;

    // The first index from `from` whose fields satisfy f (called as
    // for_each_field calls it), or size(); entries not decoded are not decoded.
    template <class F>
    std::size_t find_if_fields(std::size_t from, F f) const {
        for (std::size_t i = from; i < size_;) {
            std::size_t end = std::min(size_, (i / block_size + 1) * block_size);
            if (const tlk_entry* block = blocks_[i / block_size].get()) {
                for (; i < end; ++i) {
                    const tlk_entry& e = block[i % block_size];
                    if (f(e.flags, std::string_view(e.sound), e.volume, e.pitch,
                          std::string_view(e.text))) {
                        return i;
                    }
                }
            } else {
                for (; i < end; ++i) {
                    raw_fields r = source_entry(*src_, i);
                    if (f(r.flags, r.sound, r.volume, r.pitch, r.text)) {
                        return i;
                    }
                }
            }
        }
        return size_;
    }

    // The table over the entries of a loaded file (see tlk_file.cpp).
    static table of_source(std::shared_ptr<const tlk_source> src, std::size_t n);
    // Whether entry i has been decoded (or set) since the load.
    bool is_decoded(std::size_t i) const { return blocks_[i / block_size] != nullptr; }
    // The file this table's undecoded entries come from; null when none is left.
    const std::shared_ptr<const tlk_source>& source() const { return src_; }

    static constexpr std::size_t block_size = 256;

private:
    struct raw_fields {
        int flags;
        std::string_view sound;
        int volume;
        int pitch;
        std::string_view text;
    };
    friend class text_index;
    static raw_fields source_entry(const tlk_source& src, std::size_t i);
    template <class F>
    void source_fields(std::size_t i, F& f) const {
        raw_fields r = source_entry(*src_, i);
        f(r.flags, r.sound, r.volume, r.pitch, r.text);
    }
    // Decodes block b from the source, or allocates it; its entries.
    tlk_entry* decode_block(std::size_t b) const;
    // The entry at size_, made room for.
    tlk_entry& grow_one();
    // Moves the entries [old, size_) to start at at.
    void rotate_tail(std::size_t at, std::size_t old);
    // Entries from n on no longer come from the source.
    void forget_source_past(std::size_t n);

    mutable std::vector<std::unique_ptr<tlk_entry[]>> blocks_;
    std::size_t size_ = 0;
    // Entries [0, source_count_) of blocks not yet decoded come from src_.
    mutable std::shared_ptr<const tlk_source> src_;
    mutable std::size_t source_count_ = 0;
    mutable std::size_t undecoded_ = 0;  // blocks still to decode from src_
};

inline table null_tlk() {
    return table{};
}
extern const tlk_entry blank_entry;

// The largest file read whole; larger tables are read by load_big_slow_tlk.
constexpr long long max_whole_file = 16777211;

table load_tlk(const std::string& path);
// load_tlk, with the same messages; but when path names a file one of loaded
// was read from and the file is unchanged since, the table is made over the
// bytes already loaded rather than mapped and checked again. Entries changed
// in a loaded table since do not count: the new one holds the file's.
table load_tlk_sharing(const std::string& path, std::initializer_list<const table*> loaded);
table load_small_fast_tlk(const std::string& path);
table load_big_slow_tlk(const std::string& path);

// The bytes of the TLK file.
std::string marshal_tlk(const table& t);
// Writes the table at path (replacing it whole) with w in force; name is used
// in the message.
void save_tlk(Case_ins::resolver& paths, Util::backup_writer* w, const std::string& name,
              const table& t, const std::string& path);
// The same without the message; durable: on disk before it returns. The
// bytes go out in bounded chunks, never held whole; the file is replaced only
// once all are written.
void write_tlk(Case_ins::resolver& paths, Util::backup_writer* w, const table& t,
               const std::string& path, bool durable);

// The game's search table over its dialog table: a text to the strrefs whose
// male text it was when bound. It holds a 64-bit hash of each text rather than
// a copy, so it makes no allocation per string; the searches check
// every candidate against the table, so a text changed since it was bound (or
// another text of the same hash) is passed over. About 40 bytes per string.
class text_index {
public:
    void clear();
    void reserve(std::size_t n);
    // Hashes text now; the binding is placed at the next search, so a run
    // that appends strings and searches no more never grows the table.
    void bind(std::string_view text, int strref);
    // Drops the bindings of strrefs from n on, as when the table is cut to n
    // entries: strrefs appended there later are found only as bound then.
    void forget_from(std::size_t n);
    // clear, then bind every text of t to its strref in increasing order. The
    // texts are taken as they are now, but hashed only when the index is first
    // searched (most runs never search): entries t has not decoded yet are
    // read then from the file's bytes, which do not change.
    void bind_table(const table& t);
    std::size_t size() const {
        return bindings_.size() + pending_count() + later_.size() - forgotten_;
    }
    // Calls f with the strrefs bound to text, newest binding first, until f
    // returns true; whether it did.
    template <class F>
    bool any_newest_first(std::string_view text, F f) const {
        settle();
        if (heads_.empty()) {
            return false;
        }
        std::uint64_t h = hash(text);
        for (int b = heads_[slot(h)].newest; b >= 0;
             b = bindings_[static_cast<std::size_t>(b)].older) {
            const int strref = bindings_[static_cast<std::size_t>(b)].strref;
            if (strref != forgotten && f(strref)) {
                return true;
            }
        }
        return false;
    }

private:
    // The strref of a forgotten binding, which stays in its chain.
    static constexpr int forgotten = -1;
    struct binding {
        int strref;
        int older;  // the previous binding of the same hash, or -1
    };
    // Open addressing: each hash with its newest binding; -1 for a free slot.
    struct head {
        std::uint64_t hash = 0;
        int newest = -1;
    };
    // The texts of a table as bound, not hashed yet: blocks not decoded at
    // bind time from the source, the others by the hashes taken then.
    struct pending {
        std::shared_ptr<const tlk_source> src;
        std::size_t count = 0;
        std::vector<bool> from_source;      // per block
        std::vector<std::uint64_t> hashes;  // per strref, of the decoded blocks
    };
    static std::uint64_t hash(std::string_view text);
    // The slot of hash h, or the free slot where it would go.
    std::size_t slot(std::uint64_t h) const;
    void rehash(std::size_t slots) const;
    void bind_hash(std::uint64_t h, int strref) const;
    std::size_t pending_count() const { return pending_ ? pending_->count : 0; }
    // Hashes and binds the pending texts, then places the later bindings.
    void settle() const {
        if (pending_) {
            bind_pending();
        }
        if (!later_.empty()) {
            bind_later();
        }
    }
    void bind_pending() const;
    void bind_later() const;
    // Room for more bindings, rehashing once.
    void make_room(std::size_t more) const;
    mutable std::vector<binding> bindings_;
    mutable std::vector<head> heads_;
    mutable std::shared_ptr<const pending> pending_;
    // Bindings made since the last search, oldest first, after every other.
    struct later {
        std::uint64_t hash;
        int strref;
    };
    mutable std::vector<later> later_;
    std::size_t forgotten_ = 0;  // bindings marked forgotten
};

// The indices from first to last (inclusive; both below the size of either
// table) whose entries differ in text or sound, compared as the files hold
// them: nothing is decoded.
std::vector<std::size_t> differing_entries(const table& a, const table& b, std::size_t first,
                                           std::size_t last);

// The newest (highest) strref bound to the male text whose entries match lse;
// Not_found when none does. female may be null.
int find_string_fast(const lse& l, const table& t, const table* female, const text_index& index);
// The lowest strref whose entries match lse, by scanning; Not_found when none.
int find_string(const lse& l, const table& t, const table* female);

// The text between the first delimiter it allows: ~, ", %, then ~~~~~.
std::string quenk_quotify(const std::string& text);

std::string pretty_print_q(const table& t, long long strref, bool quote);
inline std::string pretty_print(const table& t, long long strref) {
    return pretty_print_q(t, strref, true);
}
std::string one_line_pretty_print(const table& t, long long strref);
// The empty text without a table.
std::string pretty_print_opt(const table* t, long long strref);
std::string short_print(const tlk_entry& e, long long n);

// (male entry, female entry) of a new text.
std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& l);

}  // namespace Tlk
