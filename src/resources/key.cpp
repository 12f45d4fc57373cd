/*
 * Decodes the bytes of a KEY file into a list of BIFFs and a list of resources, indexes the
 * resources by name and extension, and encodes the lists back into bytes. decode_key fills the
 * resource list and its hash table together; find_resource and bif_of_resource then go from a name
 * to an entry and from there to its BIFF. The hash table stores positions in the resource list, so
 * it must be built again when that list changes, as remove_biff does. Names and paths are held in
 * upper case and written in lower case. Extensions come from one process-wide type table, which
 * also feeds the hashes, so it should be settled by assoc before a KEY is loaded.
 */
#include "resources/key.h"

#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <unordered_set>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"

namespace Key {

namespace {

// Two maps for the two directions. They need not mirror each other: several extensions may share a
// number, and by_number then keeps the one set last.
struct type_table {
    std::unordered_map<std::string, int> by_ext;
    std::unordered_map<int, std::string> by_number;
};

void fill_builtin(type_table& t) {
    static const std::pair<const char*, int> builtin[] = {
        {"2DA", 1012}, {"ARE", 1010}, {"BAH", 1100}, {"BAM", 1000}, {"BCS", 1007}, {"BIO", 1022},
        {"BMP", 1},    {"BS", 1017},  {"CHR", 1018}, {"CHU", 1002}, {"CRE", 1009}, {"DLG", 1011},
        {"EFF", 1016}, {"GAM", 1013}, {"IDS", 1008}, {"INI", 2050}, {"ITM", 1005}, {"MOS", 1004},
        {"MVE", 2},    {"PLT", 6},    {"PRO", 1021}, {"SPL", 1006}, {"SRC", 2051}, {"STO", 1014},
        {"TIS", 1003}, {"VEF", 1020}, {"VVC", 1019}, {"WAV", 4},    {"WED", 1001}, {"WFX", 5},
        {"WMP", 1015},
    };
    // Emptied first, so entries added by assoc disappear instead of surviving beside the built-in
    // ones.
    t = type_table{};
    for (const auto& [ext, number] : builtin) {
        t.by_ext[ext] = number;
        t.by_number[number] = ext;
    }
}

// Built on the first call, so it is ready even for code that runs during static initialisation.
// The reference is to the one shared table, and a change through it is seen by all later lookups.
type_table& types() {
    static type_table t = [] {
        type_table fresh;
        fill_builtin(fresh);
        return fresh;
    }();
    return t;
}

// Eight bytes of signature and four 32-bit numbers: the two counts, then the two table offsets.
constexpr std::size_t header_size = 24;
// A 32-bit length, a 32-bit path offset, a 16-bit path length and 16 bits of locations.
constexpr std::size_t bif_entry_size = 12;
// Eight bytes of name, a 16-bit type and a 32-bit locator. The size is not a multiple of four, so
// entries are read byte by byte and not through a struct.
constexpr std::size_t resource_entry_size = 14;

// The table of count entries of size bytes at off must lie inside the file;
// checked before anything is allocated for it.
void check_table(std::size_t file_size, std::uint32_t off, std::uint32_t count, std::size_t size) {
    // Multiplied in 64 bits: a count near the 32-bit maximum times 14 would wrap to a small size
    // in 32 bits and pass the test.
    Util::check_range(file_size, off, static_cast<long long>(count) * static_cast<long long>(size));
}

}  // namespace

// ext is stored as given while key_of_ext looks for upper case, so callers must pass it in upper
// case. Renaming a number that a loaded KEY uses leaves its entries hashed under the former name,
// so lookups need build_lookup afterwards.
void assoc(const std::string& ext, int number) {
    type_table& t = types();
    t.by_ext[ext] = number;
    t.by_number[number] = ext;
}

// Accepts either case. An unknown extension is logged before the throw, because Not_found itself
// carries no text about it here.
int key_of_ext(const std::string& ext) {
    std::string up = Util::uppercase(ext);
    const type_table& t = types();
    auto it = t.by_ext.find(up);
    if (it == t.by_ext.end()) {
        Util::log_and_print("ERROR: unknown resource extension [%s]\n", up.c_str());
        throw Util::Not_found();
    }
    return it->second;
}

std::string ext_of_key(int number) {
    const type_table& t = types();
    auto it = t.by_number.find(number);
    if (it == t.by_number.end()) {
        // An unknown type still gets a usable name, such as "0x405" for 1029. It takes part in
        // hashing and comparison like a real extension, so such a resource can be listed and
        // looked up.
        return Util::sprintf("0x%X", static_cast<unsigned>(number));
    }
    return it->second;
}

void check_resource_name(const std::string& name, const std::string& where) {
    // One pass: every name of a KEY goes through here at load.
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // A single dot is accepted; two in a row are not. The length test keeps the look at the
        // next character inside the name when the dot comes last.
        if (c == '/' || c == '\\' || (c == '.' && i + 1 < name.size() && name[i + 1] == '.')) {
            Util::failwith("unsafe resource name [%s] in %s", name.c_str(), where.c_str());
        }
    }
}

