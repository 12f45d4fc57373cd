// The TLK file: mapped whole, checked once, the entries then read in place by
// the table; and written back.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <tuple>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/res_io.h"
#include "resources/tlk.h"

namespace Tlk {

// The bytes of a TLK file as they were when it was loaded (res_io.h): mapped,
// and copied into memory of our own only if the file is about to change, so
// a table rewritten in place later in the run (by another program, or an
// output of this one sent onto it) changes nothing that was loaded.
struct tlk_source {
    explicit tlk_source(const std::string& path) : file(path) {}
    Res_io::mapped_file file;
    long long text_area = 0;  // S
    std::size_t count = 0;    // n
    // Every entry's text lies inside the file, so the load made no note.
    bool ranges_inside = false;

    std::string_view bytes() const { return file.bytes(); }
};

namespace {

constexpr long long header_size = 18;
constexpr long long entry_size = 26;

// Little-endian fields of entries whose whole range has been checked once
// against the file (check_count), so each read needs no test of its own.
std::uint32_t le32(const unsigned char* q) {
    return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16 |
           std::uint32_t(q[3]) << 24;
}
std::int32_t le_i32(const unsigned char* q) {
    return static_cast<std::int32_t>(le32(q));
}

// The bytes of an 8-byte NUL-padded name before its first NUL, read as one
// little-endian word (a call to memchr costs more than the name): the lowest
// byte whose high bit the subtraction borrows into is the first zero byte.
std::size_t sound_length(const unsigned char* q) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    std::uint64_t zero = (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
    return zero == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(zero)) / 8;
}

// n entries at 18 must lie inside the file before any is allocated.
void check_count(long long n, long long file_size) {
    if (n < 0 || n > (file_size - header_size) / entry_size) {
        throw Util::Invalid_argument("index out of bounds");
    }
}

void finish(const std::string& path, table& t) {
    Util::log_or_print("[%s] %d string entries\n", path.c_str(), static_cast<int>(t.size()));
    if (t.empty()) {
        Util::log_or_print("[%s] creating default entry #0\n", path.c_str());
        tlk_entry e;
        e.text = "<NO TEXT>";
        t.push_back(std::move(e));
    }
}

std::shared_ptr<tlk_source> read_source(const std::string& path) {
    return std::make_shared<tlk_source>(Util::slashes(path));
}

// A table whose entries are decoded when used, and the lines the whole-file
// reader prints for texts outside the file.
struct decoded {
    table entries;
    std::vector<std::string> notes;
};

// The table over src, once its header and every entry's text range have been
// checked, without messages or timers. strict makes a text outside the file
// fail the load instead of giving a note, as the big reader does.
// past_signature tells a caller whether a failure came after the signature was
// accepted.
decoded decode_source(const std::string& path, std::shared_ptr<tlk_source> src, bool strict,
                      bool& past_signature) {
    past_signature = false;
    std::string_view buf = src->bytes();
    if (buf.size() < 8 || buf.substr(0, 8) != "TLK V1  ") {
        Util::failwith("not a valid TLK file (wrong sig)");
    }
    past_signature = true;
    long long n = Util::int_of_str_off(buf, 10);
    long long s = Util::int_of_str_off(buf, 14);
    check_count(n, static_cast<long long>(buf.size()));
    // Every entry is read below; the texts only as they are used.
    src->file.prefetch(0, static_cast<std::size_t>(header_size + entry_size * n));
    src->text_area = s;
    decoded d;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(buf.data());
    // One pass without a branch per entry proves every text range inside the
    // file, as nearly every table's are; only a table with an entry outside
    // is walked again below for its messages.
    const long long size = static_cast<long long>(buf.size());
    bool any_outside = false;
    for (long long i = 0; i < n; ++i) {
        const unsigned char* e = base + header_size + entry_size * i;
        const long long pos = s + le_i32(e + 18);
        const long long len = le_i32(e + 22);
        // pos and len lie within +-2^33: their sum cannot overflow.
        any_outside |= (len != 0) & (((pos | len) < 0) | (pos + len > size));
    }
    for (long long i = 0; any_outside && i < n; ++i) {
        // The entry lies inside the file (check_count); its text range is
        // checked here, once, so the entries decoded later need not fail.
        const unsigned char* e = base + header_size + entry_size * i;
        long long off = le_i32(e + 18);
        long long len = le_i32(e + 22);
        if (len == 0 || Util::in_range(buf.size(), s + off, len)) {
            continue;
        }
        if (strict) {
            long long pos = s + off;
            long long size = static_cast<long long>(buf.size());
            long long have = len < 0 || pos < 0 || pos > size ? 0 : std::min(len, size - pos);
            Util::failwith("read %lld of %lld bytes from [%s]", have, len, path.c_str());
        }
        d.notes.push_back(Util::sprintf("[%s] error with string entry %d: %d + %d %d %d\n",
                                        path.c_str(), static_cast<int>(i), static_cast<int>(s),
                                        static_cast<int>(off), static_cast<int>(len),
                                        static_cast<int>(buf.size())));
    }
    src->count = static_cast<std::size_t>(n);
    src->ranges_inside = !any_outside;
    d.entries = table::of_source(std::move(src), static_cast<std::size_t>(n));
    return d;
}

// The text and sound of entry i of a source. A text whose range lies outside
// the file was reported (or refused) at load: it reads as empty.
std::pair<std::string_view, std::string_view> source_text_and_sound(const tlk_source& src,
                                                                    std::size_t i) {
    std::string_view buf = src.bytes();
    const unsigned char* e = reinterpret_cast<const unsigned char*>(buf.data()) + header_size +
                             entry_size * static_cast<long long>(i);
    std::string_view sound(reinterpret_cast<const char*>(e + 2), sound_length(e + 2));
    long long len = le_i32(e + 22);
    long long pos = src.text_area + le_i32(e + 18);
    if (len == 0 || !Util::in_range(buf.size(), pos, len)) {
        return {std::string_view(), sound};
    }
    return {buf.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len)), sound};
}

