// Writing a new plain archive from loose files, and the KEY that indexes it.

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/biff.h"
#include "resources/res_io.h"

namespace Biff {

namespace {

// The writer takes a tile count as data bytes divided by this size: a tileset of 1536024 bytes
// with a header has 1536000 bytes of data, which is 300 tiles.
constexpr long long tile_size = 5120;
constexpr long long tis_header_size = 24;
// Bounds the memory a copy needs whatever the file size: 200000 bytes go over as three pieces of
// 65536 and a last one of 3392.
constexpr std::size_t copy_piece = 1 << 16;

struct loose_file {
    long long size;
    std::string path;
    std::string name;  // upper case
    std::string ext;   // upper case
    int res_type;
    // For tilesets: whether the file starts with a TIS header, left out of the archive.
    bool has_tis_header = false;
};

// Closes the descriptor when its scope ends, also when a read or write in between throws. Copying
// is deleted because two guards on one descriptor would close it twice, and the second close could
// hit an unrelated file opened meanwhile.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() { ::close(fd_); }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;

private:
    int fd_;
};

// Paths are resolved without regard to letter case, as the size check before
// the archive is laid out does: a name listed upper-cased opens the file the
// folder holds.
int open_input(Case_ins::resolver& paths, const std::string& path) {
    std::string p = paths.resolve(Util::slashes(path));
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Util::raise_sys_error(p);
    }
    return fd;
}

bool starts_with_tis_header(Case_ins::resolver& paths, const std::string& path, long long size) {
    // A file shorter than the signature cannot carry it, so it is answered without opening the
    // file or asking for 8 bytes it does not have.
    if (size < 8) {
        return false;
    }
    int fd = open_input(paths, path);
    fd_guard guard(fd);
    char sig[8];
    Res_io::pread_exact(fd, sig, 8, 0, path);
    return std::string_view(sig, 8) == "TIS V1  ";
}

// Copies n bytes from the file at skip onwards into the archive.
void copy_over(Case_ins::resolver& paths, const std::string& path, long long skip, long long n,
               Util::out_file& out) {
    int fd = open_input(paths, path);
    fd_guard guard(fd);
    std::string buf(copy_piece, '\0');
    long long done = 0;
    while (done < n) {
        std::size_t len = static_cast<std::size_t>(std::min<long long>(n - done, copy_piece));
        // Reads by absolute position, so skip stays in force for each piece and the descriptor's
        // own file position plays no part.
        Res_io::pread_exact(fd, buf.data(), len, skip + done, path);
        out.write(std::string_view(buf.data(), len));
        done += static_cast<long long>(len);
    }
}

}  // namespace