void check_biff_path(const std::string& path, const std::string& where) {
    // Separators within a path are normal, as in "DATA\AREAS.BIF"; at the front they would make it
    // absolute. An empty path passes, and the emptiness test keeps path[0] from being read then.
    bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || path[0] == ':');
    if (absolute || path.find("..") != std::string::npos) {
        Util::failwith("unsafe BIFF path [%s] in %s", path.c_str(), where.c_str());
    }
}

namespace {

// murmur3's finaliser: every input bit reaches the low bits the table uses.
std::uint64_t mix(std::uint64_t x) {
    // Every step can be undone (a shifted xor, a product with an odd constant), so two different
    // inputs cannot mix to the same value.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// A text of up to 8 bytes as one word, its length in the top byte once
// mixed below; a longer one by the library's hash.
std::uint64_t word_of(std::string_view text) {
    if (text.size() > 8) {
        return std::hash<std::string_view>{}(text) ^ 0x9e3779b97f4a7c15ULL;
    }
    // Starts at zero so that a short text leaves its unused bytes zero. That makes the word equal
    // to the one read_name gives for the same NUL-padded name, which decode_key relies on.
    std::uint64_t w = 0;
    std::memcpy(&w, text.data(), text.size());
    return w;
}

// The length goes in with the extension, so this inner half depends on just the type and the name
// length and can be cached by ext_words. Mixing it before the xor also keeps name and extension
// from being interchangeable.
std::uint64_t combine(std::uint64_t name, std::size_t name_len, std::uint64_t ext) {
    return mix(name ^ mix(ext + name_len));
}

// 0x01, 0x80 and 0x7F repeated in all eight bytes, for working on a whole name with one operation.
constexpr std::uint64_t byte_ones = 0x0101010101010101ULL;
constexpr std::uint64_t byte_highs = 0x8080808080808080ULL;
constexpr std::uint64_t byte_lows = 0x7F7F7F7F7F7F7F7FULL;

// 0x80 in each byte of w that is zero and nowhere else (no borrow between
// bytes, so a byte after the first zero is judged on its own too).
std::uint64_t zero_bytes(std::uint64_t w) {
    // Adding 0x7F to the low seven bits sets the top bit unless they are all zero, and w supplies
    // its own top bit. So 0x00 ends as 0x80, while 0x01 becomes 0x80 in the sum and is cleared by
    // the complement.
    return ~(((w & byte_lows) + byte_lows) | w | byte_lows);
}

std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
    // The xor turns bytes equal to c into zero, which zero_bytes then marks.
    return zero_bytes(w ^ (byte_ones * c));
}

// A KEY entry's 8-byte NUL-padded name, read as one word: its bytes before
// the first NUL, upper-cased, in memory order (as word_of gives them), their
// number, and whether they hold a path separator or "..", which
// check_resource_name then reports.
struct name_word {
    std::uint64_t word;  // in memory order, for the hash
    // From 0 to 8; a name that fills the field has no NUL and gets 8.
    std::size_t len;
    bool suspect;
};

// p must point at eight readable bytes. The work is done with the first character in the lowest
// bits on any machine, which the shifts below depend on, and the word is turned back to memory
// order at the end.
name_word read_name(const unsigned char* p) {
    std::uint64_t w;  // byte i of the name in bits 8i..8i+7
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    const std::uint64_t zeros = zero_bytes(w);
    // The lowest mark belongs to the first NUL: for byte 3 it is bit 31, and 31 / 8 is 3. Zero is
    // handled apart because __builtin_ctzll is undefined for it.
    const std::size_t len = zeros == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8;
    // Clears whatever follows the first NUL, so that leftovers in the field cannot give equal
    // names different words. A full name is skipped because a shift by 64 is undefined.
    if (len < 8) {
        w &= (std::uint64_t(1) << (8 * len)) - 1;
    }
    if ((w & byte_highs) == 0) {
        // Plain ASCII: the bytes from 'a' to 'z' lose 0x20. No sum carries
        // into the next byte, each byte being below 0x80.
        const std::uint64_t from_a = w + byte_ones * (0x80 - 'a');
        const std::uint64_t past_z = w + byte_ones * (0x80 - 'z' - 1);
        // A byte is a lower-case letter when it reaches 0x80 in from_a but not in past_z; 0x80
        // shifted right by two is the 0x20 to take off. 'b' (0x62) gives 0x81 and 0x67 and becomes
        // 0x42, 'B'; '{' reaches 0x80 in both and stays.
        w -= ((from_a & ~past_z) & byte_highs) >> 2;
    } else {
        // Latin-1 letters too: byte by byte.
        std::uint64_t up = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const auto c = static_cast<char>((w >> (8 * i)) & 0xFF);
            // The step through unsigned char keeps a letter above 0x7F from being sign-extended
            // over the bytes that follow it.
            up |= std::uint64_t(static_cast<unsigned char>(Util::upper_char(c))) << (8 * i);
        }
        w = up;
    }
    // '.' and '/' differ in their lowest bit only: one test finds both, and
    // a name with neither (nearly every one) needs no closer look.
    bool suspect = (zero_bytes((w ^ (byte_ones * '.')) & ~byte_ones) | bytes_equal(w, '\\')) != 0;
    if (suspect) {
        // The quick test also catches a lone dot, which is allowed. Shifting the marks down one
        // byte lines a dot up with the one before it, so "A.B" is cleared and "A..B" is not.
        const std::uint64_t dots = bytes_equal(w, '.');
        suspect = (bytes_equal(w, '/') | bytes_equal(w, '\\') | (dots & (dots >> 8))) != 0;
    }
    std::uint64_t word = w;
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(w);
    }
    return {word, len, suspect};
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const res_name& n) {
    return os << n.view();
}

