#pragma once
// Shared by the fuzz targets of the resource readers: quiet printers and
// inputs handed over as files without touching the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/util.h"

namespace fuzz {

inline void quiet() {
    static std::FILE* null = std::fopen("/dev/null", "w");
    Util::set_screen(null);
    Util::set_log_channel(nullptr);
}

// The bytes as an in-memory file reachable by a path.
class mem_file {
public:
    explicit mem_file(const std::string& bytes) : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~mem_file() { ::close(fd_); }
    mem_file(const mem_file&) = delete;
    mem_file& operator=(const mem_file&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace fuzz