// Sorts the inputs into plain files and tilesets, builds the whole table in memory, writes table
// and data in that same order, then returns a new KEY. The caller's k is not modified. The
// positions in entries and tiles tie the parts together: they number the archive's table, order
// its data and become the locators in the KEY, so neither list may be reordered along the way.
Key::key save_biff(Case_ins::resolver& paths, Util::backup_writer* w, const Key::key& k,
                   const std::string& bif_path, const std::vector<std::string>& files) {
    // Everything that could make the archive or the KEY unusable is checked
    // before the archive is written.
    std::string key_path = bif_path;
    // Only the KEY's copy of the path gets the KEY's separator; bif_path keeps its own form for
    // opening the file and for messages.
    for (char& c : key_path) {
        if (c == ':' || c == '/' || c == '\\') {
            c = Key::biff_path_separator;
        }
    }
    Key::check_biff_path(key_path, "new BIFF");

    std::vector<loose_file> entries;
    std::vector<loose_file> tiles;
    long long total = 0;
    for (const std::string& path : files) {
        long long size = Util::file_size(paths, path);
        // Empty files get no entry in either the archive or the KEY, and this is decided before
        // their type is looked up.
        if (size <= 0) {
            continue;
        }
        // The resource name comes from the last path component: "some/dir/foo.itm" is split from
        // "foo.itm" and stored upper-cased as FOO and ITM.
        std::string p = Util::slashes(path);
        std::size_t slash = p.rfind('/');
        auto [name, ext] = Util::split(slash == std::string::npos ? p : p.substr(slash + 1));
        int type;
        try {
            // An extension without a resource type costs only that file, which is logged and
            // skipped. The name check further down lies outside this try, so an exception from it
            // ends the whole call.
            type = Key::key_of_ext(ext);
        } catch (const Util::Not_found&) {
            Util::log_only("WARNING: Not including [%s]: unknown resource type\n", path.c_str());
            continue;
        }
        loose_file f{size, path, Util::uppercase(name), Util::uppercase(ext), type};
        Key::check_resource_name(f.name, "[" + path + "]");
        // Counts whole input files, TIS headers included, so the total in the message can differ
        // from the data bytes stored.
        total += size;
        (type == 1003 ? tiles : entries).push_back(std::move(f));
    }
    if (static_cast<long long>(entries.size()) > Key::max_file_entries ||
        static_cast<long long>(tiles.size()) > Key::max_tileset_entries) {
        Util::failwith(
            "[%s] would hold %zu files and %zu tilesets: a KEY indexes at most %d files and %d "
            "tilesets per BIFF",
            bif_path.c_str(), entries.size(), tiles.size(), Key::max_file_entries,
            Key::max_tileset_entries);
    }
    // The test is >= because one more BIFF is about to be added, and its index will be the present
    // count.
    if (k.biffs.size() >= static_cast<std::size_t>(Key::max_biff_entries)) {
        Util::failwith("cannot add [%s]: the KEY already holds %zu BIFFs, the most it can index",
                       bif_path.c_str(), k.biffs.size());
    }
    Util::log_and_print("[%s] will contain %d resources totalling %lld bytes\n", bif_path.c_str(),
                        static_cast<int>(entries.size() + tiles.size()), total);

    long long n = static_cast<long long>(entries.size());
    long long m = static_cast<long long>(tiles.size());
    // The header takes 20 bytes, a file entry 16 and a tileset entry 20. With two files and one
    // tileset the data starts at 20 + 32 + 20 = 72; if the first file has 100 bytes, the second
    // starts at 172.
    long long data_start = 20 + 16 * n + 20 * m;
    std::string head = "BIFFV1  ";
    head += Util::str_of_int(n);
    head += Util::str_of_int(m);
    head += Util::str_of_int(20);
    long long offset = data_start;
    for (long long i = 0; i < n; ++i) {
        const loose_file& f = entries[static_cast<std::size_t>(i)];
        head += Util::str_of_int(i);
        head += Util::str_of_int(offset);
        head += Util::str_of_int(f.size);
        head += Util::str_of_short(f.res_type);
        head += Util::str_of_short(0);
        offset += f.size;
    }
    for (long long j = 0; j < m; ++j) {
        loose_file& f = tiles[static_cast<std::size_t>(j)];
        // The answer is kept in the entry because it is needed again when the data is copied: the
        // size recorded here and the bytes skipped there must agree, or later offsets would be off
        // by 24.
        f.has_tis_header = starts_with_tis_header(paths, f.path, f.size);
        if (f.has_tis_header && f.size < tis_header_size) {
            Util::failwith("[%s] is not a valid TIS file (truncated header)", f.path.c_str());
        }
        long long data_size = f.has_tis_header ? f.size - tis_header_size : f.size;
        // Tilesets are numbered from 1 in the bits above the low 14, so the first gets 16384 and
        // the second 32768. The KEY entries below use the same j + 1.
        head += Util::str_of_int((j + 1) << 14);
        head += Util::str_of_int(offset);
        head += Util::str_of_int(data_size / tile_size);
        head += Util::str_of_int(tile_size);
        head += Util::str_of_short(1003);
        head += Util::str_of_short(0);
        offset += data_size;
    }
    // The sum is kept in 64 bits, so it cannot wrap before this test. Offsets already put into
    // head may have been cut to 32 bits, but head is dropped when this fails, before the output is
    // opened.
    if (offset > 0xFFFFFFFFLL) {
        Util::failwith("[%s] would be %lld bytes: a BIFF holds at most 4294967295",
                       bif_path.c_str(), offset);
    }

    // The archive appears only once complete: a failed copy leaves the old one.
    Util::out_file out = Util::open_for_writing(paths, w, bif_path, true);
    out.write(head);
    for (const loose_file& f : entries) {
        Util::log_only("[%s] incorporating [%s]\n", bif_path.c_str(), f.path.c_str());
        copy_over(paths, f.path, 0, f.size, out);
    }
    for (const loose_file& f : tiles) {
        Util::log_only("[%s] incorporating [%s]\n", bif_path.c_str(), f.path.c_str());
        long long skip = f.has_tis_header ? tis_header_size : 0;
        copy_over(paths, f.path, skip, f.size - skip, out);
    }
    // After the last entry, offset is the table plus all data, which is the length of the finished
    // archive.
    long long archive_size = offset;
    out.commit();

    Key::key result;
    result.biffs = k.biffs;
    int bif_index = static_cast<int>(k.biffs.size());
    result.biffs.push_back({archive_size, key_path, 1});

    // Old entries, then the new files; newest first, each (name, type) once.
    std::vector<Key::resource_entry> all = k.resources;
    // The file index i is the one given to the same entry in the archive's table, with 0 as its
    // tileset index.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        all.push_back({entries[i].name, entries[i].res_type, static_cast<int>(i), 0, bif_index});
    }
    std::set<std::pair<std::string, int>> seen;
    result.resources.reserve(all.size() + tiles.size());
    // Walking backwards meets the new files before the old entries, so a new file replaces an old
    // resource of the same name and type. Among the new files, the one later in the list wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!seen.insert({it->name.str(), it->res_type}).second) {
            Util::log_only("KEY: Duplicate: %s.%x\n", it->name.str().c_str(),
                           static_cast<unsigned>(it->res_type));
            continue;
        }
        result.resources.push_back(std::move(*it));
    }
    // For tilesets the roles swap: the file index is 0 and the tileset index counts from 1.
    for (std::size_t j = 0; j < tiles.size(); ++j) {
        result.resources.push_back({tiles[j].name, 1003, 0, static_cast<int>(j) + 1, bif_index});
    }
    // Comes last because the BIFF and resource lists have to be complete before they are indexed.
    Key::build_lookup(result);
    return result;
}

}  // namespace Biff
