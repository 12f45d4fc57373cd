/*
 * Finds the spelling on disk of paths whose letter case may differ from it, and keeps cached
 * folder listings in step with the files created and removed here. A resolver walks a path one
 * component at a time, reads each folder into an index on first need, and swaps in the stored
 * spelling where the given one is absent. The open, mkdir and unlink wrappers do not correct case
 * themselves: they take the path as given apart from Util::slashes and tell the resolver once the
 * system call has succeeded. Changes made by other means stay unseen in folders already listed
 * until forget() is called.
 */
#include "foundation/case_ins.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/write_path.h"

namespace Case_ins {

namespace {

// The names of one folder, found by their lower-cased form. Every spelling
// is kept once in one buffer; an open-addressing table leads from the
// lower-cased form to the first of the spellings that fold to it in sorted
// order, and each spelling to the next. Listing a folder of 100,000 files so
// makes a handful of allocations rather than two per name.
class folder_index {
public:
    bool listed = false;  // false when the folder could not be read

    // Reads every name of d.
    void fill(DIR* d);
    // The first in sorted order of the spellings that fold as name does, or
    // null; exact tells whether name itself is one of them.
    const char* find(std::string_view name, bool& exact) const;
    // Does nothing when this exact spelling is already held, so noting the same creation twice is
    // harmless.
    void add(std::string_view name);
    void remove(std::string_view name);

private:
    struct spelling {
        // An offset rather than a pointer, because text_ may move when it grows.
        std::uint32_t off;
        std::uint32_t len;
        std::int32_t next;  // the next spelling of the same form, or -1
    };
    struct slot {
        // Kept in full so that growing the table needs no rehash of the text, and so that most
        // probes of a different form are rejected without comparing names.
        std::uint32_t hash;
        std::int32_t first;  // -1: free
    };
    static std::uint32_t hash(std::string_view name);
    // The view points into text_ and is good until the next append.
    std::string_view text(std::int32_t i) const {
        const spelling& s = names_[static_cast<std::size_t>(i)];
        return {text_.data() + s.off, s.len};
    }
    // Stores the spelling but links it nowhere; find cannot see it until place has run.
    std::int32_t append(std::string_view name);
    // The slot of name's form, or the free slot where it would go.
    std::size_t slot_of(std::string_view name, std::uint32_t h) const;
    // Puts spelling i in its form's list, in sorted order.
    void place(std::int32_t i);
    // The count must be a power of two, since positions are taken with a mask, and must exceed the
    // forms held.
    void grow_to(std::size_t slots);

    std::string text_;
    std::vector<spelling> names_;
    std::vector<slot> slots_;
    std::size_t used_ = 0;  // slots holding a form
};

// Util::lower_char as a table: every name of a folder is hashed through it.
const unsigned char* lower_table() {
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            t[static_cast<std::size_t>(c)] =
                static_cast<unsigned char>(Util::lower_char(static_cast<char>(c)));
        }
        return t;
    }();
    return table.data();
}