// Must give the same value as the shortcuts in build and decode_key, or entries placed by them
// would not be found. It is case-sensitive, so texts have to be in the case they are stored in.
std::uint64_t lookup_table::hash(std::string_view name, std::string_view ext) {
    return combine(word_of(name), name.size(), word_of(ext));
}

void lookup_table::start(std::size_t count) {
    // A slot holds an entry's position plus one in 32 bits, with 0 for empty, so the largest count
    // would leave no room for that.
    if (count >= std::numeric_limits<std::uint32_t>::max()) {
        Util::failwith("cannot index a KEY of %zu resources", count);
    }
    std::size_t n = 16;
    // At least twice as many slots as entries, so an empty one remains to end every probe. The
    // size is a power of two, so that hv & (n - 1) gives a position: 20 entries get 64 slots.
    while (n < 2 * count) {
        n *= 2;
    }
    // Also wipes earlier content, so a table can be built again in place.
    slots_.assign(n, slot{});
    mask_ = n - 1;
}

// Walks on from the home slot until it meets an empty one or the same resource. resources[i] and
// the entries already placed must be in the vector, since slots hold positions and not names.
void lookup_table::place_probing(const std::vector<resource_entry>& resources, std::size_t i,
                                 std::uint64_t hv) {
    const std::size_t mask = slots_.size() - 1;
    const resource_entry& r = resources[i];
    // The upper half of the hash; the home position comes from the low bits, so entries that meet
    // in the same slot mostly differ here and need no name comparison.
    const auto tag = static_cast<std::uint32_t>(hv >> 32);
    for (std::size_t j = static_cast<std::size_t>(hv) & mask;; j = (j + 1) & mask) {
        slot& sl = slots_[j];
        if (sl.entry == 0) {
            sl = {tag, static_cast<std::uint32_t>(i + 1)};
            return;
        }
        if (sl.tag != tag) {
            continue;
        }
        const resource_entry& other = resources[sl.entry - 1];
        // Two type numbers may carry the same extension, and a lookup by text could not tell them
        // apart, so they count as one resource. Equal numbers settle it without building the
        // strings.
        if (other.name == r.name && (other.res_type == r.res_type ||
                                     ext_of_key(other.res_type) == ext_of_key(r.res_type))) {
            // A repeated resource takes over the slot, so the last one in the list is the one find
            // returns.
            sl.entry = static_cast<std::uint32_t>(i + 1);
            return;
        }
    }
}

