#pragma once
// The KEY index (chitin.key): for every archived resource, the archive that
// holds it and its entry there; and the table of resource types that maps file
// extensions to the 16-bit type codes of KEY and BIFF files.
//
// Concretely, a KEY file is, little-endian:
//    0  8  signature "KEY V1  "
//    8  4  number of BIFF entries n
//   12  4  number of resource entries m
//   16  4  offset of the BIFF entries
//   20  4  offset of the resource entries
// a BIFF entry (12 bytes): u32 archive length, u32 offset of its path text,
// u16 length of the path text with its NUL, u16 location flags;
// a resource entry (14 bytes): 8-byte NUL-padded name, u16 type, u32 locator
// holding the file index in bits 0-13, the tileset index (from 1) in bits
// 14-19 and the BIFF index in bits 20-31.
// We write the header, the BIFF entries, the path texts (lower case, each with
// one NUL) and the resource entries, in that order; the reader follows the
// header's offsets and needs no particular layout.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/arch.h"

namespace Case_ins {
class resolver;
}

namespace Util {
class backup_writer;
}

namespace Key {

// Put between the folder parts of archive paths inside KEY files: the
// games' own separator, so a KEY written here stays readable by them.
constexpr char biff_path_separator = Arch::biff_path_separator[0];

// What the locator's bit fields can index.
constexpr int max_file_entries = 1 << 14;  // file indices 0..16383
constexpr int max_tileset_entries = 63;    // tileset indices 1..63
constexpr int max_biff_entries = 1 << 12;  // BIFF indices 0..4095

struct bif_entry {
    long long length = 0;  // the archive's length as recorded
    std::string path;      // upper case, as stored (for example DATA\AREA.BIF)
    int locations = 0;     // which medium holds it; 1 for the data folder
};

// A resource's name. Every name a KEY holds has at most 8 bytes and is kept
// in place, NUL-padded, so that a game's tens of thousands of entries are
// small and need no allocation each; a longer one (a loose file's, taken
// whole by --make-biff until the KEY is written) is kept on the heap.
class res_name {
public:
    res_name() = default;
    res_name(std::string_view s) { assign(s); }
    res_name(const std::string& s) { assign(s); }
    res_name(const char* s) { assign(s); }
    res_name(const res_name& o) : long_(o.long_ ? new std::string(*o.long_) : nullptr) {
        std::memcpy(short_, o.short_, sizeof short_);
    }
    res_name(res_name&& o) noexcept : long_(o.long_) {
        std::memcpy(short_, o.short_, sizeof short_);
        o.long_ = nullptr;
    }
    res_name& operator=(const res_name& o) {
        if (this != &o) {
            res_name copy(o);
            swap(copy);
        }
        return *this;
    }
    res_name& operator=(res_name&& o) noexcept {
        swap(o);
        return *this;
    }
    ~res_name() { delete long_; }

    // The name of 8 NUL-padded bytes holding no NUL before the first len.
    static res_name of_padded(const char (&bytes)[8]) {
        res_name n;
        std::memcpy(n.short_, bytes, sizeof n.short_);
        return n;
    }

    std::size_t size() const {
        if (long_ != nullptr) {
            return long_->size();
        }
        const void* nul = std::memchr(short_, 0, sizeof short_);
        return nul == nullptr ? sizeof short_
                              : static_cast<std::size_t>(static_cast<const char*>(nul) - short_);
    }
    bool empty() const { return size() == 0; }
    std::string_view view() const {
        return long_ != nullptr ? std::string_view(*long_) : std::string_view(short_, size());
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const res_name& a, const res_name& b) {
        if (a.long_ == nullptr && b.long_ == nullptr) {
            return std::memcmp(a.short_, b.short_, sizeof a.short_) == 0;
        }
        return a.view() == b.view();
    }
    friend bool operator==(const res_name& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const res_name& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const res_name& a, const char* b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& os, const res_name& n);

    void swap(res_name& o) noexcept {
        char t[sizeof short_];
        std::memcpy(t, short_, sizeof t);
        std::memcpy(short_, o.short_, sizeof t);
        std::memcpy(o.short_, t, sizeof t);
        std::swap(long_, o.long_);
    }

private:
    // In place when it fits and holds no NUL (which would end it there).
    void assign(std::string_view s) {
        if (s.size() <= sizeof short_ && s.find('\0') == std::string_view::npos) {
            std::memcpy(short_, s.data(), s.size());
        } else {
            long_ = new std::string(s);
        }
    }
    char short_[8] = {};
    std::string* long_ = nullptr;  // the name when not held in place
};

struct resource_entry {
    res_name name;  // upper case; at most 8 characters but for --make-biff's
    int res_type = 0;
    int file_index = 0;
    int tileset_index = 0;  // counted from 1; 0 for ordinary files
    int bif_index = 0;
};

// (name, extension) to an index into the KEY's resources; the later entry of
// a pair wins. An open-addressing table of hashes and indices, checked against
// the resources themselves, so building it allocates nothing per entry.
class lookup_table {
public:
    void build(const std::vector<resource_entry>& resources);
    void clear() {
        slots_.clear();
        mask_ = 0;
    }
    // The index of (name, ext), compared exactly, or -1.
    long long find(const std::vector<resource_entry>& resources, std::string_view name,
                   std::string_view ext) const;