bool same_form(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const unsigned char* low = lower_table();
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal bytes skip the table, so names that already agree cost no lookups.
        if (a[i] != b[i] &&
            low[static_cast<unsigned char>(a[i])] != low[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

std::uint32_t folder_index::hash(std::string_view name) {
    const unsigned char* low = lower_table();
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // Hashes the folded bytes, so two names that same_form accepts get the same hash; slot_of
    // relies on this.
    for (char c : name) {
        h = (h ^ low[static_cast<unsigned char>(c)]) * 0x100000001b3ULL;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::uint32_t>(h >> 32);
}

std::int32_t folder_index::append(std::string_view name) {
    // Offsets are 32 bits wide and indexes are signed with -1 as the end mark, so both limits are
    // checked before anything is stored.
    if (text_.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
        names_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        Util::failwith("cannot index a folder of %zu names", names_.size());
    }
    names_.push_back(
        {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size()), -1});
    text_.append(name);
    return static_cast<std::int32_t>(names_.size() - 1);
}

// Linear probing, ending at the matching form or at the first free slot. It needs a table that is
// not empty, or the mask would be meaningless, and at least one free slot, or a search for an
// absent form would not end; place keeps half the slots free.
std::size_t folder_index::slot_of(std::string_view name, std::uint32_t h) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t j = h & mask;
    while (slots_[j].first >= 0 &&
           (slots_[j].hash != h || !same_form(text(slots_[j].first), name))) {
        j = (j + 1) & mask;
    }
    return j;
}

void folder_index::grow_to(std::size_t n) {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(n, slot{0, -1});
    // The forms in the table are distinct, so each goes to the first free slot from its home with
    // no comparison of names. The list of spellings moves along, as the slot holds its head by
    // index.
    for (const slot& s : old) {
        if (s.first >= 0) {
            std::size_t j = s.hash & (n - 1);
            while (slots_[j].first >= 0) {
                j = (j + 1) & (n - 1);
            }
            slots_[j] = s;
        }
    }
}

void folder_index::place(std::int32_t i) {
    // Keeps the table at most half full: with 16 slots the eighth form still fits (2 * 8 = 16),
    // while the next call grows it to 32. This must come before the slot is looked up, because
    // growing would leave the reference s dangling.
    if (2 * (used_ + 1) > slots_.size()) {
        grow_to(std::max<std::size_t>(16, 2 * slots_.size()));
    }
    std::string_view name = text(i);
    std::uint32_t h = hash(name);
    slot& s = slots_[slot_of(name, h)];
    if (s.first < 0) {
        s = {h, i};
        ++used_;
        return;
    }
    // link points at whichever field leads to the next spelling, the slot's head or a next field,
    // so inserting at the front needs no special case. The order is by byte: "README" placed after
    // "ReadMe" goes ahead of it and becomes the head.
    std::int32_t* link = &s.first;
    while (*link >= 0 && text(*link) < name) {
        link = &names_[static_cast<std::size_t>(*link)].next;
    }
    names_[static_cast<std::size_t>(i)].next = *link;
    *link = i;
}

void folder_index::fill(DIR* d) {
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            append(name);
        }
    }
    // Sized once for the worst case, in which no two names share a form, so place does not grow
    // the table in the loop below. For 100 names n goes from 16 up to 256, the first power of two
    // not below 200.
    std::size_t n = 16;
    while (n < 2 * names_.size()) {
        n *= 2;
    }
    grow_to(n);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        place(static_cast<std::int32_t>(i));
    }
}

const char* folder_index::find(std::string_view name, bool& exact) const {
    exact = false;
    // An index that was never filled has no slots, and slot_of cannot work on an empty table.
    if (slots_.empty()) {
        return nullptr;
    }
    const slot& s = slots_[slot_of(name, hash(name))];
    if (s.first < 0) {
        return nullptr;
    }
    for (std::int32_t i = s.first; i >= 0; i = names_[static_cast<std::size_t>(i)].next) {
        if (text(i) == name) {
            exact = true;
            break;
        }
    }
    // This is the first spelling even when exact is true. It is not terminated by a NUL; its
    // length is that of name, and the next append may invalidate it.
    return text_.data() + names_[static_cast<std::size_t>(s.first)].off;
}

void folder_index::add(std::string_view name) {
    bool exact = false;
    if (find(name, exact) != nullptr && exact) {
        return;
    }
    place(append(name));
}

void folder_index::remove(std::string_view name) {
    if (slots_.empty()) {
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t j = slot_of(name, hash(name));
    if (slots_[j].first < 0) {
        return;
    }
    // As in place, following the link rather than the entry lets the head and later spellings be
    // unlinked in the same way.
    std::int32_t* link = &slots_[j].first;
    while (*link >= 0 && text(*link) != name) {
        link = &names_[static_cast<std::size_t>(*link)].next;
    }
    if (*link < 0) {
        return;
    }
    // The spelling's bytes stay in the buffer, unused.
    *link = names_[static_cast<std::size_t>(*link)].next;
    // Other spellings of the form remain, and the slot now leads to the next of them.
    if (slots_[j].first >= 0) {
        return;
    }
    // The form is gone: the slots after it that could have been placed at j
    // move back, so no search stops early at the gap.
    --used_;
    for (std::size_t k = (j + 1) & mask; slots_[k].first >= 0; k = (k + 1) & mask) {
        std::size_t home = slots_[k].hash & mask;
        // Compares how far slot k lies from its home with how far it lies from the gap, both
        // modulo the table size. With 16 slots, a gap at 3 and k at 5, a form with home 2 moves (3
        // >= 2), while one with home 5 stays (0 < 2), since a search for it starts after the gap.
        // The mask keeps this right across the wrap from 15 to 0.
        if (((k - home) & mask) >= ((k - j) & mask)) {
            slots_[j] = slots_[k];
            j = k;
        }
    }
    slots_[j] = slot{0, -1};
}

}  // namespace

