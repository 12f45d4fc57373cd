#pragma once
// BIFF archives, which hold the game's archived resources: opening and
// indexing a plain ("BIFFV1  ") or block-compressed ("BIFCV1.0") archive,
// extracting one entry, and writing a new plain archive from loose files.
// CBF archives are converted to plain ones first (resources/cbif.h).
//
// Concretely, a plain archive is, little-endian:
//    0  8  signature "BIFFV1  "
//    8  4  number of file entries n
//   12  4  number of tileset entries m
//   16  4  offset F of the file entries
// file entries (16 bytes, n at F): u32 locator, u32 data offset, u32 data size,
// u16 type, u16 reserved;
// tileset entries (20 bytes, m at F + 16n): u32 locator, u32 data offset,
// u32 number of tiles, u32 size of one tile, u16 type, u16 reserved.
// A tileset's data is its tiles without the TIS header.
// A block-compressed archive is the signature, 4 skipped bytes, then from
// offset 12 blocks of u32 uncompressed length, u32 compressed length and that
// many bytes of zlib data; the blocks inflated and joined form a plain archive.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/key.h"

namespace Biff {

struct file_entry {
    std::uint32_t locator = 0;
    std::uint32_t offset = 0;  // into the uncompressed archive
    std::uint32_t size = 0;
    int res_type = 0;
};

struct tileset_entry {
    std::uint32_t locator = 0;
    std::uint32_t offset = 0;
    std::uint32_t tile_count = 0;
    std::uint32_t tile_size = 0;
    int res_type = 0;
};

// An opened archive. It owns its descriptor, kept open for later extractions
// and closed with the record (or by close()).
struct biff {
    int fd = -1;
    std::vector<file_entry> files;        // a KEY file index is an index here
    std::vector<tileset_entry> tilesets;  // a KEY tileset index i is element i - 1
    std::string filename;                 // the path it was opened under
    bool compressed = false;
    long long file_size = 0;  // on disk, when opened

    // Block-compressed archives: the blocks found so far, so that a resource
    // is reached without walking the blocks before it again, and the block
    // inflated last, which the next resource usually shares.
    struct block {
        long long ustart;  // offset in the uncompressed archive
        long long pos;     // of its 8-byte header in the file
        long long ul;
        long long cl;
    };
    // A cache: reading a resource fills it, so it changes under const.
    mutable std::vector<block> blocks;
    mutable long long scan_pos = 12;  // the next block header to read
    mutable long long cached_block = -1;
    mutable std::string cached_data;

    biff() = default;
    ~biff() { close(); }
    biff(biff&& o) noexcept;
    biff& operator=(biff&& o) noexcept;
    biff(const biff&) = delete;
    biff& operator=(const biff&) = delete;
    void close();
};

// Receives successive pieces of a resource's data.
using chunk_sink = std::function<void(std::string_view)>;

biff load_biff(const std::string& path);

std::string extract_file(const biff& b, long long i);
// The tile data of tileset entry i (element i of the table).
std::string extract_tis(const biff& b, long long i);
// Streams file entry i (or tileset entry i) to sink in pieces.
void copy_file(const biff& b, long long i, const chunk_sink& sink, bool is_tileset);

// The ERROR line and Failure("invalid biff file entry") / "invalid biff
// tileset entry" for an index outside the table.
void check_file(const biff& b, long long i);
void check_tile(const biff& b, long long i);

// Calls chunk with the pieces of the uncompressed range [start, start + len)
// of a block-compressed archive, in order.
void read_compressed_biff_internal(int fd, const std::string& filename, long long start,
                                   long long len, const chunk_sink& chunk);
std::string read_compressed_biff(int fd, const std::string& filename, long long start,
                                 long long len);

// Writes a new plain archive at bif_path (with w in force) holding the given
// loose files, found with paths, and returns the KEY extended with it. Refuses,
// before writing anything, an archive the KEY could not index.
Key::key save_biff(Case_ins::resolver& paths, Util::backup_writer* w, const Key::key& k,
                   const std::string& bif_path, const std::vector<std::string>& files);

}  // namespace Biff