namespace {

// The word of each type's extension, kept for the types met so far:
// consecutive entries often differ in type, and a lookup of the type table
// per entry would cost more than the rest of its hash.
class ext_words {
public:
    std::uint64_t of(int type) { return at(type).word; }
    // The inner half of combine() for a name of len bytes (at most 8), which
    // depends on the type and the length alone.
    std::uint64_t inner(int type, std::size_t len) { return at(type).inner[len]; }

private:
    struct cached {
        // Marks an unused place; types read from a KEY lie between 0 and 65535.
        int type = -1;
        std::uint64_t word = 0;
        std::uint64_t inner[9] = {};
    };
    cached& at(int type) {
        // One place per remainder, so types such as 1000 and 1064, both 40 modulo 64, evict each
        // other. That costs a recomputation and does not give a wrong word, as the type is
        // compared first.
        cached& c = cache_[static_cast<unsigned>(type) % 64];
        if (c.type != type) {
            c.type = type;
            c.word = word_of(ext_of_key(type));
            // Nine values, for name lengths 0 to 8.
            for (std::size_t len = 0; len < 9; ++len) {
                c.inner[len] = mix(c.word + len);
            }
        }
        return c;
    }
    cached cache_[64];
};

}  // namespace

// Replaces the whole table. Entries are placed in list order, which is what lets a later duplicate
// win.
void lookup_table::build(const std::vector<resource_entry>& resources) {
    start(resources.size());
    const std::size_t mask = slots_.size() - 1;
    ext_words exts;
    auto hash_of = [&](const resource_entry& r) {
        return combine(word_of(r.name), r.name.size(), exts.of(r.res_type));
    };
    // The hash of an entry a few places ahead is taken, and its slot fetched,
    // while this one is placed: the table is larger than the caches and each
    // placement would otherwise wait for memory.
    constexpr std::size_t ahead = 16;
    std::uint64_t hashes[ahead];
    // Fills the ring with the first hashes; a list shorter than 16 leaves the rest unset, and the
    // main loop does not read those.
    for (std::size_t i = 0; i < ahead && i < resources.size(); ++i) {
        hashes[i] = hash_of(resources[i]);
        __builtin_prefetch(&slots_[static_cast<std::size_t>(hashes[i]) & mask], 1);
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // Taken out before its place is reused: at i = 3 the ring gives the hash of entry 3 and
        // then receives that of entry 19.
        const std::uint64_t hv = hashes[i % ahead];
        if (i + ahead < resources.size()) {
            std::uint64_t next = hash_of(resources[i + ahead]);
            hashes[i % ahead] = next;
            __builtin_prefetch(&slots_[static_cast<std::size_t>(next) & mask], 1);
        }
        place(resources, i, hv);
    }
}

