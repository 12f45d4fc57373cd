/*
 * Reads, writes, copies and removes files so that a run stopped midway leaves a target either old
 * or complete. A write goes from probe_target, which settles the real path and its status, to
 * create_probed, which opens a temporary file in the same folder, through the buffer, to commit,
 * which puts the file in place; an out_file dropped before commit takes its temporary file with
 * it. Paths go through the shared resolver, which is told of names made and removed. Facts about
 * the process are kept after the first query, and names left by dead processes are swept from a
 * folder before it is written to.
 */
#include "foundation/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fault.h"
#include "foundation/files_internal.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/write_path.h"

namespace Util {

using namespace files_detail;

namespace {

// Small writes are gathered up to this size before they reach the file.
constexpr std::size_t write_buffer_size = 65536;

// Shared by temp_pattern, fresh_temp_name and temp_owner: the names the first two make must be
// ones the third can read, or the sweep passes them by.
constexpr std::string_view temp_prefix = ".quenk-tmp-";

// The pid written in a temporary file's name, or 0 when it is not one of ours.
pid_t temp_owner(std::string_view name) {
    if (name.substr(0, temp_prefix.size()) != temp_prefix) {
        return 0;
    }
    name.remove_prefix(temp_prefix.size());
    long long pid = 0;
    std::size_t i = 0;
    // Nine digits at most keep the number within a pid_t. With a longer number the next character
    // is a digit instead of '-', and the name is turned down below.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 9; ++i) {
        pid = pid * 10 + (name[i] - '0');
    }
    // What follows the dash must be exactly six characters: ".quenk-tmp-4321-aB3xYz" gives 4321,
    // and ".quenk-tmp-4321-aB3" gives 0.
    if (i == 0 || i >= name.size() || name[i] != '-' || name.size() - i - 1 != 6) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// A file without a name in folder (O_TMPFILE), or -1 when its file system
// makes none (errno then 0) or when it cannot be made (errno set).
int open_nameless(Case_ins::resolver& paths, const std::string& folder, mode_t perm) {
    process_facts& s = process();
    // Asked once per process. name_nameless reaches the open file through /proc/self/fd, so
    // without that folder a nameless file could be written but not named.
    if (s.nameless < 0) {
        s.nameless = ::access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
    }
    if (s.nameless == 0 || !paths.makes_nameless(folder)) {
        errno = 0;
        return -1;
    }
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, perm);
    // These errors mean the file system or kernel has no nameless files, not that the folder
    // refuses writing. errno goes to 0 so that create_probed falls back to a named file instead of
    // failing.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        paths.note_no_nameless(folder);
        errno = 0;
    }
    return fd;
}

