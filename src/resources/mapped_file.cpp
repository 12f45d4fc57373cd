// A whole file mapped read-only and leased, so that what was read from it
// stays as it was while the run goes on.
//
// A read lease makes the system tell us (by SIGIO) before any process, this
// one included, opens the file to write it or shortens it, and hold that
// process back until we let the lease go. The handler copies the mapped bytes
// into memory of our own, puts the copy at the mapping's address (so every view
// into it stays valid), and only then lets the lease go. The system takes a
// lease back by itself after its break time (45 seconds by default), which
// only a process stopped all that time lets happen; a read of bytes the file
// lost then faults with SIGBUS, and the run ends at once with a FATAL ERROR
// line and status 1, as a kill would end it.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/res_io.h"

namespace Res_io {

namespace {

// What the signal handlers may know of a mapping. A slot goes free -> taken
// (being set up, which the handlers leave alone) -> leased -> copied; busy
// while a copy is made.
enum slot_state : int { free_slot, taken, leased, busy, copied };

struct slot {
    std::atomic<int> state{free_slot};
    int fd = -1;
    char* addr = nullptr;
    std::size_t len = 0;  // whole pages
    off_t size = 0;       // the file's size and modification time when leased
    timespec mtime{};
    const char* message = nullptr;  // the FATAL ERROR line
    std::size_t message_len = 0;
};

constexpr int slot_count = 64;
slot slots[slot_count];

struct sigaction previous_bus;
bool guard_ready = false;

[[noreturn]] void end_run(const slot& s) {
    // The printers' buffers cannot be flushed from here; the line goes
    // straight to the screen and the log.
    std::FILE* const log = Util::log_channel();
    int fds[] = {::fileno(Util::screen()), log != nullptr ? ::fileno(log) : -1};
    for (int fd : fds) {
        if (fd >= 0 && ::write(fd, s.message, s.message_len) < 0) {
            // Nothing more can be done about a failed write here.
        }
    }
    ::_exit(1);
}

bool unchanged(const slot& s) {
    struct stat sb;
    return ::fstat(s.fd, &sb) == 0 && sb.st_size == s.size && sb.st_mtim.tv_sec == s.mtime.tv_sec &&
           sb.st_mtim.tv_nsec == s.mtime.tv_nsec;
}

// Puts a copy of the mapped bytes in the mapping's place; false when there is
// no memory for it.
bool copy_in_place(const slot& s) {
    void* m = ::mmap(nullptr, s.len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        return false;
    }
    std::memcpy(m, s.addr, s.len);
    if (::mprotect(m, s.len, PROT_READ) != 0 ||
        ::mremap(m, s.len, s.len, MREMAP_MAYMOVE | MREMAP_FIXED, s.addr) == MAP_FAILED) {
        ::munmap(m, s.len);
        return false;
    }
    return true;
}

// Copies every mapping whose lease is being broken, then lets its lease go.
// The signals of several breaks may arrive as one, so every slot is looked at.
// Only system calls and atomics: it runs in the signal handler.
void settle_breaks() {
    for (slot& s : slots) {
        int st = leased;
        if (s.state.load() != leased || ::fcntl(s.fd, F_GETLEASE) == F_RDLCK ||
            !s.state.compare_exchange_strong(st, busy)) {
            continue;
        }
        // The writer waits for us, so the file is as it was leased unless
        // the system took the lease back meanwhile.
        if (!unchanged(s) || !copy_in_place(s)) {
            end_run(s);
        }
        ::fcntl(s.fd, F_SETLEASE, F_UNLCK);
        s.state.store(copied);
    }
}

void on_lease_break(int, siginfo_t*, void*) {
    const int saved = errno;
    settle_breaks();
    errno = saved;
}

// SIGBUS: a read past the end of a file shortened while it was mapped.
void on_bus(int signo, siginfo_t* info, void* context) {
    const char* at = static_cast<const char*>(info->si_addr);
    for (const slot& s : slots) {
        int st = s.state.load();
        if ((st == leased || st == busy) && at >= s.addr && at < s.addr + s.len) {
            end_run(s);
        }
    }
    // Not one of ours: the fault goes to whoever handled it before.
    if ((previous_bus.sa_flags & SA_SIGINFO) != 0 && previous_bus.sa_sigaction != nullptr) {
        previous_bus.sa_sigaction(signo, info, context);
        return;
    }
    ::sigaction(SIGBUS, &previous_bus, nullptr);
}

bool install_guard() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    // A call the handler interrupts goes on: the lease signal may arrive in
    // the middle of any read or wait.
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sa.sa_sigaction = on_lease_break;
    if (::sigaction(SIGIO, &sa, nullptr) != 0) {
        return false;
    }
    sa.sa_flags = SA_SIGINFO;
    sa.sa_sigaction = on_bus;
    return ::sigaction(SIGBUS, &sa, &previous_bus) == 0;
}

slot* take_slot() {
    static std::once_flag once;
    std::call_once(once, [] { guard_ready = install_guard(); });
    if (!guard_ready) {
        return nullptr;
    }
    for (slot& s : slots) {
        int expected = free_slot;
        if (s.state.compare_exchange_strong(expected, taken)) {
            return &s;
        }
    }
    return nullptr;
}

// Takes a slot back out of the handlers' reach (once no handler is copying
// it) and frees it.
void give_back(slot& s) {
    for (;;) {
        int st = s.state.load();
        if (st == busy) {
            ::sched_yield();
            continue;
        }
        if (st == taken || s.state.compare_exchange_strong(st, taken)) {
            break;
        }
    }
    s.fd = -1;
    s.addr = nullptr;
    s.len = 0;
    s.message = nullptr;
    s.message_len = 0;
    s.state.store(free_slot);
}

}  // namespace