long long lookup_table::find(const std::vector<resource_entry>& resources, std::string_view name,
                             std::string_view ext) const {
    // A table that was not started has no slots, and the mask below would be wrong for it.
    if (slots_.empty()) {
        return -1;
    }
    const std::size_t mask = slots_.size() - 1;
    std::uint64_t hv = hash(name, ext);
    const auto tag = static_cast<std::uint32_t>(hv >> 32);
    for (std::size_t j = static_cast<std::size_t>(hv) & mask;; j = (j + 1) & mask) {
        const slot& sl = slots_[j];
        if (sl.entry == 0) {
            return -1;
        }
        // An entry beyond the end of the list is passed over, so a list that became shorter than
        // the table does not cause a read outside it.
        if (sl.tag != tag || sl.entry > resources.size()) {
            continue;
        }
        const resource_entry& r = resources[sl.entry - 1];
        // The tag can agree by chance, so both texts are compared in full. The extension is
        // compared as text, which lets one query match types that share it.
        if (r.name == name && ext_of_key(r.res_type) == ext) {
            return static_cast<long long>(sl.entry) - 1;
        }
    }
}

// To be called after k.resources is changed by hand; until then lookups use the old positions.
void build_lookup(key& k) {
    k.lookup.build(k.resources);
}

key load_key(const std::string& file_name, std::string_view contents) {
    key k;
    {
        // The inner scope ends the timer before the report is written.
        Stats::timer t("unmarshal KEY");
        k = decode_key(file_name, contents);
    }
    report_key(file_name, k);
    return k;
}

void report_key(const std::string& file_name, const key& k) {
    Util::log_or_print("[%s] %d BIFFs, %d resources\n", file_name.c_str(),
                       static_cast<int>(k.biffs.size()), static_cast<int>(k.resources.size()));
}

// Checks come before allocation, and resources are decoded before BIFFs. Offsets are taken from
// the header, so the two tables may stand in either order. A failure anywhere throws, and no
// partly filled key gets out.
key decode_key(const std::string& file_name, std::string_view contents) {
    if (contents.size() < 8 || contents.substr(0, 8) != "KEY V1  ") {
        Util::failwith("not a valid KEY file (wrong sig)");
    }
    Util::byte_reader header(contents, 8);
    std::uint32_t n = header.u32();
    std::uint32_t m = header.u32();
    std::uint32_t bif_off = header.u32();
    std::uint32_t res_off = header.u32();
    check_table(contents.size(), res_off, m, resource_entry_size);
    check_table(contents.size(), bif_off, n, bif_entry_size);
    std::string where = "KEY [" + file_name + "]";

    key k;
    k.resources.reserve(m);
    // Sized before the loop, because prefetch and place need the slots to exist.
    k.lookup.start(m);
    ext_words exts;
    // The whole table lies inside the file (check_table), so its fields are
    // read without a test each: this loop runs for every resource of a game.
    // In batches: each entry of a batch is read, stored and hashed, and its
    // slot fetched; then the batch is placed in the lookup table, by when
    // the slots have arrived (the table is larger than the caches).
    const unsigned char* entries =
        reinterpret_cast<const unsigned char*>(contents.data()) + res_off;
    constexpr std::uint32_t batch = 16;
    std::uint64_t hashes[batch];
    for (std::uint32_t first = 0; first < m; first += batch) {
        // The remainder is compared, so first + batch is not computed where it would pass m: 20
        // resources make one batch of 16 and one of 4.
        const std::uint32_t end = m - first < batch ? m : first + batch;
        for (std::uint32_t i = first; i < end; ++i) {
            const unsigned char* p = entries + std::size_t(i) * resource_entry_size;
            const name_word nw = read_name(p);
            // Put together byte by byte, low byte first, so the result does not depend on the
            // machine's byte order or on alignment.
            const int type = static_cast<int>(std::uint32_t(p[8]) | std::uint32_t(p[9]) << 8);
            const std::uint32_t locator = std::uint32_t(p[10]) | std::uint32_t(p[11]) << 8 |
                                          std::uint32_t(p[12]) << 16 | std::uint32_t(p[13]) << 24;
            char chars[8];
            std::memcpy(chars, &nw.word, 8);
            // The locator packs three numbers: 14 bits of file index, 6 of tileset index and 12 of
            // BIFF index. 0x00304005 gives file 5, tileset 1 and BIFF 3.
            k.resources.push_back(
                {res_name::of_padded(chars), type, static_cast<int>(locator & 0x3FFF),
                 static_cast<int>((locator >> 14) & 0x3F), static_cast<int>(locator >> 20)});
            if (nw.suspect) {
                check_resource_name(k.resources.back().name.str(), where);
            }
            // combine(), its inner half taken from the type's cache.
            const std::uint64_t hv = mix(nw.word ^ exts.inner(type, nw.len));
            hashes[i - first] = hv;
            k.lookup.prefetch(hv);
        }
        // The second pass keeps list order, and the whole batch is already in k.resources, which
        // place needs for comparing names.
        for (std::uint32_t i = first; i < end; ++i) {
            k.lookup.place(k.resources, i, hashes[i - first]);
        }
    }

    // The BIFF indices of the resources are not compared with n here; bif_of_resource and
    // list_biff_contents test them when they use them.
    k.biffs.reserve(n);
    Util::byte_reader b(contents, bif_off);
    for (std::uint32_t j = 0; j < n; ++j) {
        bif_entry e;
        e.length = b.u32();
        std::uint32_t path_off = b.u32();
        std::uint16_t path_len = b.u16();
        e.locations = b.u16();
        // Paths lie outside the table, wherever the entry points, so this read relies on its own
        // range check and not on check_table.
        e.path = Util::uppercase(Util::get_string_of_size(contents, path_off, path_len));
        check_biff_path(e.path, where);
        k.biffs.push_back(std::move(e));
    }
    return k;
}

