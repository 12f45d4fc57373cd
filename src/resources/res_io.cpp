/*
 * Reads exact byte ranges from open descriptors and writes output files that replace their target
 * in one step. A staged file goes through open, any number of writes, then commit; small writes
 * gather in a buffer first. Until commit renames the temporary, the target is untouched, and
 * discard or destruction removes what was staged.
 */
#include "resources/res_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"

namespace Res_io {

namespace {

// Staged writes go out in pieces of this size.
constexpr std::size_t write_block = 1 << 16;

}  // namespace

void pread_exact(int fd, char* buf, std::size_t len, long long off, const std::string& name) {
    std::size_t done = 0;
    while (done < len) {
        // A read may return fewer bytes than asked, so each pass resumes at buf + done and off +
        // done.
        ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(off + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Util::raise_sys_error(name);
        }
        if (n == 0) {
            Util::failwith("read %lld of %lld bytes from [%s]", static_cast<long long>(done),
                           static_cast<long long>(len), name.c_str());
        }
        done += static_cast<std::size_t>(n);
    }
}

long long fd_size(int fd, const std::string& name) {
    struct stat sb;
    if (::fstat(fd, &sb) != 0) {
        Util::raise_sys_error(name);
    }
    return static_cast<long long>(sb.st_size);
}

staged_file::~staged_file() {
    discard();
}

bool staged_file::open(Case_ins::resolver& paths, const std::string& path) {
    // Reopening drops an uncommitted temporary.
    discard();
    path_ = path;
    std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    Util::remove_stale_temps(paths, folder);
    tmp_ = Util::temp_pattern(folder);
    // mkstemp writes the name it chose into tmp_, which commit and discard later use.
    fd_ = ::mkstemp(tmp_.data());
    if (fd_ < 0) {
        tmp_.clear();
        return false;
    }
    size_ = 0;
    buf_.clear();
    buf_.reserve(write_block);
    return true;
}

void staged_file::write_raw(const char* data, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd_, data + done, len - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of zero bytes sets no errno, so one is supplied for the error raised
                // below.
                errno = EIO;
            }
            Util::raise_sys_error(path_);
        }
        done += static_cast<std::size_t>(n);
    }
}

void staged_file::flush() {
    write_raw(buf_.data(), buf_.size());
    buf_.clear();
}

void staged_file::write(std::string_view bytes) {
    // Counts bytes still in the buffer too.
    size_ += static_cast<long long>(bytes.size());
    if (buf_.size() + bytes.size() <= write_block) {
        buf_.append(bytes);
        return;
    }
    // Flushing first keeps the bytes in order: with 60000 buffered, 10000 more would pass 65536,
    // so the 60000 go out and the 10000 start a new buffer.
    flush();
    if (bytes.size() >= write_block) {
        write_raw(bytes.data(), bytes.size());
    } else {
        buf_.append(bytes);
    }
}

void staged_file::commit() {
    // If this throws, fd_ and tmp_ are still set, so discard can clean up.
    flush();
    struct stat sb;
    mode_t mode;
    if (::stat(path_.c_str(), &sb) == 0) {
        mode = sb.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        Util::raise_sys_error(path_);
    }
    int fd = fd_;
    // Cleared before close, so that discard never closes the same descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(tmp_.c_str(), path_.c_str()) != 0) {
        // unlink may overwrite errno, so the first error is kept for the report.
        int e = errno;
        ::unlink(tmp_.c_str());
        tmp_.clear();
        errno = e;
        Util::raise_sys_error(path_);
    }
    // The temporary name no longer exists, and discard must not try to remove it.
    tmp_.clear();
}

void staged_file::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tmp_.empty()) {
        ::unlink(tmp_.c_str());
        tmp_.clear();
    }
    buf_.clear();
}

}  // namespace Res_io
