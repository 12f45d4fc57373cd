#include "foundation/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unordered_set>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fault.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/write_path.h"

namespace Util {

namespace {

// Small writes are gathered up to this size before they reach the file.
constexpr std::size_t write_buffer_size = 65536;

mode_t current_umask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

mode_t default_mode(bool executable) {
    return (executable ? 0777 : 0666) & ~current_umask();
}

std::string base_name(const std::string& path) {
    std::size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string folder_prefix(const std::string& path) {
    std::size_t s = path.rfind('/');
    return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

constexpr std::string_view temp_prefix = ".quenk-tmp-";

// Makes the folder entry of a name just created or renamed durable.
void sync_folder_of(const std::string& path) {
    std::string folder = folder_prefix(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The pid written in a temporary file's name, or 0 when it is not one of ours.
pid_t temp_owner(std::string_view name) {
    if (name.substr(0, temp_prefix.size()) != temp_prefix) {
        return 0;
    }
    name.remove_prefix(temp_prefix.size());
    long long pid = 0;
    std::size_t i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 9; ++i) {
        pid = pid * 10 + (name[i] - '0');
    }
    if (i == 0 || i >= name.size() || name[i] != '-' || name.size() - i - 1 != 6) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

struct writer_state {
    // The "--backup" writer, for the whole run.
    std::unique_ptr<backup_writer> run;
    // The writer set_backup_dir made.
    std::unique_ptr<backup_writer> legacy;
    // The writer in force when it is not the run's (null: the run's).
    backup_writer* current = nullptr;
    bool scoped = false;  // current set by a backup_scope, null meaning none
    // Folders whose stale temporary files were looked for in this run.
    std::unordered_set<std::string> swept;
    // Above 0 while the program writes its own records (backup copies, the
    // journal, the lists' companions), which go where the program decides.
    int own_records = 0;
};

writer_state& ws() {
    static writer_state s;
    return s;
}

// A write of the program's own records: not a game file of the component.
class own_record_write {
public:
    own_record_write() { ++ws().own_records; }
    ~own_record_write() { --ws().own_records; }
    own_record_write(const own_record_write&) = delete;
    own_record_write& operator=(const own_record_write&) = delete;
};

// While a component runs, every file it writes is a game file and stays in
// the game folder.
bool game_files_only() {
    const backup_writer* w = current_backup();
    return w != nullptr && w->game_files_only() && ws().own_records == 0;
}

}  // namespace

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
    if (::stat(Case_ins::resolve(path).c_str(), &sb) != 0) {
        return -1;
    }
    return static_cast<long long>(sb.st_size);
}

bool file_exists(const std::string& path) {
    return file_size(path) >= 0;
}

bool is_directory(const std::string& path) {
    struct stat sb;
    return ::stat(Case_ins::resolve(path).c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

void my_read(std::size_t count, int fd, char* buffer, const std::string& name) {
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

std::string read_whole_file(const std::string& path) {
    std::string p = slashes(path);
    int fd = ::open(Case_ins::resolve(p).c_str(), O_RDONLY | O_CLOEXEC);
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

std::string load_file(const std::string& name) {
    std::string p = slashes(name);
    auto& inlined = inlined_files();
    auto it = inlined.find(p);
    if (it != inlined.end()) {
        return it->second;
    }
    Stats::timer t("loading files");
    int fd = -1;
    try {
        std::string r = Case_ins::resolve(p);
        struct stat sb;
        if (::stat(r.c_str(), &sb) != 0) {
            raise_sys_error(p);
        }
        long long size = static_cast<long long>(sb.st_size);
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
        fd = -1;
        log_only("[%s] loaded, %d bytes\n", name.c_str(), static_cast<int>(size));
        return out;
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        log_and_print("ERROR: error loading [%s]\n", name.c_str());
        throw;
    }
}

// The writer.

out_file::out_file(out_file&& other) noexcept
    : fd_(other.fd_),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      buffer_(std::move(other.buffer_)),
      mode_(other.mode_) {
    other.fd_ = -1;
}

out_file& out_file::operator=(out_file&& other) noexcept {
    if (this != &other) {
        close_and_remove();
        fd_ = other.fd_;
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        buffer_ = std::move(other.buffer_);
        mode_ = other.mode_;
        other.fd_ = -1;
    }
    return *this;
}

out_file::~out_file() {
    close_and_remove();
}

void out_file::close_and_remove() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    Case_ins::note_removed(temp_);
    buffer_.clear();
}

out_file out_file::create_with_mode(const std::string& path, mode_t mode) {
    refuse_nul_path(path);
    out_file f;
    // A link stays a link: the file it points to is replaced, through a
    // temporary beside that file.
    f.target_ = game_files_only() ? refuse_outside_game(path) : write_target(path);
    struct stat sb;
    if (::stat(f.target_.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
        errno = EISDIR;
        raise_sys_error(f.target_);
    }
    remove_stale_temps(folder_prefix(f.target_));
    f.temp_ = temp_pattern(folder_prefix(f.target_));
    fault_before(f.target_);
    int fd = ::mkostemp(f.temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        raise_sys_error(f.target_);
    }
    f.fd_ = fd;
    f.mode_ = mode;
    fault_after();
    return f;
}

out_file out_file::create(const std::string& path, bool keep_mode, bool executable) {
    struct stat sb;
    mode_t mode;
    if (::stat(Case_ins::resolve(path).c_str(), &sb) == 0) {
        // The owner's write permission is enough for a read-only game file to
        // be replaced again later.
        mode = sb.st_mode & 07777;
        if (!keep_mode) {
            mode |= S_IWUSR;
        }
        // A program written over a file stays runnable by whoever may read it.
        if (executable) {
            mode |= (mode & 0444) >> 2;
        }
    } else {
        mode = default_mode(executable);
    }
    return create_with_mode(path, mode);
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

void out_file::commit(bool durable) {
    if (fd_ < 0) {
        throw Failure("commit of a closed file " + target_);
    }
    try {
        flush_buffer();
        fault_before(target_);
    } catch (...) {
        close_and_remove();
        throw;
    }
    int fd = fd_;
    fd_ = -1;
    if (::fchmod(fd, mode_) != 0 || (durable && ::fsync(fd) != 0) || ::close(fd) != 0 ||
        ::rename(temp_.c_str(), target_.c_str()) != 0) {
        int e = errno;
        ::unlink(temp_.c_str());
        Case_ins::note_removed(temp_);
        errno = e;
        raise_sys_error(target_);
    }
    Case_ins::note_removed(temp_);
    Case_ins::note_created(target_);
    if (durable) {
        sync_folder_of(target_);
    }
    fault_after();
}

void out_file::abandon() {
    close_and_remove();
}

void copy_large_file(const std::string& source, const std::string& destination, bool durable) {
    Stats::timer t("loading files");
    int in = -1;
    try {
        std::string src = Case_ins::resolve(source);
        std::string dst = Case_ins::resolve(destination);
        struct stat ss;
        if (::stat(src.c_str(), &ss) != 0) {
            raise_sys_error(slashes(source));
        }
        long long size = static_cast<long long>(ss.st_size);
        if (size == 0) {
            log_or_print_modder("WARNING: [%s] is a 0 byte file\n", source.c_str());
        } else if (size < 0) {
            log_and_print("ERROR: [%s] has reported size %lld\n", source.c_str(), size);
            throw Failure("error loading " + source);
        }
        struct stat ds;
        if (::stat(dst.c_str(), &ds) == 0 && ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
            // The same file: replacing it would first empty the source.
            log_only("%s copied to %s, %lld bytes\n", source.c_str(), destination.c_str(), size);
            return;
        }
        in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (in < 0) {
            raise_sys_error(slashes(source));
        }
        mode_t mode = (0666 | (ss.st_mode & 0111)) & ~current_umask();
        out_file out = out_file::create_with_mode(dst, mode);
        char buf[copy_buffer_size];
        long long done = 0;
        while (done < size) {
            std::size_t n = static_cast<std::size_t>(
                std::min<long long>(static_cast<long long>(copy_buffer_size), size - done));
            my_read(n, in, buf, source);
            out.write(std::string_view(buf, n));
            done += static_cast<long long>(n);
        }
        ::close(in);
        in = -1;
        out.commit(durable);
        log_only("%s copied to %s, %lld bytes\n", source.c_str(), destination.c_str(), size);
    } catch (...) {
        if (in >= 0) {
            ::close(in);
        }
        log_and_print("ERROR: error copying [%s]\n", source.c_str());
        throw;
    }
}

void recursive_mkdir(const std::string& path, mode_t permissions) {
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
        std::string r = Case_ins::resolve(prefix);
        if (::mkdir(r.c_str(), permissions) == 0) {
            Case_ins::note_created(r);
        } else if (errno != EEXIST) {
            log_and_print("Problem %s on %s: util\n", std::strerror(errno), prefix.c_str());
        }
        if (j >= e) {
            break;
        }
        i = j + 1;
    }
}

std::vector<std::string> list_of_files_in_directory(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(Case_ins::resolve(folder).c_str());
    if (d == nullptr) {
        return out;
    }
    while (const dirent* e = ::readdir(d)) {
        out.emplace_back(e->d_name);
    }
    ::closedir(d);
    return std::vector<std::string>(out.rbegin(), out.rend());
}

std::string temp_pattern(const std::string& folder) {
    return folder + std::string(temp_prefix) + std::to_string(::getpid()) + "-XXXXXX";
}

void remove_stale_temps(const std::string& folder) {
    if (!ws().swept.insert(folder).second) {
        return;
    }
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        pid_t owner = temp_owner(e->d_name);
        // Only a process that is gone: another run may be writing this one.
        if (owner > 0 && owner != self && ::kill(owner, 0) != 0 && errno == ESRCH) {
            stale.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    for (const std::string& name : stale) {
        std::string path = folder + name;
        if (::unlink(path.c_str()) == 0) {
            Case_ins::note_removed(path);
            log_only("Removed [%s], left by a stopped run\n", path.c_str());
        }
    }
}

void remove_file(const std::string& path, bool durable) {
    std::string p = Case_ins::resolve(path);
    fault_before(p);
    Case_ins::unix_unlink(p);
    if (durable) {
        sync_folder_of(p);
    }
    fault_after();
}

void empty_file(const std::string& path, bool durable) {
    std::string p = Case_ins::resolve(path);
    fault_before(p);
    int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_sys_error(p);
    }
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
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

std::string component_folder(const std::string& backup, long long n) {
    return slashes(backup) + "/" + std::to_string(n);
}

std::string record_path(const std::string& backup, long long n, const char* name) {
    return component_folder(backup, n) + "/" + name + "." + std::to_string(n);
}

// The backed-up writer.

std::unique_ptr<backup_writer> backup_writer::component(const std::string& folder, int n) {
    std::unique_ptr<backup_writer> w(new backup_writer);
    w->dir_ = component_folder(folder, n);
    w->game_files_only_ = true;
    recursive_mkdir(w->dir_, 0777);
    // The folder's own records are never overwritten by a backup copy.
    for (const char* record : {"UNINSTALL", "UNSETSTR", "ARGS", "READLN"}) {
        w->used_names_.insert(std::string(record) + "." + std::to_string(n));
    }
    w->list_path_ = record_path(folder, n, "UNINSTALL");
    std::string r = Case_ins::resolve(w->list_path_);
    try {
        fault_before(r);
        w->list_ = std::fopen(r.c_str(), "wb");
    } catch (const Error&) {
        w->list_ = nullptr;
    }
    if (w->list_ == nullptr) {
        std::string err = std::strerror(errno);
        log_and_print("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                      w->list_path_.c_str(), err.c_str());
        return w;
    }
    Case_ins::note_created(r);
    // The empty list is on disk before anything it would name changes.
    if (::fsync(fileno(w->list_)) == 0) {
        sync_folder_of(r);
    }
    fault_after();
    return w;
}

std::unique_ptr<backup_writer> backup_writer::copies_only(const std::string& folder) {
    std::unique_ptr<backup_writer> w(new backup_writer);
    w->dir_ = folder;
    return w;
}

backup_writer::~backup_writer() {
    close_list();
}

void backup_writer::close_list() {
    if (list_ != nullptr) {
        std::fclose(list_);
        list_ = nullptr;
    }
}

// The name of path's backup copy in the folder, and whether the list must
// record it because it is not the plain base name.
std::pair<std::string, bool> backup_writer::copy_name_for(const std::string& path,
                                                          bool will_copy) const {
    std::string base = base_name(slashes(path));
    std::string name = base;
    for (char& c : name) {
        if (c == '\t') {
            c = '_';
        }
    }
    bool record = name != base || path.find('\t') != std::string::npos;
    // A file already under the plain name would read as the old contents of a
    // path that has none.
    if (!used_names_.count(uppercase(name)) && (will_copy || file_size(dir_ + "/" + name) < 0)) {
        return {name, record};
    }
    for (int k = 2;; ++k) {
        std::string candidate = name + "~" + std::to_string(k);
        if (used_names_.count(uppercase(candidate))) {
            continue;
        }
        // A stale file under the candidate name would be restored as this
        // path's old contents; pass it by.
        if (file_size(dir_ + "/" + candidate) >= 0) {
            continue;
        }
        return {candidate, true};
    }
}

void backup_writer::backup_if_extant(const std::string& path) {
    check_stop();
    refuse_nul_path(path);
    // Refused before it is listed: a listed path outside the game would send
    // the uninstaller there.
    if (game_files_only_ && ws().own_records == 0) {
        refuse_outside_game(path);
    }
    std::string key = uppercase(path);
    if (backed_up_files_.count(key)) {
        return;
    }
    const bool exists = file_size(path) >= 0;
    auto [name, record] = copy_name_for(path, exists);
    // The copy is complete and on disk before the path is listed, so a failed
    // copy never leaves a listed path that the uninstaller would delete or
    // truncate.
    if (exists) {
        try {
            const own_record_write record_write;
            copy_large_file(path, dir_ + "/" + name, /*durable=*/list_ != nullptr);
        } catch (...) {
            log_and_print("ERROR: error copying [%s]\n", path.c_str());
            throw;
        }
    }
    backed_up_files_.insert(key);
    used_names_.insert(uppercase(name));
    if (list_ != nullptr) {
        std::string line = path;
        if (record) {
            line += '\t';
            line += name;
        }
        line += '\n';
        fault_before(list_path_);
        // Writing on without the line would make the change impossible to
        // undo. The line of a file that had old contents is on disk before the
        // file changes, so a power loss cannot lose them; that of a new file
        // goes to disk with the component (a loss then leaves a file too many,
        // never one too few), which spares a mod of many new files a wait per
        // file.
        if (std::fwrite(line.data(), 1, line.size(), list_) != line.size() ||
            std::fflush(list_) != 0 || (exists && ::fsync(fileno(list_)) != 0)) {
            raise_sys_error(list_path_);
        }
        fault_after();
    }
}

backup_writer* current_backup() {
    writer_state& s = ws();
    return s.current != nullptr || s.scoped ? s.current : s.run.get();
}

backup_writer* run_backup() {
    return ws().run.get();
}

component_backup::component_backup(const std::string& folder, int n)
    : writer_(backup_writer::component(folder, n)), previous_(ws().current) {
    ws().current = writer_.get();
}

component_backup::~component_backup() {
    writer_->close_list();
    ws().current = previous_;
}

backup_scope::backup_scope(backup_writer* w)
    : previous_(ws().current), previous_scoped_(ws().scoped) {
    ws().current = w;
    ws().scoped = true;
}

backup_scope::~backup_scope() {
    ws().current = previous_;
    ws().scoped = previous_scoped_;
}

std::optional<std::string> backup_dir() {
    backup_writer* w = current_backup();
    return w != nullptr ? std::optional<std::string>(w->dir()) : std::nullopt;
}

bool has_backup_list() {
    backup_writer* w = current_backup();
    return w != nullptr && w->has_list();
}

void set_backup_dir(const std::string& folder, int n) {
    writer_state& s = ws();
    if (s.current == s.legacy.get()) {
        s.current = nullptr;
    }
    s.legacy.reset();
    s.legacy = backup_writer::component(folder, n);
    s.current = s.legacy.get();
}

void use_backup_dir(const std::string& folder) {
    ws().run = backup_writer::copies_only(folder);
}

void end_backup() {
    writer_state& s = ws();
    if (s.current == s.legacy.get()) {
        s.current = nullptr;
    }
    s.legacy.reset();
    s.run.reset();
}

void backup_if_extant(const std::string& path) {
    if (backup_writer* w = current_backup()) {
        w->backup_if_extant(path);
    }
}

out_file open_for_writing_internal(bool backup, const std::string& path, bool bytes_mode) {
    (void)bytes_mode;  // no line-end translation on this platform
    if (backup) {
        backup_if_extant(path);
    }
    return out_file::create(path, false);
}

out_file open_for_writing(const std::string& path, bool bytes_mode) {
    return open_for_writing_internal(true, path, bytes_mode);
}

void write_file(const std::string& path, std::string_view bytes) {
    out_file f = open_for_writing(path, true);
    f.write(bytes);
    f.commit();
}

void write_file_atomically(const std::string& path, const std::string& bytes, bool executable,
                           bool durable) {
    const own_record_write record_write;
    out_file f = out_file::create(path, true, executable);
    f.write(bytes);
    f.commit(durable);
}

void reset_files() {
    end_backup();
    writer_state& s = ws();
    s.current = nullptr;
    s.scoped = false;
    s.swept.clear();
}

}  // namespace Util