// Lays the file out as header, BIFF table, path texts and resource table. Limits are tested and
// nothing is cut to fit, because a shortened field would point at a different file.
std::string marshal_key(const key& k) {
    Stats::timer t("marshal KEY");
    if (k.biffs.size() > static_cast<std::size_t>(max_biff_entries)) {
        Util::failwith("cannot write a KEY of %zu BIFFs: a KEY indexes at most %d", k.biffs.size(),
                       max_biff_entries);
    }
    for (const resource_entry& r : k.resources) {
        // The tileset limit is the largest value allowed, while the other two are counts, hence >
        // for one and >= for the others.
        if (r.file_index < 0 || r.file_index >= max_file_entries || r.tileset_index < 0 ||
            r.tileset_index > max_tileset_entries || r.bif_index < 0 ||
            r.bif_index >= max_biff_entries) {
            Util::failwith(
                "cannot write [%s.%s] into a KEY: file index %d, tileset index %d or BIFF index "
                "%d does not fit (at most %d, %d and %d)",
                r.name.str().c_str(), ext_of_key(r.res_type).c_str(), r.file_index, r.tileset_index,
                r.bif_index, max_file_entries - 1, max_tileset_entries, max_biff_entries - 1);
        }
    }
    std::size_t n = k.biffs.size();
    std::size_t m = k.resources.size();
    std::string paths;
    for (const bif_entry& b : k.biffs) {
        paths += b.path;
        paths += '\0';
    }
    // Two BIFFs whose paths take 30 bytes with their NULs put the resource table at 24 + 24 + 30 =
    // 78.
    std::size_t res_off = header_size + bif_entry_size * n + paths.size();
    // Offsets are stored in 32 bits, so the end of the file must be within their reach.
    if (res_off + resource_entry_size * m > 0xFFFFFFFFu) {
        Util::failwith("cannot write a KEY larger than 4 GB");
    }

    std::string out;
    out.reserve(res_off + resource_entry_size * m);
    out += "KEY V1  ";
    out += Util::str_of_int(static_cast<long long>(n));
    out += Util::str_of_int(static_cast<long long>(m));
    out += Util::str_of_int(static_cast<long long>(header_size));
    out += Util::str_of_int(static_cast<long long>(res_off));
    std::size_t path_off = header_size + bif_entry_size * n;
    for (const bif_entry& b : k.biffs) {
        // The stored length counts the closing NUL and has 16 bits. The test is made before the
        // entry is written.
        if (b.path.size() + 1 > 0xFFFF) {
            Util::failwith("cannot write BIFF path [%.256s...] into a KEY: too long",
                           b.path.c_str());
        }
        out += Util::str_of_int(b.length);
        out += Util::str_of_int(static_cast<long long>(path_off));
        out += Util::str_of_short(static_cast<long long>(b.path.size() + 1));
        out += Util::str_of_short(b.locations);
        // Must advance by exactly what the entry added to paths, or the following offsets would
        // point into the wrong text.
        path_off += b.path.size() + 1;
    }
    out += Util::lowercase(paths);
    for (const resource_entry& r : k.resources) {
        out += Util::str_to_exact_size(Util::lowercase(r.name.str()), 8);
        out += Util::str_of_short(r.res_type);
        // The reverse of the split in decode_key. The range test above ensures that no field
        // spills into its neighbour.
        std::uint32_t locator = static_cast<std::uint32_t>(r.file_index) |
                                static_cast<std::uint32_t>(r.tileset_index) << 14 |
                                static_cast<std::uint32_t>(r.bif_index) << 20;
        // From BIFF index 2048 on the locator reaches 2^31, so it is passed on as a wider, still
        // positive number.
        out += Util::str_of_int(static_cast<long long>(locator));
    }
    return out;
}