// Folders are keyed by their absolute path, made lexically ("." and ".." and
// repeated slashes removed), without a trailing slash; the root is "".
struct resolver::indexes {
    std::unordered_map<std::string, folder_index> folders;
    // Empty also after a failed getcwd; cwd_known_ tells that from not having asked yet.
    std::optional<std::string> cwd_key_;
    bool cwd_known_ = false;
    std::unordered_map<std::string, std::string> inlined = decltype(inlined)(15);
    // Folders swept of stale temporaries; folders whose file system makes no
    // files without a name.
    std::unordered_set<std::string> swept;
    // A folder absent from this set is taken to be able to make such files.
    std::unordered_set<std::string> no_nameless;

    const std::string* cwd_key();
    bool key_of(const std::string& p, std::string& key);
    folder_index& index_of(const std::string& key);
};

const std::string* resolver::indexes::cwd_key() {
    // Set before the call, so a failure is remembered too and not retried until forget().
    if (!cwd_known_) {
        cwd_known_ = true;
        std::vector<char> buf(PATH_MAX + 1);
        // Linux may give a path that does not start with a slash when the current folder lies
        // outside the process's root; such a path cannot serve as a key.
        if (::getcwd(buf.data(), buf.size()) != nullptr && buf[0] == '/') {
            std::string k = buf.data();
            if (k == "/") {
                k.clear();
            }
            cwd_key_ = std::move(k);
        }
    }
    return cwd_key_ ? &*cwd_key_ : nullptr;
}

// The key of a path already in slash form; false when the current folder is
// unknown and the path is relative.
bool resolver::indexes::key_of(const std::string& p, std::string& key) {
    if (!p.empty() && p[0] == '/') {
        key.clear();
    } else {
        const std::string* cwd = cwd_key();
        if (cwd == nullptr) {
            return false;
        }
        key = *cwd;
    }
    // With the current folder "/home/u", "../a//./B" takes the key through "/home" and "/home/a"
    // to "/home/a/B". Letter case is left as given.
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) {
            j = p.size();
        }
        std::string_view c(p.data() + i, j - i);
        if (c == "..") {
            // At the root the key is empty and has no slash, so ".." stays at the root.
            std::size_t s = key.rfind('/');
            key.resize(s == std::string::npos ? 0 : s);
        } else if (!c.empty() && c != ".") {
            key += '/';
            key += c;
        }
        i = j + 1;
    }
    return true;
}

folder_index& resolver::indexes::index_of(const std::string& key) {
    auto it = folders.find(key);
    if (it != folders.end()) {
        return it->second;
    }
    // The entry is made before the folder is opened, so a failure is cached as well: listed stays
    // false until the entry is dropped by note_created, note_removed or forget.
    folder_index& idx = folders[key];
    DIR* d = ::opendir(key.empty() ? "/" : key.c_str());
    if (d == nullptr) {
        return idx;
    }
    idx.listed = true;
    idx.fill(d);
    ::closedir(d);
    return idx;
}

resolver::resolver() : d_(std::make_unique<indexes>()) {}
resolver::~resolver() = default;
resolver::resolver(resolver&&) noexcept = default;
resolver& resolver::operator=(resolver&&) noexcept = default;

std::string backslash_to_slash(std::string text) {
    return Util::slashes(std::move(text));
}