mapped_file::mapped_file(const std::string& path) {
    std::string p = Util::slashes(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Util::raise_sys_error(p);
    }
    struct stat sb;
    slot* s = nullptr;
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size > 0) {
        message_ =
            "\nFATAL ERROR: " +
            Util::Failure("[" + p + "] was changed by another program while in use").printable() +
            "\n";
        s = take_slot();
    }
    if (s != nullptr) {
        s->fd = fd;
        // The lease is refused for a file open for writing, one of another
        // owner, or on a file system without leases: the bytes are read then.
        void* m = MAP_FAILED;
        if (::fcntl(fd, F_SETSIG, SIGIO) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 &&
            ::fstat(fd, &sb) == 0 && sb.st_size > 0) {
            m = ::mmap(nullptr, static_cast<std::size_t>(sb.st_size), PROT_READ, MAP_PRIVATE, fd,
                       0);
        }
        if (m != MAP_FAILED) {
            const std::size_t size = static_cast<std::size_t>(sb.st_size);
            const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            map_ = m;
            map_size_ = size;
            fd_ = fd;
            slot_ = static_cast<int>(s - slots);
            view_ = std::string_view(static_cast<const char*>(m), size);
            s->addr = static_cast<char*>(m);
            s->len = (size + page - 1) / page * page;
            s->size = sb.st_size;
            s->mtime = sb.st_mtim;
            s->message = message_.c_str();
            s->message_len = message_.size();
            s->state.store(leased);
            // A break that began while the slot was set up found it out of
            // reach: it is dealt with now.
            settle_breaks();
            return;
        }
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        give_back(*s);
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int e = errno;
            ::close(fd);
            errno = e;
            Util::raise_sys_error(p);
        }
        if (n == 0) {
            break;
        }
        copy_.append(buf, static_cast<std::size_t>(n));
    }
    view_ = copy_;
    ::close(fd);
}

bool mapped_file::is_unchanged_file_at(const std::string& path) const {
    if (slot_ < 0 || slots[slot_].state.load() != leased || !unchanged(slots[slot_])) {
        return false;
    }
    struct stat at, held;
    return ::stat(path.c_str(), &at) == 0 && ::fstat(fd_, &held) == 0 && at.st_dev == held.st_dev &&
           at.st_ino == held.st_ino;
}

void mapped_file::prefetch(std::size_t off, std::size_t len) const {
    if (map_ == nullptr || off >= map_size_) {
        return;
    }
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t start = off / page * page;
    len = std::min(len, map_size_ - off) + (off - start);
    // Older systems lack the advice: the pages then come as they are read.
    ::madvise(static_cast<char*>(map_) + start, len, MADV_POPULATE_READ);
}

mapped_file::~mapped_file() {
    if (slot_ >= 0) {
        give_back(slots[slot_]);
    }
    if (fd_ >= 0) {
        // Lets the lease go.
        ::close(fd_);
    }
    if (map_ != nullptr) {
        ::munmap(map_, map_size_);
    }
}

}  // namespace Res_io
