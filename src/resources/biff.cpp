/*
 * Opens archives, indexes their entries and hands out the data of one entry, whole or in pieces.
 * load_biff picks the plain or compressed path by signature and reads just the two tables, leaving
 * the descriptor open for later extractions. Each extraction turns an index into a checked byte
 * range, which is read straight from disk for a plain archive or through read_range for a
 * compressed one. read_range fills the block table and the one-block cache inside the biff even
 * though it is const, so two threads must not extract from the same compressed archive at once.
 * The separate walk in read_compressed_biff_internal needs no biff state and serves the opening
 * step.
 */
#include "resources/biff.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/cbif.h"
#include "resources/res_io.h"

namespace Biff {

namespace {

constexpr long long header_size = 20;
constexpr long long file_entry_size = 16;
constexpr long long tileset_entry_size = 20;
constexpr long long first_block = 12;
// Plain extraction streams through pieces of this size.
constexpr std::size_t copy_piece = 1 << 16;

struct header {
    std::uint32_t n;
    std::uint32_t m;
    std::uint32_t f;
    // The 64-bit constants widen the products, so large counts do not wrap at 32 bits. With f =
    // 20, n = 2 and m = 1 the tables end at 20 + 32 + 20 = 72.
    long long tables_end() const {
        return static_cast<long long>(f) + file_entry_size * n + tileset_entry_size * m;
    }
};

header parse_header(std::string_view h) {
    Util::byte_reader r(h, 8);
    header out{};
    out.n = r.u32();
    out.m = r.u32();
    out.f = r.u32();
    return out;
}

// tables: the bytes of both tables, starting at F.
void parse_tables(biff& b, const header& h, std::string_view tables) {
    // Both callers have already read as many bytes as the counts demand, so an absurd count fails
    // there and does not reach the reservations below.
    Util::byte_reader r(tables);
    b.files.reserve(h.n);
    for (std::uint32_t i = 0; i < h.n; ++i) {
        file_entry e;
        e.locator = r.u32();
        e.offset = r.u32();
        e.size = r.u32();
        e.res_type = r.u16();
        // The reserved field has to be stepped over to keep the reader on the 16-byte stride: 4 +
        // 4 + 4 + 2 + 2.
        r.skip(2);
        b.files.push_back(e);
    }
    b.tilesets.reserve(h.m);
    for (std::uint32_t j = 0; j < h.m; ++j) {
        tileset_entry e;
        e.locator = r.u32();
        e.offset = r.u32();
        e.tile_count = r.u32();
        e.tile_size = r.u32();
        e.res_type = r.u16();
        r.skip(2);
        b.tilesets.push_back(e);
    }
}

// The bytes [off, off + len) of a plain archive, which must lie inside it.
void check_plain_range(const biff& b, long long off, long long len) {
    if (off + len > b.file_size) {
        // The message tells how much of the range exists: in a 100-byte file, 20 bytes at 90
        // report 10, and a range starting at 120 reports 0 instead of a negative count.
        long long have = std::max(0LL, std::min(len, b.file_size - off));
        Util::failwith("read %lld of %lld bytes from [%s]", have, len, b.filename.c_str());
    }
}

std::string read_plain(const biff& b, long long off, long long len) {
    // The check precedes the allocation, so a damaged size field ends in a read error and not in a
    // huge string.
    check_plain_range(b, off, len);
    std::string out(static_cast<std::size_t>(len), '\0');
    Res_io::pread_exact(b.fd, out.data(), out.size(), off, b.filename);
    return out;
}

void open_compressed(biff& b) {
    Stats::timer t("unmarshal compressed BIFF");
    // The header has to be inflated first because it alone tells where the tables end. The second
    // read starts again at 0, so positions in the result equal archive offsets and the tables
    // begin at h.f.
    std::string head = read_compressed_biff(b.fd, b.filename, 0, header_size);
    header h = parse_header(head);
    std::string all = read_compressed_biff(b.fd, b.filename, 0, h.tables_end());
    parse_tables(b, h, std::string_view(all).substr(h.f));
    b.compressed = true;
    Util::log_or_print("[%s] %lld bytes (compressed), %d files, %d tilesets\n", b.filename.c_str(),
                       b.file_size, static_cast<int>(h.n), static_cast<int>(h.m));
}

void open_plain(biff& b, std::string_view first) {
    Stats::timer t("unmarshal BIFF");
    header h = parse_header(first);
    // Only the tables are read: the data stays on disk until extracted.
    std::string tables = read_plain(b, h.f, h.tables_end() - h.f);
    parse_tables(b, h, tables);
    Util::log_or_print("[%s] %lld bytes, %d files, %d tilesets\n", b.filename.c_str(), b.file_size,
                       static_cast<int>(h.n), static_cast<int>(h.m));
}

// The range of entry i, checked.
std::pair<long long, long long> range_of(const biff& b, long long i, bool is_tileset) {
    if (is_tileset) {
        check_tile(b, i);
        const tileset_entry& e = b.tilesets[static_cast<std::size_t>(i)];
        // Two 32-bit fields can multiply past a signed 64-bit length; no
        // archive is that long, so any larger product simply fails to read.
        std::uint64_t len = static_cast<std::uint64_t>(e.tile_count) * e.tile_size;
        // The cap leaves room for the 32-bit offset to be added later without overflowing a signed
        // 64-bit sum.
        return {e.offset, static_cast<long long>(std::min<std::uint64_t>(len, 1ULL << 62))};
    }
    check_file(b, i);
    const file_entry& e = b.files[static_cast<std::size_t>(i)];
    return {e.offset, e.size};
}

// The range [start, start + len) of a block-compressed archive, as
// read_compressed_biff_internal gives it, through the archive's block table.
void read_range(const biff& b, long long start, long long len, const chunk_sink& chunk) {
    // Without this exit an empty entry placed at the very end of the data would send block_after
    // looking for a block beyond the last one.
    if (len <= 0) {
        return;
    }
    const long long end = start + len;
    // The first block that ends after start, reading block headers as needed.
    auto block_after = [&b](long long at) -> long long {
        for (;;) {
            // Blocks are scanned on demand. If the last known block ends after the position, the
            // answer is already in the table; otherwise one more header is read and the question
            // asked again. With blocks of 100 and 50 bytes, position 99 gives block 0 and position
            // 100 gives block 1.
            if (!b.blocks.empty()) {
                const biff::block& last = b.blocks.back();
                if (last.ustart + last.ul > at) {
                    // Block ends do not decrease along the table, which is what allows a binary
                    // search. Empty blocks are passed over, since their end is not after the
                    // position.
                    auto it = std::upper_bound(
                        b.blocks.begin(), b.blocks.end(), at,
                        [](long long v, const biff::block& k) { return v < k.ustart + k.ul; });
                    return it - b.blocks.begin();
                }
            }
            char hb[8];
            Res_io::pread_exact(b.fd, hb, 8, b.scan_pos, b.filename);
            std::string_view h(hb, 8);
            // Going through the unsigned type keeps a length with its top bit set positive once
            // widened to 64 bits.
            long long ul = static_cast<std::uint32_t>(Util::int_of_str_off(h, 0));
            long long cl = static_cast<std::uint32_t>(Util::int_of_str_off(h, 4));
            long long ustart = b.blocks.empty() ? 0 : b.blocks.back().ustart + b.blocks.back().ul;
            b.blocks.push_back({ustart, b.scan_pos, ul, cl});
            // Moved on after the block is stored, so a failed header read leaves table and
            // position in step and a later call can retry from the same place.
            b.scan_pos += 8 + cl;
        }
    };
    for (long long k = block_after(start);; ++k) {
        if (static_cast<std::size_t>(k) >= b.blocks.size()) {
            // The next block is not in the table yet. Asking for the position where the last one
            // ends makes block_after read on, and k may jump ahead if empty blocks lie between.
            k = block_after(b.blocks.back().ustart + b.blocks.back().ul);
        }
        const biff::block bl = b.blocks[static_cast<std::size_t>(k)];
        if (bl.ustart >= end) {
            return;
        }
        if (b.cached_block != k) {
            // Tested before the buffer is allocated, since the compressed length comes unchecked
            // from the file.
            if (bl.pos + 8 + bl.cl > b.file_size) {
                Util::failwith("read %lld of %lld bytes from [%s]",
                               std::max(0LL, b.file_size - bl.pos - 8), bl.cl, b.filename.c_str());
            }
            std::string packed(static_cast<std::size_t>(bl.cl), '\0');
            Res_io::pread_exact(b.fd, packed.data(), packed.size(), bl.pos + 8, b.filename);
            // The cache is marked empty while it is being replaced, so that a failed inflation
            // cannot leave an index paired with data of another block.
            b.cached_block = -1;
            b.cached_data =
                Cbif::uncompress_block(packed, 0, packed.size(), static_cast<std::size_t>(bl.ul));
            b.cached_block = k;
        }
        // Clips the block to the wanted range, relative to the block. For the range 150 to 250, a
        // block covering 100 to 200 gives 50 to 100, and the next one, covering 200 to 300, gives
        // 0 to 50.
        long long from = std::max(start, bl.ustart) - bl.ustart;
        long long to = std::min(end, bl.ustart + bl.ul) - bl.ustart;
        // The piece is a view into the cache, which the next block overwrites, so a sink that
        // needs the bytes later must copy them.
        chunk(std::string_view(b.cached_data)
                  .substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        // Leaving here avoids looking up a following block, which does not exist when the range
        // ends with the archive.
        if (bl.ustart + bl.ul >= end) {
            return;
        }
    }
}

std::string extract(const biff& b, long long i, bool is_tileset) {
    // Done outside the try, so a bad index logs the line of check_file or check_tile without a
    // second one from here.
    auto [off, len] = range_of(b, i, is_tileset);
    try {
        if (b.compressed) {
            std::string out;
            read_range(b, off, len, [&out](std::string_view piece) { out.append(piece); });
            return out;
        }
        return read_plain(b, off, len);
    } catch (...) {
        Util::log_and_print(is_tileset ? "ERROR: BIFF [%s]: unable to extract tileset %d\n"
                                       : "ERROR: BIFF [%s]: unable to extract file %d\n",
                            b.filename.c_str(), static_cast<int>(i));
        throw;
    }
}

}  // namespace

biff::biff(biff&& o) noexcept
    : fd(o.fd),
      files(std::move(o.files)),
      tilesets(std::move(o.tilesets)),
      filename(std::move(o.filename)),
      compressed(o.compressed),
      file_size(o.file_size),
      blocks(std::move(o.blocks)),
      scan_pos(o.scan_pos),
      cached_block(o.cached_block),
      cached_data(std::move(o.cached_data)) {
    // The descriptor now has one owner. If it stayed in the source, that object's destructor would
    // close it under the new one.
    o.fd = -1;
}

biff& biff::operator=(biff&& o) noexcept {
    if (this != &o) {
        // The archive held so far must be closed before its descriptor is overwritten, or it would
        // leak. The self-assignment test above keeps this from closing the descriptor about to be
        // kept.
        close();
        fd = o.fd;
        o.fd = -1;
        files = std::move(o.files);
        tilesets = std::move(o.tilesets);
        filename = std::move(o.filename);
        compressed = o.compressed;
        file_size = o.file_size;
        blocks = std::move(o.blocks);
        scan_pos = o.scan_pos;
        cached_block = o.cached_block;
        cached_data = std::move(o.cached_data);
    }
    return *this;
}

void biff::close() {
    if (fd >= 0) {
        ::close(fd);
        // Resetting the field makes a second call harmless, which matters because the destructor
        // calls close again after an explicit one.
        fd = -1;
    }
}

biff load_biff(const std::string& path) {
    // The record owns the descriptor from the moment it is opened, so any failure below closes it
    // during unwinding.
    biff b;
    b.filename = path;
    try {
        std::string p = Util::slashes(path);
        b.fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (b.fd < 0) {
            Util::raise_sys_error(p);
        }
        b.file_size = Res_io::fd_size(b.fd, path);
        char first[header_size];
        // A file shorter than the header is read as far as it goes, so one under 8 bytes is
        // reported as having a wrong signature and not as a failed read.
        std::size_t got = static_cast<std::size_t>(std::min<long long>(header_size, b.file_size));
        Res_io::pread_exact(b.fd, first, got, 0, path);
        if (got < 8) {
            Util::failwith("not a valid BIFF file (wrong sig)");
        }
        std::string_view sig(first, 8);
        if (sig == "BIFCV1.0") {
            open_compressed(b);
        } else if (sig == "BIFFV1  ") {
            open_plain(b, std::string_view(first, got));
        } else {
            throw Util::Failure("BIFF file signature unsupported: " + std::string(sig));
        }
    } catch (...) {
        Util::log_and_print("ERROR: BIFF [%s] cannot be loaded: %s\n", path.c_str(),
                            Util::printable_current().c_str());
        throw;
    }
    return b;
}

void check_file(const biff& b, long long i) {
    if (i < 0 || i >= static_cast<long long>(b.files.size())) {
        Util::log_and_print(
            "ERROR: BIFF [%s] has file entries 0--%d, cannot extract file at entry %d (this BIFF "
            "and your KEY file don't match)\n",
            b.filename.c_str(), static_cast<int>(b.files.size()) - 1, static_cast<int>(i));
        Util::failwith("invalid biff file entry");
    }
}

void check_tile(const biff& b, long long i) {
    if (i < 0 || i >= static_cast<long long>(b.tilesets.size())) {
        Util::log_and_print(
            "ERROR: BIFF [%s] has tileset entries 0--%d, cannot extract tileset at entry %d (this "
            "BIFF and your KEY file don't match)\n",
            b.filename.c_str(), static_cast<int>(b.tilesets.size()) - 1, static_cast<int>(i));
        Util::failwith("invalid biff tileset entry");
    }
}

std::string extract_file(const biff& b, long long i) {
    return extract(b, i, false);
}

// The index is the table element, so a KEY tileset index must be lowered by one before it comes
// here: KEY index 1 is element 0.
std::string extract_tis(const biff& b, long long i) {
    return extract(b, i, true);
}

// Unlike extract, this holds at most one piece of a plain resource in memory. The sink runs inside
// the try, so an exception it throws is logged as a failed copy as well and then passed on.
void copy_file(const biff& b, long long i, const chunk_sink& sink, bool is_tileset) {
    auto [off, len] = range_of(b, i, is_tileset);
    try {
        if (b.compressed) {
            read_range(b, off, len, sink);
            return;
        }
        // Checked first, so that a short archive sends nothing rather than a
        // truncated resource.
        check_plain_range(b, off, len);
        std::string buf(static_cast<std::size_t>(std::min<long long>(len, copy_piece)), '\0');
        long long done = 0;
        while (done < len) {
            // The last piece takes what remains: 150000 bytes go out as 65536, 65536 and 18928. An
            // empty entry skips the loop and the sink is not called.
            std::size_t n = static_cast<std::size_t>(std::min<long long>(len - done, copy_piece));
            Res_io::pread_exact(b.fd, buf.data(), n, off + done, b.filename);
            sink(std::string_view(buf.data(), n));
            done += static_cast<long long>(n);
        }
    } catch (...) {
        Util::log_and_print("ERROR: BIFF [%s]: unable to extract-copy file %d\n",
                            b.filename.c_str(), static_cast<int>(i));
        throw;
    }
}

// Walks the block headers from the first block on every call and remembers nothing, so its cost
// grows with start. A range reaching past the last block ends in the error of a header read at the
// end of the file, after the earlier pieces have been sent.
void read_compressed_biff_internal(int fd, const std::string& filename, long long start,
                                   long long len, const chunk_sink& chunk) {
    long long file_size = Res_io::fd_size(fd, filename);
    long long end = start + len;
    // p is the position in the file and u the matching position in the uncompressed data; both
    // move on together, once per block.
    long long p = first_block;
    long long u = 0;
    std::string block;
    for (;;) {
        char hb[8];
        Res_io::pread_exact(fd, hb, 8, p, filename);
        std::string_view h(hb, 8);
        long long ul = static_cast<std::uint32_t>(Util::int_of_str_off(h, 0));
        long long cl = static_cast<std::uint32_t>(Util::int_of_str_off(h, 4));
        // A block that ends at or before start is passed by its header alone, without reading or
        // inflating its data.
        if (u + ul > start) {
            if (u >= end) {
                return;
            }
            if (p + 8 + cl > file_size) {
                Util::failwith("read %lld of %lld bytes from [%s]",
                               std::max(0LL, file_size - p - 8), cl, filename.c_str());
            }
            block.resize(static_cast<std::size_t>(cl));
            Res_io::pread_exact(fd, block.data(), block.size(), p + 8, filename);
            std::string data =
                Cbif::uncompress_block(block, 0, block.size(), static_cast<std::size_t>(ul));
            long long from = std::max(start, u) - u;
            long long to = std::min(end, u + ul) - u;
            // The inflated block lives for this round of the loop, so the piece is valid during
            // the call and no longer.
            chunk(std::string_view(data).substr(static_cast<std::size_t>(from),
                                                static_cast<std::size_t>(to - from)));
        }
        u += ul;
        p += 8 + cl;
        // Checked before the next header is read, since a range ending with the archive has no
        // further header to find.
        if (u >= end) {
            return;
        }
    }
}

// Joins the pieces into one string. A range that cannot be read completely throws, so a short
// result is not returned.
std::string read_compressed_biff(int fd, const std::string& filename, long long start,
                                 long long len) {
    std::string out;
    read_compressed_biff_internal(fd, filename, start, len,
                                  [&](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace Biff
