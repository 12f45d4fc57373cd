#include "foundation/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/failure.h"

namespace Util {

std::string slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

long long file_size(const std::string& path) {
    struct stat sb;
    if (::stat(slashes(path).c_str(), &sb) != 0) {
        return -1;
    }
    return static_cast<long long>(sb.st_size);
}

void write_file_atomically(const std::string& path, const std::string& bytes, bool executable) {
    std::string p = slashes(path);
    std::size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
    std::string tmp = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) +
                      ".quenk-tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        raise_sys_error(dir);
    }
    struct stat sb;
    mode_t mode;
    if (::stat(p.c_str(), &sb) == 0) {
        mode = sb.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = (executable ? 0777 : 0666) & ~mask;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = e;
            raise_sys_error(p);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), p.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        raise_sys_error(p);
    }
}

std::string read_whole_file(const std::string& path) {
    std::string p = slashes(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_sys_error(p);
    }
    std::string out;
    struct stat sb;
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) {
        out.reserve(static_cast<std::size_t>(sb.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int e = errno;
            ::close(fd);
            errno = e;
            raise_sys_error(p);
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace Util