// Whether two 8-byte NUL-padded sound names read the same: the same bytes, or
// the same bytes before the first NUL of each.
bool same_sound(const unsigned char* a, const unsigned char* b) {
    // As words: the library's memcmp is a call per entry.
    std::uint64_t wa;
    std::uint64_t wb;
    std::memcpy(&wa, a, 8);
    std::memcpy(&wb, b, 8);
    if (wa == wb) {
        return true;
    }
    const std::size_t n = sound_length(a);
    return n == sound_length(b) && std::memcmp(a, b, n) == 0;
}

}  // namespace

table::raw_fields table::source_entry(const tlk_source& src, std::size_t i) {
    const unsigned char* e = reinterpret_cast<const unsigned char*>(src.bytes().data()) +
                             header_size + entry_size * static_cast<long long>(i);
    raw_fields r;
    r.flags = static_cast<int>(std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8);
    std::tie(r.text, r.sound) = source_text_and_sound(src, i);
    r.volume = le_i32(e + 10);
    r.pitch = le_i32(e + 14);
    return r;
}

std::pair<std::string_view, std::string_view> table::text_and_sound(std::size_t i) const {
    if (const tlk_entry* block = blocks_[i / block_size].get()) {
        const tlk_entry& e = block[i % block_size];
        return {e.text, e.sound};
    }
    return source_text_and_sound(*src_, i);
}