void save_key(Case_ins::resolver& paths, Util::backup_writer* w, const key& k,
              const std::string& path) {
    // Encoded before the file is opened, so a key that marshal_key refuses fails without the path
    // being touched.
    std::string bytes = marshal_key(k);
    {
        Stats::timer t("saving files");
        Util::out_file out = Util::open_for_writing(paths, w, path, true);
        out.write(bytes);
        out.commit();
    }
    Util::log_or_print("KEY saved (%d biffs, %d resources)\n", static_cast<int>(k.biffs.size()),
                       static_cast<int>(k.resources.size()));
}

namespace {

long long index_of(const key& k, const std::string& name, const std::string& ext) {
    // The texts are tried as given first, which saves two conversions for callers already in upper
    // case. It also serves unknown types: "0x405" would no longer match once upper-cased to
    // "0X405".
    long long i = k.lookup.find(k.resources, name, ext);
    if (i < 0) {
        i = k.lookup.find(k.resources, Util::uppercase(name), Util::uppercase(ext));
    }
    return i;
}

}  // namespace

// The reference points into k.resources and lasts until that vector changes or k goes away.
const resource_entry& find_resource(const key& k, const std::string& name, const std::string& ext) {
    long long i = index_of(k, name, ext);
    if (i < 0) {
        throw Util::Not_found();
    }
    return k.resources.at(static_cast<std::size_t>(i));
}

bool has_resource(const key& k, const std::string& name, const std::string& ext) {
    return index_of(k, name, ext) >= 0;
}

bif_location bif_of_resource(const key& k, const std::string& name, const std::string& ext) {
    const resource_entry& r = find_resource(k, name, ext);
    // The index comes from the file unchecked, so it is tested before it selects a BIFF.
    if (r.bif_index < 0 || static_cast<std::size_t>(r.bif_index) >= k.biffs.size()) {
        throw Util::Invalid_argument("index out of bounds");
    }
    // A copy, since the separators are changed: "DATA\AREAS.BIF" becomes "DATA/AREAS.BIF" while
    // the key keeps its own spelling.
    std::string path = k.biffs[static_cast<std::size_t>(r.bif_index)].path;
    for (char& c : path) {
        if (c == ':' || c == '\\') {
            c = '/';
        }
    }
    return {path, r.file_index, r.tileset_index};
}