// Walks out while key holds the folder reached so far in its stored spelling. If the disk holds
// "/Src/Makefile", then "/src/MAKEFILE" becomes that; if it holds just "/Src", the result is
// "/Src/MAKEFILE". The path keeps its form: a relative one stays relative, and dots and repeated
// slashes remain in it.
std::string resolver::resolve(const std::string& path) {
    std::string out = Util::slashes(path);
    std::string key;
    if (!out.empty() && out[0] == '/') {
        key.clear();
    } else {
        const std::string* cwd = d_->cwd_key();
        if (cwd == nullptr) {
            return out;
        }
        key = *cwd;
    }
    std::size_t i = 0;
    while (i < out.size()) {
        std::size_t j = out.find('/', i);
        if (j == std::string::npos) {
            j = out.size();
        }
        std::string_view c(out.data() + i, j - i);
        if (c == "..") {
            std::size_t s = key.rfind('/');
            key.resize(s == std::string::npos ? 0 : s);
        } else if (!c.empty() && c != ".") {
            const folder_index& idx = d_->index_of(key);
            // An unreadable folder, or a name not found in one, ends the walk; the rest of the
            // path stays as written, which lets callers name files yet to be created.
            if (!idx.listed) {
                break;
            }
            bool exact = false;
            const char* first = idx.find(c, exact);
            if (first == nullptr) {
                break;
            }
            // A spelling that exists as given wins over the others; otherwise the first in sorted
            // order is taken, so the choice does not depend on the order of the listing.
            if (!exact) {
                // Case folding keeps the length, so the spelling goes in place.
                out.replace(i, j - i, first, j - i);
            }
            key += '/';
            // Taken from out after the replacement, so the next folder is opened and cached under
            // its real name.
            key.append(out, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

// The root comes back as an empty string. When this returns false, out is left untouched.
bool resolver::absolute_form(const std::string& path, std::string& out) {
    return d_->key_of(Util::slashes(path), out);
}

// Answers from listings already cached and reads no folder. True means the parent was listed and
// holds no spelling of the name; false may merely mean that nothing is known. The path must be in
// slash form with its folders in their stored spelling, since the parent is looked up by exact
// key.
bool resolver::known_missing(const std::string& resolved) {
    std::string key;
    if (!d_->key_of(resolved, key) || key.empty()) {
        return false;
    }
    // A key that is not empty starts with a slash, so one is found. For "/a" it is at 0, and the
    // parent is the empty key of the root.
    const std::size_t s = key.rfind('/');
    auto it = d_->folders.find(key.substr(0, s));
    if (it == d_->folders.end() || !it->second.listed) {
        return false;
    }
    bool exact = false;
    return it->second.find(std::string_view(key).substr(s + 1), exact) == nullptr;
}

void resolver::note_created(const std::string& path) {
    std::string key;
    if (!d_->key_of(Util::slashes(path), key) || key.empty()) {
        return;
    }
    // Whatever was cached for the path as a folder, a failed listing included, may no longer hold;
    // it is read again when next needed.
    d_->folders.erase(key);
    std::size_t s = key.rfind('/');
    auto it = d_->folders.find(key.substr(0, s));
    // A parent not yet listed needs no note, as reading it later will show the new name.
    if (it == d_->folders.end() || !it->second.listed) {
        return;
    }
    it->second.add(std::string_view(key).substr(s + 1));
}

void resolver::note_removed(const std::string& path) {
    std::string key;
    if (!d_->key_of(Util::slashes(path), key) || key.empty()) {
        return;
    }
    d_->folders.erase(key);
    std::size_t s = key.rfind('/');
    auto it = d_->folders.find(key.substr(0, s));
    // An unlisted parent needs no test here, because remove returns at once on an empty table.
    if (it == d_->folders.end()) {
        return;
    }
    it->second.remove(std::string_view(key).substr(s + 1));
}

// Needed after a change of current folder or after changes made elsewhere. The inlined, swept and
// no_nameless records are kept.
void resolver::forget() {
    d_->folders.clear();
    d_->cwd_key_.reset();
    d_->cwd_known_ = false;
}

std::unordered_map<std::string, std::string>& resolver::inlined_files() {
    return d_->inlined;
}

bool resolver::first_sweep(const std::string& folder) {
    // The insertion is both test and record: just the first call for a folder gives true. Folders
    // are compared as strings, so two spellings of one folder count separately.
    return d_->swept.insert(folder).second;
}

bool resolver::makes_nameless(const std::string& folder) const {
    return d_->no_nameless.count(folder) == 0;
}

void resolver::note_no_nameless(const std::string& folder) {
    d_->no_nameless.insert(folder);
}

namespace {

file_ptr open_stream(resolver* paths, const std::string& path, const char* mode) {
    std::string p = Util::slashes(path);
    std::FILE* f = std::fopen(p.c_str(), mode);
    if (f == nullptr) {
        Util::raise_sys_error(p);
    }
    // Readers pass null, since opening for reading adds no name to a folder. For a file that
    // already existed the note leaves the parent's listing as it was.
    if (paths != nullptr) {
        paths->note_created(p);
    }
    return file_ptr(f);
}

file_ptr open_stream_gen(resolver& paths, int flags, mode_t perm, const std::string& path,
                         bool out) {
    // Creation is noted in there, so it is not repeated here.
    int fd = unix_openfile(paths, path, flags, perm);
    // The mode has to suit the access the descriptor was opened with. For output, O_WRONLY |
    // O_APPEND gives "a" and O_RDWR gives "r+". Here "w" does not empty the file, as fdopen does
    // not truncate; that is up to O_TRUNC in flags.
    const char* mode = "r";
    if (out) {
        mode = (flags & O_APPEND) != 0 ? ((flags & O_RDWR) != 0 ? "a+" : "a")
                                       : ((flags & O_RDWR) != 0 ? "r+" : "w");
    } else if ((flags & O_RDWR) != 0) {
        mode = "r+";
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        // close may overwrite errno, which the error report needs, and without the close the
        // descriptor would leak.
        int e = errno;
        ::close(fd);
        errno = e;
        Util::raise_sys_error(Util::slashes(path));
    }
    return file_ptr(f);
}

}  // namespace

file_ptr perv_open_out(resolver& paths, const std::string& path) {
    return open_stream(&paths, path, "w");
}
file_ptr perv_open_out_bin(resolver& paths, const std::string& path) {
    return open_stream(&paths, path, "wb");
}
file_ptr perv_open_out_gen(resolver& paths, int flags, mode_t perm, const std::string& path) {
    return open_stream_gen(paths, flags, perm, path, true);
}
file_ptr perv_open_in(const std::string& path) {
    return open_stream(nullptr, path, "r");
}
file_ptr perv_open_in_bin(const std::string& path) {
    return open_stream(nullptr, path, "rb");
}
file_ptr perv_open_in_gen(resolver& paths, int flags, mode_t perm, const std::string& path) {
    return open_stream_gen(paths, flags, perm, path, false);
}

int unix_openfile(resolver& paths, const std::string& path, int flags, mode_t perm) {
    std::string p = Util::slashes(path);
    // O_CLOEXEC keeps the descriptor from being passed on to programs started by exec.
    int fd = ::open(p.c_str(), flags | O_CLOEXEC, perm);
    if (fd < 0) {
        Util::raise_sys_error(p);
    }
    // O_CREAT also succeeds on an existing file; noting it again does no harm.
    if ((flags & O_CREAT) != 0) {
        paths.note_created(p);
    }
    return fd;
}

struct stat unix_stat(const std::string& path) {
    std::string p = Util::slashes(path);
    struct stat sb;
    // Follows symbolic links, so a link whose target is gone is reported as an error.
    if (::stat(p.c_str(), &sb) != 0) {
        Util::raise_sys_error(p);
    }
    return sb;
}

void unix_chmod(const std::string& path, mode_t mode) {
    std::string p = Util::slashes(path);
    if (::chmod(p.c_str(), mode) != 0) {
        Util::raise_sys_error(p);
    }
}

void unix_unlink(resolver& paths, const std::string& path) {
    // c_str() is read up to the first NUL, so a path containing one would make unlink remove a
    // different, shorter path.
    Util::refuse_nul_path(path);
    std::string p = Util::slashes(path);
    if (::unlink(p.c_str()) != 0) {
        Util::raise_sys_error(p);
    }
    // Reached after the unlink has succeeded, so a failed removal leaves the name in the index.
    paths.note_removed(p);
}

void unix_mkdir(resolver& paths, const std::string& path, mode_t mode) {
    std::string p = Util::slashes(path);
    // The process's umask is taken off mode, and a folder that already exists is an error.
    if (::mkdir(p.c_str(), mode) != 0) {
        Util::raise_sys_error(p);
    }
    paths.note_created(p);
}

// Reads the disk directly and neither uses nor fills the resolver's listings.
dir_ptr unix_opendir(const std::string& path) {
    std::string p = Util::slashes(path);
    DIR* d = ::opendir(p.c_str());
    if (d == nullptr) {
        Util::raise_sys_error(p);
    }
    return dir_ptr(d);
}

}  // namespace Case_ins