std::vector<std::size_t> differing_entries(const table& a, const table& b, std::size_t first,
                                           std::size_t last) {
    // When most entries are compared, the texts of both are read nearly
    // whole: mapped in at once rather than a fault every few pages.
    for (const table* t : {&a, &b}) {
        if (t->source() != nullptr && first <= last && 2 * (last - first + 1) >= t->size()) {
            t->source()->file.prefetch(0, t->source()->bytes().size());
        }
    }
    // An entry neither table has decoded is compared where both files hold
    // it, field by field; when every text range of both lies inside its file,
    // texts of different lengths differ without a look at their bytes.
    const tlk_source* sa = a.source().get();
    const tlk_source* sb = b.source().get();
    const bool in_place = sa != nullptr && sb != nullptr && sa->ranges_inside && sb->ranges_inside;
    const auto* ba =
        in_place ? reinterpret_cast<const unsigned char*>(sa->bytes().data()) : nullptr;
    const auto* bb =
        in_place ? reinterpret_cast<const unsigned char*>(sb->bytes().data()) : nullptr;
    std::vector<std::size_t> out;
    const std::size_t both = std::min(a.size(), b.size());
    const std::size_t end = last < both ? last + 1 : both;
    // Block by block: an entry is decoded or not with its whole block.
    for (std::size_t i = first; i < end;) {
        const std::size_t block_end =
            std::min(end, (i / table::block_size + 1) * table::block_size);
        if (!in_place || a.is_decoded(i) || b.is_decoded(i)) {
            for (; i < block_end; ++i) {
                if (a.text_and_sound(i) != b.text_and_sound(i)) {
                    out.push_back(i);
                }
            }
            continue;
        }
        if (sa == sb) {
            i = block_end;  // the same bytes
            continue;
        }
        const unsigned char* ea = ba + header_size + entry_size * static_cast<long long>(i);
        const unsigned char* eb = bb + header_size + entry_size * static_cast<long long>(i);
        for (; i < block_end; ++i, ea += entry_size, eb += entry_size) {
            const std::uint32_t len = le32(ea + 22);
            const bool same =
                len == le32(eb + 22) && same_sound(ea + 2, eb + 2) &&
                (len == 0 || std::memcmp(ba + sa->text_area + le_i32(ea + 18),
                                         bb + sb->text_area + le_i32(eb + 18), len) == 0);
            if (!same) {
                out.push_back(i);
            }
        }
    }
    return out;
}

table load_tlk(const std::string& path) {
    std::string p = Util::slashes(path);
    struct stat sb;
    if (::stat(p.c_str(), &sb) != 0) {
        Util::raise_sys_error(p);
    }
    long long size = static_cast<long long>(sb.st_size);
    if (size < 8) {
        Util::failwith("not a valid TLK file (too small)");
    }
    if (size > max_whole_file) {
        return load_big_slow_tlk(path);
    }
    return load_small_fast_tlk(path);
}

namespace {

// The messages of a load once decoded (the notes, "[%s] %d string entries"),
// and the default entry an empty table gets: t changes only when empty.
void finish_tlk(const std::string& path, const std::vector<std::string>& notes, table& t) {
    for (const std::string& note : notes) {
        Util::log_or_print("%s", note.c_str());
    }
    finish(path, t);
}

table load_read(const std::string& path, bool strict) {
    std::shared_ptr<tlk_source> src = Stats::time("load TLK", [&] { return read_source(path); });
    Stats::timer t("unmarshal TLK");
    bool past_signature = false;
    try {
        decoded d = decode_source(path, std::move(src), strict, past_signature);
        finish_tlk(path, d.notes, d.entries);
        return std::move(d.entries);
    } catch (...) {
        if (past_signature) {
            Util::log_and_print("ERROR unmarshaling TLK file [%s]", path.c_str());
        }
        throw;
    }
}

}  // namespace

table load_tlk_sharing(const std::string& path, std::initializer_list<const table*> loaded) {
    const std::string p = Util::slashes(path);
    for (const table* t : loaded) {
        if (t == nullptr || t->source() == nullptr) {
            continue;
        }
        // A table with a text outside its file gave notes when loaded (or
        // was refused): such a file is loaded again, to give them again.
        std::shared_ptr<const tlk_source> src = t->source();
        if (!src->ranges_inside || !src->file.is_unchanged_file_at(p)) {
            continue;
        }
        Stats::timer timer("unmarshal TLK");
        const std::size_t n = src->count;
        table shared = table::of_source(std::move(src), n);
        finish(path, shared);
        return shared;
    }
    return load_tlk(path);
}