bool bif_exists_in_key(const key& k, const std::string& path) {
    std::string p = path;
    for (char& c : p) {
        if (c == '\\' || c == '/' || c == ':') {
            // Separators are unified in the argument alone; stored paths are compared as they
            // stand, apart from case.
            c = biff_path_separator;
        }
    }
    for (const bif_entry& b : k.biffs) {
        if (Util::equal_ci(b.path, p)) {
            return true;
        }
    }
    return false;
}

void list_biff(const key& k, const printer& print) {
    for (const bif_entry& b : k.biffs) {
        print(Util::sprintf("[%s]\t%9lld bytes, %3d locations\n", b.path.c_str(), b.length,
                            b.locations));
    }
}

void list_biff_contents(const key& k, const printer& print, const std::vector<std::string>& names) {
    // Matched exactly against the stored paths, which decode_key upper-cases, so names must be
    // given that way. A name that fits no BIFF is ignored without a message.
    std::unordered_set<std::string> wanted(names.begin(), names.end());
    for (const resource_entry& r : k.resources) {
        // Tested for every resource reached, wanted or not, so one bad index stops the listing
        // after the lines already printed.
        if (r.bif_index < 0 || static_cast<std::size_t>(r.bif_index) >= k.biffs.size()) {
            throw Util::Invalid_argument("index out of bounds");
        }
        const std::string& path = k.biffs[static_cast<std::size_t>(r.bif_index)].path;
        if (wanted.count(path) == 0) {
            continue;
        }
        std::string ext = ext_of_key(r.res_type);
        // Tilesets are numbered apart from the other files in a BIFF, so they show their own
        // index.
        int index = ext == "TIS" ? r.tileset_index : r.file_index;
        print(Util::sprintf("[%s] contains %8s.%3s at index %d\n", path.c_str(),
                            r.name.str().c_str(), ext.c_str(), index));
    }
}

void list_key(const key& k, const printer& print) {
    for (const resource_entry& r : k.resources) {
        print(Util::sprintf("%s.%s\n", r.name.str().c_str(), ext_of_key(r.res_type).c_str()));
    }
}

// Keeps list order and repeated resources, unlike the lookup table, which knows just the last of
// them.
std::vector<std::string> list_of_key_resources(const key& k) {
    std::vector<std::string> out;
    out.reserve(k.resources.size());
    for (const resource_entry& r : k.resources) {
        out.push_back(r.name.str() + "." + ext_of_key(r.res_type));
    }
    return out;
}

// Returns a new key and leaves k as it was. Should two BIFFs have the same path, the last one is
// removed.
key remove_biff(const key& k, const std::string& name) {
    std::string up = Util::uppercase(name);
    long long r = -1;
    for (std::size_t j = 0; j < k.biffs.size(); ++j) {
        if (Util::uppercase(k.biffs[j].path) == up) {
            r = static_cast<long long>(j);
        }
    }
    if (r < 0) {
        Util::failwith("BIFF not found in KEY (try --list-biffs)");
    }
    key out;
    int dropped = 0;
    out.resources.reserve(k.resources.size());
    for (const resource_entry& e : k.resources) {
        if (e.bif_index == r) {
            ++dropped;
            continue;
        }
        resource_entry kept = e;
        // BIFFs behind the removed one move up a place, and their resources must follow: with BIFF
        // 2 gone, index 3 becomes 2 and index 1 stays.
        if (kept.bif_index > r) {
            --kept.bif_index;
        }
        out.resources.push_back(std::move(kept));
    }
    out.biffs = k.biffs;
    out.biffs.erase(out.biffs.begin() + r);
    Util::log_and_print("Removing references to %d resources in [%s]\n", dropped, up.c_str());
    // out starts without a lookup table, and the positions in k's table no longer fit once entries
    // are dropped, so it is built from the new list.
    build_lookup(out);
    return out;
}

// A key without entries and with an unstarted lookup table, for which find answers -1.
key null_key() {
    return key{};
}

// Returns the shared type table to the built-in extensions, dropping what assoc added. Keys loaded
// with added types need build_lookup afterwards, since those types now go by their hexadecimal
// names.
void reset() {
    fill_builtin(types());
}

}  // namespace Key