// Gives the file without a name open at fd the name path: fails with EEXIST
// rather than replace what is there.
int name_nameless(int fd, const std::string& path) {
    // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes linkat name
    // that file and not the link itself.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

namespace files_detail {

std::string base_name(const std::string& path) {
    std::size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

// Keeps the last slash so a file name can be put straight after it: "data/x" gives "data/", "/x"
// gives "/", and a bare "x" gives an empty text, which callers open as ".".
std::string folder_prefix(const std::string& path) {
    std::size_t s = path.rfind('/');
    return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

// Makes the folder entry of a name just created or renamed durable.
void sync_folder_of(const std::string& path) {
    std::string folder = folder_prefix(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Everything written so far on the file system of folder, on disk; false
// when that cannot be done.
bool sync_file_system(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // syncfs covers the whole file system that holds the folder, not just the files in it.
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

process_facts& process() {
    static process_facts s;
    return s;
}

mode_t process_umask() {
    process_facts& s = process();
    if (!s.umask_known) {
        // The mask can be read by this call only by setting it, so it is set to 0, put back at
        // once and remembered.
        s.umask = ::umask(0);
        ::umask(s.umask);
        s.umask_known = true;
    }
    return s.umask;
}

pid_t own_pid() {
    process_facts& s = process();
    if (s.pid == 0) {
        s.pid = ::getpid();
    }
    return s.pid;
}

// A free temporary name in folder, of the pattern temp_pattern makes.
std::string fresh_temp_name(const std::string& folder) {
    static constexpr char digits[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The odd multiplier gives successive serials different, widely spread values. Six digits of
    // base 62 cover more than 32 bits, so each v has its own suffix: 0 gives "aaaaaa", and 63
    // gives "bbaaaa". The name is not checked against the disk here; callers link to it and try
    // again on EEXIST.
    unsigned v = ++process().temp_serial * 2654435761u ^ static_cast<unsigned>(::getpid());
    std::string suffix(6, 'a');
    for (char& c : suffix) {
        c = digits[v % 62];
        v /= 62;
    }
    return folder + std::string(temp_prefix) + std::to_string(own_pid()) + "-" + suffix;
}

// No backup writer in force means no limit on where files may be written.
bool game_files_only(const backup_writer* in_force) {
    return in_force != nullptr && in_force->game_files_only();
}

// Whether a file of this name is in folder: the index answers for a name it
// knows to be missing.
bool in_folder(Case_ins::resolver& paths, const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    // A file counts when stat succeeds, so an empty one, of size 0, is found too.
    return !known_missing(paths, path) && file_size(paths, path) >= 0;
}

// The copy step of copy_large_file, without its messages: the source already
// stated, its bytes into destination (whole or not at all).
void copy_bytes(const std::string& src, const std::string& source_name, const struct stat& ss,
                const target_probe& dst, bool durable) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        raise_sys_error(slashes(source_name));
    }
    try {
        // The copy takes the execute bits of the source but not its other limits, and the umask
        // then applies: with umask 022, a 0755 source gives 0755 and a 0600 source gives 0644.
        out_file out = out_file::create_probed(dst, 0666 | (ss.st_mode & 0111), /*perm=*/true);
        const long long size = static_cast<long long>(ss.st_size);
        char buf[copy_buffer_size];
        long long done = 0;
        // Copies the size stated beforehand. Bytes added to the source since then are left out,
        // and a source that has shrunk makes my_read throw, which drops the unfinished copy.
        while (done < size) {
            std::size_t n = static_cast<std::size_t>(
                std::min<long long>(static_cast<long long>(copy_buffer_size), size - done));
            my_read(n, in, buf, source_name);
            out.write(std::string_view(buf, n));
            done += static_cast<long long>(n);
        }
        ::close(in);
        in = -1;
        // The source is closed and marked so by now, so a commit that throws does not lead to a
        // second close in the handler.
        out.commit(durable);
    } catch (...) {
        if (in >= 0) {
            ::close(in);
        }
        throw;
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The change time is compared as well because a program can set the modification time back after a
// rewrite, but not the change time by the same call.
bool unchanged(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace files_detail

std::string slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// A failed stat of whatever cause gives -1, not just a missing file. A folder has a size too, so
// file_exists is true for it.
long long file_size(Case_ins::resolver& paths, const std::string& path) {
    struct stat sb;
    if (::stat(paths.resolve(path).c_str(), &sb) != 0) {
        return -1;
    }
    return static_cast<long long>(sb.st_size);
}

bool file_exists(Case_ins::resolver& paths, const std::string& path) {
    return file_size(paths, path) >= 0;
}

bool is_directory(Case_ins::resolver& paths, const std::string& path) {
    struct stat sb;
    return ::stat(paths.resolve(path).c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool known_missing(Case_ins::resolver& paths, const std::string& path) {
    return paths.known_missing(paths.resolve(path));
}

void my_read(std::size_t count, int fd, char* buffer, const std::string& name) {
    // A read may return less than asked, so the loop goes on from done: 60 bytes and then 40
    // satisfy a count of 100. The end of the file before that is a Failure with both numbers, a
    // read error is a Sys_error, and a count of 0 returns without reading.
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            raise_sys_error(name);
        }
        if (n == 0) {
            failwith("read %d of %d bytes from [%s]", static_cast<int>(done),
                     static_cast<int>(count), name.c_str());
        }
        done += static_cast<std::size_t>(n);
    }
}

void my_write(std::size_t count, int fd, const char* buffer, const std::string& name) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, buffer + done, count - done);
        // An interrupted call wrote nothing and is repeated; a partial write instead returns its
        // length and moves done on, so no byte goes out twice.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            raise_sys_error(name);
        }
        if (n == 0) {
            failwith("write %d of %d bytes from [%s]", static_cast<int>(done),
                     static_cast<int>(count), name.c_str());
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string read_whole_file(Case_ins::resolver& paths, const std::string& path) {
    std::string p = slashes(path);
    int fd = ::open(paths.resolve(p).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_sys_error(p);
    }
    std::string out;
    struct stat sb;
    // The size of a regular file only sets room aside. The loop below reads until the end, so a
    // pipe, or a file that grows meanwhile, is still read whole.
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
            // close may overwrite errno, and raise_sys_error builds its message from it.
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

std::string load_file(Case_ins::resolver& paths, const std::string& name) {
    std::string p = slashes(name);
    // Inlined texts are looked up by the slashed name before the disk is asked, so they hide a
    // file of the same name and skip the size checks below.
    const auto& inlined = paths.inlined_files();
    auto it = inlined.find(p);
    if (it != inlined.end()) {
        return it->second;
    }
    Stats::timer t("loading files");
    int fd = -1;
    try {
        std::string r = paths.resolve(p);
        struct stat sb;
        if (::stat(r.c_str(), &sb) != 0) {
            raise_sys_error(p);
        }
        long long size = static_cast<long long>(sb.st_size);
        // An empty file earns a warning but still loads, as an empty text.
        if (size == 0) {
            log_or_print_modder("WARNING: [%s] is a 0 byte file\n", name.c_str());
        } else if (size < 0) {
            log_and_print("ERROR: [%s] has reported size %lld\n", name.c_str(), size);
            throw Failure("error loading " + name);
        } else if (size > max_load_size) {
            log_and_print("ERROR: [%s] has size %lld: TOO BIG FOR Quenk (max %lld)\n", name.c_str(),
                          size, max_load_size);
            throw Failure("error loading " + name);
        }
        // Not blocking: a named pipe must not hang the run.
        fd = ::open(r.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            raise_sys_error(p);
        }
        std::string out(static_cast<std::size_t>(size), '\0');
        my_read(out.size(), fd, out.data(), name);
        ::close(fd);
        // Marks the descriptor closed, so an exception from the log line does not make the handler
        // close it again.
        fd = -1;
        log_only("[%s] loaded, %d bytes\n", name.c_str(), static_cast<int>(size));
        return out;
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        // Each failure in the block ends up here, so a size error logs two lines. The first
        // exception goes on to the caller unchanged.
        log_and_print("ERROR: error loading [%s]\n", name.c_str());
        throw;
    }
}

target_probe probe_target(Case_ins::resolver& paths, const std::string& path, bool game_only) {
    refuse_nul_path(path);
    target_probe p;
    p.paths = &paths;
    // Asked of the file system, not of the folder index: a file or a link
    // that another program made since the folder was listed must be seen.
    link_end end = follow_links(paths.resolve(path));
    // The path follow_links ends at becomes the target, so the folder check, the temporary file
    // and the final rename all work on that path rather than on the one asked for.
    p.target = std::move(end.path);
    p.exists = end.exists;
    p.st = end.st;
    // Refused before it is listed: a listed path outside the game would send
    // the uninstaller there.
    if (game_only && !paths.inside_game(p.target)) {
        throw Failure(path + ": destination outside the game folder");
    }
    return p;
}

// The writer.

out_file::out_file(out_file&& other) noexcept
    : fd_(other.fd_),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      buffer_(std::move(other.buffer_)),
      mode_(other.mode_),
      perm_(other.perm_),
      new_target_(other.new_target_),
      backed_up_(std::move(other.backed_up_)),
      backed_up_by_(other.backed_up_by_),
      paths_(other.paths_) {
    // A descriptor of -1 marks an object that owns nothing. Without this the moved-from object
    // would close the file and delete the temporary name now held by the new one.
    other.fd_ = -1;
}

out_file& out_file::operator=(out_file&& other) noexcept {
    if (this != &other) {
        // Whatever this object was still writing is given up before it takes over the other file.
        close_and_remove();
        fd_ = other.fd_;
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        buffer_ = std::move(other.buffer_);
        mode_ = other.mode_;
        perm_ = other.perm_;
        new_target_ = other.new_target_;
        backed_up_ = std::move(other.backed_up_);
        backed_up_by_ = other.backed_up_by_;
        paths_ = other.paths_;
        other.fd_ = -1;
    }
    return *this;
}

out_file::~out_file() {
    close_and_remove();
}

// An fd_ of 0 or more means open and not committed. After commit, abandon or a move it is -1, so
// calling this again, as the destructor does, has no effect.
void out_file::close_and_remove() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    // A file without a name goes with its descriptor.
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        paths_->note_removed(temp_);
    }
    buffer_.clear();
}

out_file out_file::create_probed(const target_probe& p, mode_t mode, bool perm) {
    out_file f;
    f.paths_ = p.paths;
    f.target_ = p.target;
    if (p.exists && S_ISDIR(p.st.st_mode)) {
        // Refused before anything is written; otherwise the failure would come at the rename,
        // after all the bytes. errno is set by hand because raise_sys_error reads it.
        errno = EISDIR;
        raise_sys_error(f.target_);
    }
    const std::string folder = folder_prefix(f.target_);
    remove_stale_temps(*p.paths, folder);
    f.mode_ = mode;
    f.perm_ = perm;
    // Recorded now because commit treats the two cases differently: a new target is linked without
    // replacing, an existing one is renamed over.
    f.new_target_ = !p.exists;
    fault_before(f.target_);
    int fd = -1;
    if (f.new_target_) {
        // The kernel applies the umask to a new file, as to one we name.
        fd = open_nameless(*p.paths, folder, perm ? mode : 0600);
        // An errno of 0 stands for "not possible here" and leads to the named file below; a real
        // error, such as a full disk, ends the attempt.
        if (fd < 0 && errno != 0) {
            raise_sys_error(f.target_);
        }
    }
    if (fd < 0) {
        f.temp_ = temp_pattern(folder);
        // mkostemp writes the chosen name back into temp_. The file shares the target's folder so
        // that the later rename stays within one file system, and it is private to its owner until
        // commit sets the mode.
        fd = ::mkostemp(f.temp_.data(), O_CLOEXEC);
        if (fd < 0) {
            raise_sys_error(f.target_);
        }
    }
    f.fd_ = fd;
    fault_after();
    return f;
}

out_file out_file::create_with_mode(Case_ins::resolver& paths, const backup_writer* in_force,
                                    const std::string& path, mode_t mode) {
    // With perm false, commit sets the mode exactly as given and the umask plays no part.
    return create_probed(probe_target(paths, path, game_files_only(in_force)), mode, false);
}

out_file out_file::create(Case_ins::resolver& paths, const backup_writer* in_force,
                          const std::string& path, bool keep_mode, bool executable) {
    const target_probe p = probe_target(paths, path, game_files_only(in_force));
    if (!p.exists) {
        // With perm true the umask takes its share: 0777 under umask 022 becomes 0755.
        return create_probed(p, executable ? 0777 : 0666, true);
    }
    // The owner's write permission is enough for a read-only game file to be
    // replaced again later.
    mode_t mode = p.st.st_mode & 07777;
    if (!keep_mode) {
        mode |= S_IWUSR;
    }
    // A program written over a file stays runnable by whoever may read it.
    if (executable) {
        // Each read bit is copied to the execute bit of the same class: 0644 becomes 0755 and 0640
        // becomes 0750.
        mode |= (mode & 0444) >> 2;
    }
    return create_probed(p, mode, false);
}

void out_file::flush_buffer() {
    if (!buffer_.empty()) {
        my_write(buffer_.size(), fd_, buffer_.data(), target_);
        buffer_.clear();
    }
}

void out_file::write(std::string_view bytes) {
    if (fd_ < 0) {
        throw Failure("write to a closed file " + target_);
    }
    // With 60000 bytes held, 10000 more would pass 65536, so the 60000 are written out and the
    // 10000 start a new buffer. A piece of 32768 bytes or more then goes straight to the file.
    // Flushing first keeps the bytes in order.
    if (buffer_.size() + bytes.size() <= write_buffer_size) {
        buffer_.append(bytes);
        return;
    }
    flush_buffer();
    if (bytes.size() >= write_buffer_size / 2) {
        my_write(bytes.size(), fd_, bytes.data(), target_);
    } else {
        buffer_.append(bytes);
    }
}

void out_file::printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vsprintf(fmt, ap);
    va_end(ap);
    write(text);
}

// A file that was not there when it was opened gets its name without
// replacing anything. When something turned up meanwhile, what the writer
// listed as new is backed up after all, and then replaced as an existing
// file is. False, errno set, when it cannot be put in place.
bool out_file::put_new_in_place(int fd) {
    const bool nameless = temp_.empty();
    // A link fails with EEXIST when the name is taken, where a rename would silently replace a
    // file made since the probe.
    if ((nameless ? name_nameless(fd, target_) : ::link(temp_.c_str(), target_.c_str())) == 0) {
        if (!nameless) {
            ::unlink(temp_.c_str());
        }
        return true;
    }
    if (errno != EEXIST) {
        // A file system without hard links takes the rename, as any other.
        return !nameless && ::rename(temp_.c_str(), target_.c_str()) == 0;
    }
    // The late backup must run before the rename below, while the other file is still there to be
    // saved.
    if (!backed_up_.empty() && backed_up_by_ != nullptr) {
        backed_up_by_->back_up_late(backed_up_);
    }
    if (nameless) {
        // A nameless file cannot be renamed, so it first gets a temporary name. A taken name costs
        // another round; a different error ends the attempt.
        for (;;) {
            temp_ = fresh_temp_name(folder_prefix(target_));
            if (name_nameless(fd, temp_) == 0) {
                break;
            }
            if (errno != EEXIST) {
                // No file of ours bears this name, so it is cleared lest the clean-up in commit
                // unlink it.
                temp_.clear();
                return false;
            }
        }
    }
    return ::rename(temp_.c_str(), target_.c_str()) == 0;
}

void out_file::commit(bool durable) {
    if (fd_ < 0) {
        throw Failure("commit of a closed file " + target_);
    }
    try {
        flush_buffer();
        // Runs while fd_ still owns the file, so an injected failure is cleaned up like a failed
        // flush.
        fault_before(target_);
    } catch (...) {
        close_and_remove();
        throw;
    }
    int fd = fd_;
    // Ownership passes to the local fd: the destructor no longer acts, the error paths below do
    // the clean-up, and a second commit throws.
    fd_ = -1;
    // Does not return: it keeps errno through the clean-up, then throws. A descriptor already
    // closed must be -1 by then.
    auto fail = [&]() {
        int e = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!temp_.empty()) {
            ::unlink(temp_.c_str());
            paths_->note_removed(temp_);
        }
        errno = e;
        raise_sys_error(target_);
    };
    // A file without a name was made with its permissions already.
    if ((!temp_.empty() || !perm_) && ::fchmod(fd, perm_ ? mode_ & ~process_umask() : mode_) != 0) {
        fail();
    }
    // The bytes reach the disk before the name does; in the other order a power cut could leave
    // the name on a file without its contents.
    if (durable && ::fsync(fd) != 0) {
        fail();
    }
    if (new_target_) {
        bool placed = false;
        try {
            placed = put_new_in_place(fd);
        } catch (...) {
            ::close(fd);
            if (!temp_.empty()) {
                ::unlink(temp_.c_str());
            }
            throw;
        }
        if (!placed) {
            fail();
        }
        // close can report a write error held back until then, so its result counts. The
        // descriptor is gone either way, hence the -1 before fail.
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) {
            fail();
        }
    } else {
        const int closed = ::close(fd);
        fd = -1;
        // A failed close stops the rename, so the old file stays in place.
        if (closed != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
            fail();
        }
    }
    if (!temp_.empty()) {
        // By now the temporary name has been unlinked or renamed away, and the resolver must not
        // go on listing it.
        paths_->note_removed(temp_);
    }
    paths_->note_created(target_);
    if (durable) {
        // fsync on the file does not cover its entry in the folder, so the new name needs a sync
        // of its own.
        sync_folder_of(target_);
    }
    fault_after();
}

void out_file::abandon() {
    close_and_remove();
}

namespace {

// The file a copy reads, found as the disk spells it, with its status; an
// empty one is worth a warning, a size below zero is refused.
struct copy_source {
    std::string path;
    struct stat st;
    long long size;
};

copy_source copy_source_of(Case_ins::resolver& paths, const std::string& name) {
    copy_source out{paths.resolve(name), {}, 0};
    if (::stat(out.path.c_str(), &out.st) != 0) {
        raise_sys_error(slashes(name));
    }
    out.size = static_cast<long long>(out.st.st_size);
    if (out.size == 0) {
        log_or_print_modder("WARNING: [%s] is a 0 byte file\n", name.c_str());
    } else if (out.size < 0) {
        log_and_print("ERROR: [%s] has reported size %lld\n", name.c_str(), out.size);
        throw Failure("error loading " + name);
    }
    return out;
}

}  // namespace

void copy_large_file(Case_ins::resolver& paths, const backup_writer* in_force,
                     const std::string& source, const std::string& destination, bool durable) {
    Stats::timer t("loading files");
    try {
        const copy_source from = copy_source_of(paths, source);
        const std::string& src = from.path;
        const struct stat& ss = from.st;
        const long long size = from.size;
        const target_probe dst = probe_target(paths, destination, game_files_only(in_force));
        if (dst.exists && same_file(dst.st, ss)) {
            // The same file: replacing it would first empty the source.
            log_only("%s copied to %s, %lld bytes\n", source.c_str(), destination.c_str(), size);
            return;
        }
        // copy_bytes works with the status and the target probed above, so the file compared is
        // the one that gets replaced.
        copy_bytes(src, source, ss, dst, durable);
        log_only("%s copied to %s, %lld bytes\n", source.c_str(), destination.c_str(), size);
    } catch (...) {
        log_and_print("ERROR: error copying [%s]\n", source.c_str());
        throw;
    }
}

// Restores by giving the copy a second name instead of moving its bytes. Both names then share one
// file, with its mode and times, and a change made in place through one shows through the other.
void put_back_copy(Case_ins::resolver& paths, const backup_writer* in_force,
                   const std::string& copy, const std::string& path) {
    Stats::timer t("loading files");
    try {
        const copy_source from = copy_source_of(paths, copy);
        const std::string& src = from.path;
        const struct stat& ss = from.st;
        const long long size = from.size;
        const target_probe dst = probe_target(paths, path, game_files_only(in_force));
        // The rename below depends on this test too: rename does nothing when both names already
        // belong to one file, and the temporary name would be left behind.
        if (dst.exists && same_file(dst.st, ss)) {
            log_only("%s copied to %s, %lld bytes\n", copy.c_str(), path.c_str(), size);
            return;
        }
        if (dst.exists && S_ISDIR(dst.st.st_mode)) {
            errno = EISDIR;
            raise_sys_error(dst.target);
        }
        // A second name beside the file, then renamed over it: the two steps
        // of any write, each counted.
        const std::string folder = folder_prefix(dst.target);
        remove_stale_temps(paths, folder);
        std::string temp;
        fault_before(dst.target);
        int linked = -1;
        // Only a taken name is worth another try; a different error ends the loop at once and
        // leads to the copy below.
        for (int tries = 0; tries < 100; ++tries) {
            temp = fresh_temp_name(folder);
            linked = ::link(src.c_str(), temp.c_str());
            if (linked == 0 || errno != EEXIST) {
                break;
            }
        }
        fault_after();
        if (linked != 0) {
            // Another file system, or one without links: the bytes are copied.
            copy_bytes(src, copy, ss, dst, /*durable=*/false);
            log_only("%s copied to %s, %lld bytes\n", copy.c_str(), path.c_str(), size);
            return;
        }
        try {
            fault_before(dst.target);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        if (::rename(temp.c_str(), dst.target.c_str()) != 0) {
            int e = errno;
            ::unlink(temp.c_str());
            errno = e;
            raise_sys_error(dst.target);
        }
        // The resolver is told of the target once the rename has succeeded, so a failed restore
        // does not announce a new name.
        paths.note_created(dst.target);
        fault_after();
        log_only("%s copied to %s, %lld bytes\n", copy.c_str(), path.c_str(), size);
    } catch (...) {
        log_and_print("ERROR: error copying [%s]\n", copy.c_str());
        throw;
    }
}

// Makes the folders from the outermost inwards: "a/b\\c" tries "a", then "a/b", then "a/b/c". One
// trailing separator is dropped, and an empty path throws.
void recursive_mkdir(Case_ins::resolver& paths, const std::string& path, mode_t permissions) {
    refuse_nul_path(path);
    if (path.empty()) {
        throw Invalid_argument("index out of bounds");
    }
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    bool absolute = is_sep(path[0]);
    std::size_t b = absolute ? 1 : 0;
    std::size_t e = path.size();
    if (e > b && is_sep(path[e - 1])) {
        --e;
    }
    std::string prefix;
    bool first = true;
    std::size_t i = b;
    for (;;) {
        std::size_t j = i;
        while (j < e && !is_sep(path[j])) {
            ++j;
        }
        std::string component = path.substr(i, j - i);
        if (first) {
            prefix = (absolute ? "/" : "") + component;
            first = false;
        } else {
            prefix += "/" + component;
        }
        // Each prefix is resolved afresh, after its parent has been made and noted, so the lookup
        // takes that folder into account.
        std::string r = paths.resolve(prefix);
        if (::mkdir(r.c_str(), permissions) == 0) {
            paths.note_created(r);
        } else if (errno != EEXIST) {
            log_and_print("Problem %s on %s: util\n", std::strerror(errno), prefix.c_str());
        }
        if (j >= e) {
            break;
        }
        i = j + 1;
    }
}

// Returns the names in the reverse of the order readdir gives, with "." and ".." among them. A
// folder that cannot be opened gives an empty list, the same as no answer.
std::vector<std::string> list_of_files_in_directory(Case_ins::resolver& paths,
                                                    const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(paths.resolve(folder).c_str());
    if (d == nullptr) {
        return out;
    }
    while (const dirent* e = ::readdir(d)) {
        out.emplace_back(e->d_name);
    }
    ::closedir(d);
    return std::vector<std::string>(out.rbegin(), out.rend());
}

// The six X at the end are what mkostemp requires and fills in; for pid 4321 in "data/" the
// pattern is "data/.quenk-tmp-4321-XXXXXX".
std::string temp_pattern(const std::string& folder) {
    return folder + std::string(temp_prefix) + std::to_string(own_pid()) + "-XXXXXX";
}

void remove_stale_temps(Case_ins::resolver& paths, const std::string& folder) {
    if (!paths.first_sweep(folder)) {
        return;
    }
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) {
        return;
    }
    // Names are gathered first and unlinked after the listing is closed, since removing entries
    // during readdir may affect what it still returns.
    std::vector<std::string> stale;
    const pid_t self = own_pid();
    while (const dirent* e = ::readdir(d)) {
        // Signal 0 sends nothing and just asks whether the process exists. A process of another
        // user answers EPERM, so ESRCH alone marks the owner as gone.
        pid_t owner = temp_owner(e->d_name);
        // Only a process that is gone: another run may be writing this one.
        if (owner > 0 && owner != self && ::kill(owner, 0) != 0 && errno == ESRCH) {
            stale.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    for (const std::string& name : stale) {
        std::string path = folder + name;
        // A file that cannot be removed is passed over, since a leftover must not stop the write
        // that led here.
        if (::unlink(path.c_str()) == 0) {
            paths.note_removed(path);
            log_only("Removed [%s], left by a stopped run\n", path.c_str());
        }
    }
}

void remove_file(Case_ins::resolver& paths, const std::string& path, bool durable) {
    std::string p = paths.resolve(path);
    fault_before(p);
    Case_ins::unix_unlink(paths, p);
    // A deletion changes the folder, not the file, so the folder is what gets synced.
    if (durable) {
        sync_folder_of(p);
    }
    fault_after();
}

void empty_file(Case_ins::resolver& paths, const std::string& path, bool durable) {
    std::string p = paths.resolve(path);
    fault_before(p);
    // Opened without O_CREAT, so a missing file is a Sys_error. The file is cut in place and keeps
    // its mode and its other names, unlike a write through out_file.
    int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_sys_error(p);
    }
    // The sync runs only when it is asked for and the cut has succeeded; either failure closes the
    // file and reports its own errno.
    if (::ftruncate(fd, 0) != 0 || (durable && ::fsync(fd) != 0)) {
        int e = errno;
        ::close(fd);
        errno = e;
        raise_sys_error(p);
    }
    ::close(fd);
    fault_after();
}

void sync_files() {
    sync_file_system(".");
}

// Syncs each file system once: three folders on two devices cost two calls. A folder that cannot
// be stated is skipped.
void sync_folders(const std::vector<std::string>& folders) {
    std::vector<dev_t> done;
    for (const std::string& folder : folders) {
        struct stat sb;
        const std::string f = folder.empty() ? "." : folder;
        if (::stat(f.c_str(), &sb) != 0) {
            continue;
        }
        if (std::find(done.begin(), done.end(), sb.st_dev) == done.end()) {
            // The device is marked before its sync, so a sync that fails is not tried again
            // through another folder.
            done.push_back(sb.st_dev);
            sync_file_system(f);
        }
    }
}

std::string component_folder(const std::string& backup, long long n) {
    return slashes(backup) + "/" + std::to_string(n);
}

// For backup "b\\x", number 3 and name "log" the path is "b/x/3/log.3": the number names both the
// folder and the file's ending.
std::string record_path(const std::string& backup, long long n, const char* name) {
    return component_folder(backup, n) + "/" + name + "." + std::to_string(n);
}

}  // namespace Util