table load_small_fast_tlk(const std::string& path) {
    return load_read(path, false);
}

// The file is read whole, as the small one is (one read rather than two per
// entry), and a text outside the file fails the load.
table load_big_slow_tlk(const std::string& path) {
    return load_read(path, true);
}

namespace {

// The entry area goes out in pieces of about this size, and the texts
// through the writer's own buffer: a large table is never held whole in
// memory a second time.
constexpr std::size_t entry_chunk = 64 * 1024;

// The size of the texts, checked to fit the format's 32-bit offsets.
std::size_t text_bytes(const table& t) {
    // Entries not decoded yet are written from the file's bytes as they are.
    std::size_t texts = 0;
    t.for_each_field(
        [&](int, std::string_view, int, int, std::string_view text) { texts += text.size(); });
    const long long s = header_size + entry_size * static_cast<long long>(t.size());
    if (s + static_cast<long long>(texts) > 0xFFFFFFFFLL) {
        Util::failwith("cannot write a TLK file larger than 4 GB");
    }
    return texts;
}

// Hands the file's bytes to put in order: the header and entries in chunks,
// then each text.
template <class Put>
void put_tlk(const table& t, Put put) {
    const long long n = static_cast<long long>(t.size());
    std::string chunk;
    chunk.reserve(entry_chunk + static_cast<std::size_t>(entry_size));
    chunk += "TLK V1  ";
    Util::put_u16(chunk, 0);
    Util::put_u32(chunk, static_cast<std::uint32_t>(n));
    Util::put_u32(chunk, static_cast<std::uint32_t>(header_size + entry_size * n));
    long long off = 0;
    t.for_each_field(
        [&](int flags, std::string_view sound, int volume, int pitch, std::string_view text) {
            Util::put_u16(chunk, static_cast<std::uint16_t>(flags));
            const std::size_t name = std::min<std::size_t>(sound.size(), 8);
            chunk.append(sound.data(), name);
            chunk.append(8 - name, '\0');
            Util::put_u32(chunk, static_cast<std::uint32_t>(volume));
            Util::put_u32(chunk, static_cast<std::uint32_t>(pitch));
            Util::put_u32(chunk, static_cast<std::uint32_t>(off));
            Util::put_u32(chunk, static_cast<std::uint32_t>(text.size()));
            off += static_cast<long long>(text.size());
            if (chunk.size() >= entry_chunk) {
                put(std::string_view(chunk));
                chunk.clear();
            }
        });
    if (!chunk.empty()) {
        put(std::string_view(chunk));
    }
    t.for_each_field([&](int, std::string_view, int, int, std::string_view text) {
        if (!text.empty()) {
            put(text);
        }
    });
}

}  // namespace

std::string marshal_tlk(const table& t) {
    const std::size_t texts = text_bytes(t);
    std::string out;
    out.reserve(
        static_cast<std::size_t>(header_size + entry_size * static_cast<long long>(t.size())) +
        texts);
    put_tlk(t, [&](std::string_view bytes) { out += bytes; });
    return out;
}

void write_tlk(Case_ins::resolver& paths, Util::backup_writer* w, const table& t,
               const std::string& path, bool durable) {
    Stats::timer timer("marshal and save TLK");
    Util::out_file out = Util::open_for_writing(paths, w, path, true);
    text_bytes(t);
    put_tlk(t, [&](std::string_view bytes) { out.write(bytes); });
    out.commit(durable);
}

void save_tlk(Case_ins::resolver& paths, Util::backup_writer* w, const std::string& name,
              const table& t, const std::string& path) {
    write_tlk(paths, w, t, path, false);
    Util::log_and_print("[%s] created, %d string entries\n", name.c_str(),
                        static_cast<int>(t.size()));
}

}  // namespace Tlk
