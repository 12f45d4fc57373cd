#include "foundation/write_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/failure.h"

namespace Util {

namespace {

// The system follows at most this many links in one name; so do we.
constexpr int max_links = 40;

std::string read_link(const std::string& path) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            raise_sys_error(path);
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<std::size_t>(n));
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

void refuse_nul_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw Failure(path + ": file name holds a NUL byte");
    }
}

std::string followed_links(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops <= max_links; ++hops) {
        struct stat sb;
        if (::lstat(p.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) {
            return p;
        }
        std::string target = read_link(p);
        if (target.empty() || target[0] == '/') {
            p = std::move(target);
        } else {
            const std::size_t slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
        }
    }
    errno = ELOOP;
    raise_sys_error(path);
}

}  // namespace Util
