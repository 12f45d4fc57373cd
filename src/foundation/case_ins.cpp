#include "foundation/case_ins.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/write_path.h"

namespace Case_ins {

namespace {

// The names of one folder, by lower-cased name; each list is sorted, so its
// first element is the spelling chosen when the exact one is missing.
struct folder_index {
    bool listed = false;  // false when the folder could not be read
    std::unordered_map<std::string, std::vector<std::string>> by_lower;
};

// Folders are keyed by their absolute path, made lexically ("." and ".." and
// repeated slashes removed), without a trailing slash; the root is "".
std::unordered_map<std::string, folder_index> indexes;
std::optional<std::string> cwd_key_;
bool cwd_known_ = false;

void lower_into(std::string_view name, std::string& out) {
    out.assign(name);
    for (char& c : out) {
        c = Util::lower_char(c);
    }
}

const std::string* cwd_key() {
    if (!cwd_known_) {
        cwd_known_ = true;
        std::vector<char> buf(PATH_MAX + 1);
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
bool key_of(const std::string& p, std::string& key) {
    if (!p.empty() && p[0] == '/') {
        key.clear();
    } else {
        const std::string* cwd = cwd_key();
        if (cwd == nullptr) {
            return false;
        }
        key = *cwd;
    }
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) {
            j = p.size();
        }
        std::string_view c(p.data() + i, j - i);
        if (c == "..") {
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

folder_index& index_of(const std::string& key) {
    auto it = indexes.find(key);
    if (it != indexes.end()) {
        return it->second;
    }
    folder_index& idx = indexes[key];
    DIR* d = ::opendir(key.empty() ? "/" : key.c_str());
    if (d == nullptr) {
        return idx;
    }
    idx.listed = true;
    std::string lower;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        lower_into(name, lower);
        idx.by_lower[lower].emplace_back(name);
    }
    ::closedir(d);
    for (auto& [k, names] : idx.by_lower) {
        std::sort(names.begin(), names.end());
    }
    return idx;
}

}  // namespace

std::string backslash_to_slash(std::string text) {
    return Util::slashes(std::move(text));
}

std::string resolve(const std::string& path) {
    std::string out = Util::slashes(path);
    std::string key;
    if (!out.empty() && out[0] == '/') {
        key.clear();
    } else {
        const std::string* cwd = cwd_key();
        if (cwd == nullptr) {
            return out;
        }
        key = *cwd;
    }
    std::string lower;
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
            const folder_index& idx = index_of(key);
            if (!idx.listed) {
                break;
            }
            lower_into(c, lower);
            auto it = idx.by_lower.find(lower);
            if (it == idx.by_lower.end()) {
                break;
            }
            const std::vector<std::string>& names = it->second;
            if (std::find(names.begin(), names.end(), c) == names.end()) {
                // Case folding keeps the length, so the spelling goes in place.
                out.replace(i, j - i, names.front());
            }
            key += '/';
            key.append(out, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

bool absolute_form(const std::string& path, std::string& out) {
    return key_of(Util::slashes(path), out);
}

bool known_missing(const std::string& resolved) {
    std::string key;
    if (!key_of(resolved, key) || key.empty()) {
        return false;
    }
    const std::size_t s = key.rfind('/');
    auto it = indexes.find(key.substr(0, s));
    if (it == indexes.end() || !it->second.listed) {
        return false;
    }
    std::string lower;
    lower_into(std::string_view(key).substr(s + 1), lower);
    return it->second.by_lower.find(lower) == it->second.by_lower.end();
}

void note_created(const std::string& path) {
    std::string key;
    if (!key_of(Util::slashes(path), key) || key.empty()) {
        return;
    }
    indexes.erase(key);
    std::size_t s = key.rfind('/');
    auto it = indexes.find(key.substr(0, s));
    if (it == indexes.end() || !it->second.listed) {
        return;
    }
    std::string name = key.substr(s + 1);
    std::string lower;
    lower_into(name, lower);
    std::vector<std::string>& names = it->second.by_lower[lower];
    auto pos = std::lower_bound(names.begin(), names.end(), name);
    if (pos == names.end() || *pos != name) {
        names.insert(pos, std::move(name));
    }
}

void note_removed(const std::string& path) {
    std::string key;
    if (!key_of(Util::slashes(path), key) || key.empty()) {
        return;
    }
    indexes.erase(key);
    std::size_t s = key.rfind('/');
    auto it = indexes.find(key.substr(0, s));
    if (it == indexes.end()) {
        return;
    }
    std::string name = key.substr(s + 1);
    std::string lower;
    lower_into(name, lower);
    auto names = it->second.by_lower.find(lower);
    if (names == it->second.by_lower.end()) {
        return;
    }
    auto pos = std::find(names->second.begin(), names->second.end(), name);
    if (pos != names->second.end()) {
        names->second.erase(pos);
    }
    if (names->second.empty()) {
        it->second.by_lower.erase(names);
    }
}

void forget() {
    indexes.clear();
    cwd_key_.reset();
    cwd_known_ = false;
}

void reset() {
    forget();
}

namespace {

file_ptr open_stream(const std::string& path, const char* mode, bool creates) {
    std::string p = Util::slashes(path);
    std::FILE* f = std::fopen(p.c_str(), mode);
    if (f == nullptr) {
        Util::raise_sys_error(p);
    }
    if (creates) {
        note_created(p);
    }
    return file_ptr(f);
}

file_ptr open_stream_gen(int flags, mode_t perm, const std::string& path, bool out) {
    int fd = unix_openfile(path, flags, perm);
    const char* mode = "r";
    if (out) {
        mode = (flags & O_APPEND) != 0 ? ((flags & O_RDWR) != 0 ? "a+" : "a")
                                       : ((flags & O_RDWR) != 0 ? "r+" : "w");
    } else if ((flags & O_RDWR) != 0) {
        mode = "r+";
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        int e = errno;
        ::close(fd);
        errno = e;
        Util::raise_sys_error(Util::slashes(path));
    }
    return file_ptr(f);
}

}  // namespace

file_ptr perv_open_out(const std::string& path) {
    return open_stream(path, "w", true);
}
file_ptr perv_open_out_bin(const std::string& path) {
    return open_stream(path, "wb", true);
}
file_ptr perv_open_out_gen(int flags, mode_t perm, const std::string& path) {
    return open_stream_gen(flags, perm, path, true);
}
file_ptr perv_open_in(const std::string& path) {
    return open_stream(path, "r", false);
}
file_ptr perv_open_in_bin(const std::string& path) {
    return open_stream(path, "rb", false);
}
file_ptr perv_open_in_gen(int flags, mode_t perm, const std::string& path) {
    return open_stream_gen(flags, perm, path, false);
}

int unix_openfile(const std::string& path, int flags, mode_t perm) {
    std::string p = Util::slashes(path);
    int fd = ::open(p.c_str(), flags | O_CLOEXEC, perm);
    if (fd < 0) {
        Util::raise_sys_error(p);
    }
    if ((flags & O_CREAT) != 0) {
        note_created(p);
    }
    return fd;
}

struct stat unix_stat(const std::string& path) {
    std::string p = Util::slashes(path);
    struct stat sb;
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

void unix_unlink(const std::string& path) {
    Util::refuse_nul_path(path);
    std::string p = Util::slashes(path);
    if (::unlink(p.c_str()) != 0) {
        Util::raise_sys_error(p);
    }
    note_removed(p);
}

void unix_mkdir(const std::string& path, mode_t mode) {
    std::string p = Util::slashes(path);
    if (::mkdir(p.c_str(), mode) != 0) {
        Util::raise_sys_error(p);
    }
    note_created(p);
}

dir_ptr unix_opendir(const std::string& path) {
    std::string p = Util::slashes(path);
    DIR* d = ::opendir(p.c_str());
    if (d == nullptr) {
        Util::raise_sys_error(p);
    }
    return dir_ptr(d);
}

}  // namespace Case_ins
