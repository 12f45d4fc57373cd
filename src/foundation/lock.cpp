#include "foundation/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/failure.h"

namespace Util {

folder_lock::folder_lock(const std::string& folder)
    : path_((folder.empty() ? std::string(".") : folder) + "/" + lock_file_name) {
    // The holder removes the file when it lets go: a run that opened the old
    // file meanwhile holds a lock on a name no longer there, and tries again.
    for (;;) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            raise_sys_error(path_);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK) {
                throw Failure(
                    "another Quenk run is changing this game folder; wait for it to end, then run "
                    "again");
            }
            errno = e;
            raise_sys_error(path_);
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

folder_lock::~folder_lock() {
    if (fd_ >= 0) {
        ::unlink(path_.c_str());
        ::close(fd_);
    }
}

}  // namespace Util