    // Building entry by entry, as the KEY reader does while it decodes: an
    // empty table for count entries, then each entry placed, in order, with
    // the hash of its name and extension.
    void start(std::size_t count);
    void place(const std::vector<resource_entry>& resources, std::size_t i, std::uint64_t hv) {
        // Most entries find their first slot free.
        slot& sl = slots_[static_cast<std::size_t>(hv) & mask_];
        if (sl.entry == 0) {
            sl = {static_cast<std::uint32_t>(hv >> 32), static_cast<std::uint32_t>(i + 1)};
            return;
        }
        place_probing(resources, i, hv);
    }
    // Fetches the first slot of hash hv into the caches, ahead of its place().
    void prefetch(std::uint64_t hv) const {
        __builtin_prefetch(&slots_[static_cast<std::size_t>(hv) & mask_], 1);
    }
    static std::uint64_t hash(std::string_view name, std::string_view ext);

private:
    struct slot {
        std::uint32_t tag = 0;    // the hash's upper half
        std::uint32_t entry = 0;  // the index + 1; 0: free
    };
    void place_probing(const std::vector<resource_entry>& resources, std::size_t i,
                       std::uint64_t hv);
    std::vector<slot> slots_;
    std::size_t mask_ = 0;  // slots_.size() - 1 once started
};

struct key {
    std::vector<bif_entry> biffs;
    std::vector<resource_entry> resources;
    lookup_table lookup;
};

// The type table. assoc adds a pair in both directions.
void assoc(const std::string& ext, int number);
// Upper-cases ext; an unknown one prints an ERROR line and raises Not_found.
int key_of_ext(const std::string& ext);
// Unknown numbers give "0x%X"; never fails.
std::string ext_of_key(int number);

// Parses the KEY held in contents; file_name serves the messages.
key load_key(const std::string& file_name, std::string_view contents);
// The same without its message and timer, so that it may run beside other
// work; load_key is decode_key, then the message.
key decode_key(const std::string& file_name, std::string_view contents);
void report_key(const std::string& file_name, const key& k);
// The bytes of the KEY file. Refuses, before producing anything, an entry the
// locator's fields cannot hold.
std::string marshal_key(const key& k);
// Writes the KEY file at path (replacing it whole, with w in force) and
// reports it.
void save_key(Case_ins::resolver& paths, Util::backup_writer* w, const key& k,
              const std::string& path);

// Looks (name, ext) up as given, then upper-cased; Not_found when absent.
const resource_entry& find_resource(const key& k, const std::string& name, const std::string& ext);
bool has_resource(const key& k, const std::string& name, const std::string& ext);

struct bif_location {
    std::string path;  // with ':' and '\' turned into '/'
    int file_index;
    int tileset_index;
};
bif_location bif_of_resource(const key& k, const std::string& name, const std::string& ext);
// True when a BIFF entry's path equals path, ignoring case, once path's
// separators are the KEY's.
bool bif_exists_in_key(const key& k, const std::string& path);

using printer = std::function<void(const std::string&)>;
void list_biff(const key& k, const printer& print);
// names: upper-case BIFF paths as held in the KEY.
void list_biff_contents(const key& k, const printer& print, const std::vector<std::string>& names);
void list_key(const key& k, const printer& print);
std::vector<std::string> list_of_key_resources(const key& k);

// The key without the BIFF whose path equals name (ignoring case) and its resources.
key remove_biff(const key& k, const std::string& name);
key null_key();

// Fills k.lookup from k.resources.
void build_lookup(key& k);

// Refuse names and archive paths that could lead outside the game folder once
// used as paths (real games never hold them): a resource name holding a path
// separator or "..", an archive path that is absolute or holds "..". Failure
// naming the text and where it was found.
void check_resource_name(const std::string& name, const std::string& where);
void check_biff_path(const std::string& path, const std::string& where);

// Restores the built-in type table.
void reset();

}  // namespace Key
