// The backed-up writer: backups and the uninstall list of a component, the
// backups made ahead for an action of many files, and the writes that are
// handed a writer (see files.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fault.h"
#include "foundation/files.h"
#include "foundation/files_internal.h"
#include "foundation/stop.h"
#include "foundation/uninstall_list.h"
#include "foundation/write_path.h"

namespace Util {

using namespace files_detail;

namespace {

// Backups made ahead in one go: enough to spread the two waits for the disk
// over many files, few enough that the files an action then leaves alone cost
// little. Copies (where a link cannot be made) are counted in bytes too.
constexpr std::size_t batch_paths = 4096;
constexpr long long batch_copy_bytes = 64LL << 20;

}  // namespace

struct backup_writer::details {
    struct backed {
        std::string copy;     // the copy's name in the folder
        bool copied = false;  // the path had old contents, now in the copy
        bool linked = false;  // the copy is a second name of the old file
    };
    // Upper-cased paths handled since the writer began.
    std::unordered_map<std::string, backed> done = std::unordered_map<std::string, backed>(511);
    // The lines of the component, in the order of first opening.
    std::vector<std::string> lines;
    // The list on disk holds lines[0, synced) and then the lines of tail, by
    // path: backups made ahead, and what was opened while they were pending.
    std::size_t synced = 0;
    std::vector<std::pair<std::string, std::string>> tail;

    // A path backed up ahead, not opened yet.
    struct prepared {
        std::string path;
        std::string target;
        std::string copy;
        std::string line;
        bool linked = false;
        struct stat st {};  // of the file when its copy was made
    };
    std::unordered_map<std::string, prepared> pending;
    // Upper-cased copy names of the pending paths, to their keys.
    std::unordered_map<std::string, std::string> pending_names;

    // The paths of the batch in force, in order; those from next on are not
    // prepared yet.
    bool batch = false;
    std::vector<std::string> paths;
    std::unordered_map<std::string, std::size_t> first_at;
    std::size_t next = 0;

    // The device of the backup folder, for links.
    bool dev_known = false;
    dev_t dev = 0;
};

backup_writer::backup_writer() : d_(std::make_unique<details>()) {}

std::unique_ptr<backup_writer> backup_writer::component(const std::string& folder, int n,
                                                        Case_ins::resolver& paths) {
    std::unique_ptr<backup_writer> w(new backup_writer);
    w->dir_ = component_folder(folder, n);
    w->paths_ = &paths;
    w->game_files_only_ = true;
    recursive_mkdir(paths, w->dir_, 0777);
    // The folder's own records are never overwritten by a backup copy.
    for (const char* record : backup_record_names) {
        w->used_names_.insert(std::string(record) + "." + std::to_string(n));
    }
    w->list_path_ = record_path(folder, n, "UNINSTALL");
    std::string r = paths.resolve(w->list_path_);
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
    paths.note_created(r);
    // The empty list is on disk before anything it would name changes.
    if (::fsync(fileno(w->list_)) == 0) {
        sync_folder_of(r);
    }
    fault_after();
    return w;
}

std::unique_ptr<backup_writer> backup_writer::copies_only(const std::string& folder,
                                                          Case_ins::resolver& paths) {
    std::unique_ptr<backup_writer> w(new backup_writer);
    w->dir_ = folder;
    w->paths_ = &paths;
    return w;
}

backup_writer::~backup_writer() {
    try {
        close_list();
    } catch (...) {
        // The list is as the last step left it, which a restore can read.
    }
}

void backup_writer::close_list() {
    if (d_->batch) {
        end_batch(false);
    }
    if (list_ != nullptr) {
        std::fclose(list_);
        list_ = nullptr;
        separate_links();
    }
}

// A file left alone after its backup still shares its bytes with the copy:
// the copy gets bytes of its own, so that a later change of the game file in
// place (by another program) cannot reach it.
void backup_writer::separate_links() {
    for (auto& [key, b] : d_->done) {
        if (!b.linked) {
            continue;
        }
        const std::string copy = dir_ + "/" + b.copy;
        struct stat st;
        if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (st.st_nlink < 2) {
            // The game file was replaced: the copy is the old file's only name.
            b.linked = false;
            continue;
        }
        try {
            copy_bytes(copy, copy, st, probe_target(*paths_, copy, false), /*durable=*/true);
            b.linked = false;
        } catch (const Error&) {
            // The link still holds the old bytes; only a change in place
            // could reach them.
        }
    }
}

// Whether a file of the folder holds this name. alone: as the folder would be
// without the copies made ahead that are still pending.
bool backup_writer::name_on_disk(const std::string& name, bool alone) const {
    if (alone && d_->pending_names.count(uppercase(name)) != 0) {
        return false;
    }
    return in_folder(*paths_, dir_, name);
}

// The name of path's backup copy in the folder, and whether the list must
// record it because it is not the plain base name. alone: the name the path
// gets when it is backed up on its own, as if no copy were made ahead; else
// one that no pending copy holds either.
std::pair<std::string, bool> backup_writer::copy_name_for(const std::string& path, bool will_copy,
                                                          bool alone) const {
    auto taken = [&](const std::string& n) {
        const std::string key = uppercase(n);
        return used_names_.count(key) != 0 || (!alone && d_->pending_names.count(key) != 0);
    };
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
    if (!taken(name) && (will_copy || !name_on_disk(name, alone))) {
        return {name, record};
    }
    for (int k = 2;; ++k) {
        std::string candidate = name + "~" + std::to_string(k);
        if (taken(candidate)) {
            continue;
        }
        // A stale file under the candidate name would be restored as this
        // path's old contents; pass it by.
        if (name_on_disk(candidate, alone)) {
            continue;
        }
        return {candidate, true};
    }
}

// Appends text (whole lines) to the list, on disk before it returns when sync.
void backup_writer::write_lines(const std::string& text, bool sync) {
    fault_before(list_path_);
    // Writing on without the line would make the change impossible to undo.
    if (std::fwrite(text.data(), 1, text.size(), list_) != text.size() || std::fflush(list_) != 0 ||
        (sync && ::fsync(fileno(list_)) != 0)) {
        raise_sys_error(list_path_);
    }
    fault_after();
}

void backup_writer::note_line(const std::string& key, const std::string& line) {
    details& d = *d_;
    d.lines.push_back(line);
    if (d.tail.empty()) {
        d.synced = d.lines.size();
    } else {
        d.tail.emplace_back(key, line);
    }
}

void backup_writer::backup_if_extant(const std::string& path) {
    check_stop();
    backup_probed(path, probe_target(*paths_, path, game_files_only_));
}

void backup_writer::backup_probed(const std::string& path, const target_probe& p) {
    details& d = *d_;
    std::string key = uppercase(path);
    if (d.done.count(key) != 0) {
        return;
    }
    if (d.batch && d.pending.count(key) == 0) {
        auto at = d.first_at.find(key);
        if (at != d.first_at.end() && at->second >= d.next) {
            prepare_from(at->second);
        }
    }
    if (d.pending.count(key) != 0) {
        if (take_prepared(path, key, p)) {
            return;
        }
        give_up_prepared(key);
    }
    const bool exists = p.exists;
    auto [name, record] = copy_name_for(path, exists, /*alone=*/true);
    // In the order of the writes the name is this path's: a copy made ahead
    // under it was made too early.
    auto holder = d.pending_names.find(uppercase(name));
    if (holder != d.pending_names.end()) {
        give_up_prepared(std::string(holder->second));
    }
    // The copy is complete and on disk before the path is listed, so a failed
    // copy never leaves a listed path that the uninstaller would delete or
    // truncate.
    if (exists) {
        try {
            copy_large_file(*paths_, nullptr, path, dir_ + "/" + name,
                            /*durable=*/list_ != nullptr);
        } catch (...) {
            log_and_print("ERROR: error copying [%s]\n", path.c_str());
            throw;
        }
    }
    d.done[key] = details::backed{name, exists, false};
    used_names_.insert(uppercase(name));
    if (list_ != nullptr) {
        const std::string line = uninstall_list_line(path, name, record);
        // The line of a file that had old contents is on disk before the file
        // changes, so a power loss cannot lose them; that of a new file goes
        // to disk with the component (a loss then leaves a file too many,
        // never one too few), which spares a mod of many new files a wait per
        // file.
        write_lines(line, exists);
        note_line(key, line);
    }
}

void backup_writer::back_up_late(const std::string& path) {
    details& d = *d_;
    auto it = d.done.find(uppercase(path));
    if (it == d.done.end() || it->second.copied || list_ == nullptr) {
        return;
    }
    try {
        copy_large_file(*paths_, nullptr, path, dir_ + "/" + it->second.copy, /*durable=*/true);
    } catch (...) {
        log_and_print("ERROR: error copying [%s]\n", path.c_str());
        throw;
    }
    it->second.copied = true;
    // The line written for a new file, on disk before the file changes.
    if (::fsync(fileno(list_)) != 0) {
        raise_sys_error(list_path_);
    }
}

bool backup_writer::in_batch() const {
    return d_->batch;
}

void backup_writer::begin_batch(std::vector<std::string> paths) {
    details& d = *d_;
    d.batch = true;
    d.paths = std::move(paths);
    d.first_at.clear();
    d.first_at.reserve(d.paths.size());
    for (std::size_t i = 0; i < d.paths.size(); ++i) {
        d.first_at.emplace(uppercase(d.paths[i]), i);
    }
    d.next = 0;
}

// Backs up ahead the files of the batch's paths from at on: each copy made,
// all of them on disk, then all their lines, on disk, before any changes.
void backup_writer::prepare_from(std::size_t at) {
    details& d = *d_;
    if (list_ == nullptr) {
        d.next = d.paths.size();
        return;
    }
    if (!d.dev_known) {
        struct stat sb;
        d.dev_known = true;
        d.dev = ::stat(dir_.c_str(), &sb) == 0 ? sb.st_dev : 0;
    }
    std::vector<std::string> made;
    long long bytes = 0;
    std::size_t j = at;
    for (; j < d.paths.size() && made.size() < batch_paths && bytes < batch_copy_bytes; ++j) {
        const std::string& path = d.paths[j];
        std::string key = uppercase(path);
        if (d.done.count(key) != 0 || d.pending.count(key) != 0) {
            continue;
        }
        prepare_one(path, key, bytes, made);
    }
    d.next = j;
    if (made.empty()) {
        return;
    }
    list_prepared(made);
}

// The copy of one path of the batch, made ahead and pending, its key added
// to made; a path that cannot be copied ahead is left for its own backup.
void backup_writer::prepare_one(const std::string& path, const std::string& key, long long& bytes,
                                std::vector<std::string>& made) {
    details& d = *d_;
    target_probe p;
    try {
        p = probe_target(*paths_, path, game_files_only_);
    } catch (const Error&) {
        return;  // refused when it is opened, with its message
    }
    if (!p.exists || !S_ISREG(p.st.st_mode)) {
        return;
    }
    auto [name, record] = copy_name_for(path, true, /*alone=*/false);
    // A stale file of that name stays for the path's own backup to replace.
    if (in_folder(*paths_, dir_, name)) {
        return;
    }
    details::prepared r;
    r.path = path;
    r.target = p.target;
    r.copy = name;
    r.line = uninstall_list_line(path, name, record);
    r.st = p.st;
    const std::string dest = dir_ + "/" + name;
    try {
        // A second name of the old file, where the file is nobody else's.
        if (p.st.st_nlink == 1 && p.st.st_dev == d.dev && d.dev != 0) {
            fault_before(dest);
            const bool linked = ::link(p.target.c_str(), dest.c_str()) == 0;
            fault_after();
            if (linked) {
                paths_->note_created(dest);
                r.linked = true;
            }
        }
        if (!r.linked) {
            copy_bytes(p.target, path, p.st, probe_target(*paths_, dest, false),
                       /*durable=*/false);
            bytes += static_cast<long long>(p.st.st_size);
        }
    } catch (const Error&) {
        return;  // backed up on its own when it is opened, failure and all
    }
    d.pending_names[uppercase(name)] = key;
    made.push_back(key);
    d.pending.emplace(key, std::move(r));
}

// The lines of the copies just made, written after the copies are on disk and
// on disk themselves before any of the paths changes.
void backup_writer::list_prepared(const std::vector<std::string>& made) {
    details& d = *d_;
    // The copies are on disk before a line names them.
    if (!sync_file_system(dir_)) {
        drop_unlisted(made);
        return;
    }
    std::string text;
    for (const std::string& key : made) {
        text += d.pending[key].line;
    }
    try {
        write_lines(text, /*sync=*/true);
    } catch (...) {
        // The lines may be on disk in part: the paths stay pending, so the
        // list is put right when the batch ends.
        for (const std::string& key : made) {
            d.tail.emplace_back(key, d.pending[key].line);
        }
        throw;
    }
    for (const std::string& key : made) {
        d.tail.emplace_back(key, d.pending[key].line);
    }
}

// Copies made ahead that no line names yet go: each path is backed up on its
// own when it is opened.
void backup_writer::drop_unlisted(const std::vector<std::string>& made) {
    details& d = *d_;
    for (const std::string& key : made) {
        auto it = d.pending.find(key);
        ::unlink((dir_ + "/" + it->second.copy).c_str());
        paths_->note_removed(dir_ + "/" + it->second.copy);
        d.pending_names.erase(uppercase(it->second.copy));
        d.pending.erase(it);
    }
}

// The path's copy made ahead is its backup when the file is the one copied
// and the name is the one its own backup would give it now.
bool backup_writer::take_prepared(const std::string& path, const std::string& key,
                                  const target_probe& p) {
    details& d = *d_;
    details::prepared& r = d.pending.at(key);
    // The line names the path as its first opening spells it.
    if (path != r.path || !p.exists || p.target != r.target || !S_ISREG(p.st.st_mode) ||
        !(r.linked ? same_file(p.st, r.st) : unchanged(p.st, r.st))) {
        return false;
    }
    auto [name, record] = copy_name_for(r.path, true, /*alone=*/true);
    if (name != r.copy) {
        return false;
    }
    // What the copy would have said when made now.
    const long long size = static_cast<long long>(r.st.st_size);
    if (size == 0) {
        log_or_print_modder("WARNING: [%s] is a 0 byte file\n", r.path.c_str());
    }
    log_only("%s copied to %s, %lld bytes\n", r.path.c_str(), (dir_ + "/" + r.copy).c_str(), size);
    d.done[key] = details::backed{r.copy, true, r.linked};
    used_names_.insert(uppercase(r.copy));
    d.lines.push_back(r.line);
    d.pending_names.erase(uppercase(r.copy));
    d.pending.erase(key);
    return true;
}

// Drops one path's copy made ahead: the list without its line first, for
// good, then the copy.
void backup_writer::give_up_prepared(const std::string& key) {
    details& d = *d_;
    auto it = d.pending.find(key);
    if (it == d.pending.end()) {
        return;
    }
    const std::string copy = dir_ + "/" + it->second.copy;
    d.pending_names.erase(uppercase(it->second.copy));
    d.pending.erase(it);
    rewrite_list(/*keep_prepared=*/true);
    remove_file(*paths_, copy);
}

// Replaces the list by one of the lines in the order of first opening, then,
// when keep_prepared, the lines of the paths still pending; on disk before
// it returns. The list is never without a valid version on disk: the new one
// is written whole beside it and renamed over it.
void backup_writer::rewrite_list(bool keep_prepared) {
    details& d = *d_;
    std::string text;
    for (const std::string& line : d.lines) {
        text += line;
    }
    std::vector<std::pair<std::string, std::string>> kept;
    if (keep_prepared) {
        for (const auto& entry : d.tail) {
            if (d.pending.count(entry.first) != 0) {
                text += entry.second;
                kept.push_back(entry);
            }
        }
    }
    const std::string r = paths_->resolve(list_path_);
    std::string temp = temp_pattern(folder_prefix(r));
    fault_before(r);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        raise_sys_error(list_path_);
    }
    fault_after();
    std::FILE* f = nullptr;
    try {
        my_write(text.size(), fd, text.data(), list_path_);
        if (::fchmod(fd, 0666 & ~process_umask()) != 0 || ::fsync(fd) != 0) {
            raise_sys_error(list_path_);
        }
        f = ::fdopen(fd, "ab");
        if (f == nullptr) {
            raise_sys_error(list_path_);
        }
        fault_before(r);
        if (::rename(temp.c_str(), r.c_str()) != 0) {
            raise_sys_error(list_path_);
        }
    } catch (...) {
        if (f != nullptr) {
            std::fclose(f);
        } else {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        throw;
    }
    sync_folder_of(r);
    std::fclose(list_);
    list_ = f;
    d.synced = d.lines.size();
    d.tail = std::move(kept);
    fault_after();
}

// Ends the batch in force: the copies made ahead that nobody took go, after
// the list is one of exactly the paths opened, in their order. raise: its
// failures reach the caller (else the list keeps lines of files left as they
// are, which a restore leaves alone).
void backup_writer::end_batch(bool raise) {
    details& d = *d_;
    if (!d.batch) {
        return;
    }
    d.batch = false;
    // Files the action backed up but left alone must not share their bytes
    // with their copies past the action: a shell command or another program
    // later in the component could change them in place.
    struct separate_at_end {
        backup_writer& w;
        ~separate_at_end() {
            try {
                w.separate_links();
            } catch (...) {
                // As when a copy of its own cannot be made: the link keeps
                // the old bytes while nothing changes the file in place.
            }
        }
    } separate{*this};
    d.paths.clear();
    d.first_at.clear();
    d.next = 0;
    if (list_ == nullptr || d.tail.empty()) {
        return;
    }
    bool same = d.pending.empty() && d.tail.size() == d.lines.size() - d.synced;
    for (std::size_t i = 0; same && i < d.tail.size(); ++i) {
        same = d.tail[i].second == d.lines[d.synced + i];
    }
    if (same) {
        d.synced = d.lines.size();
        d.tail.clear();
        return;
    }
    std::vector<std::string> copies;
    for (const auto& [key, r] : d.pending) {
        copies.push_back(dir_ + "/" + r.copy);
    }
    try {
        const auto pending = std::move(d.pending);
        d.pending.clear();
        d.pending_names.clear();
        try {
            rewrite_list(/*keep_prepared=*/false);
        } catch (...) {
            d.pending = pending;
            for (const auto& [key, r] : d.pending) {
                d.pending_names[uppercase(r.copy)] = key;
            }
            throw;
        }
        for (const std::string& copy : copies) {
            remove_file(*paths_, copy);
        }
    } catch (const Error&) {
        if (raise) {
            throw;
        }
    }
}

backup_batch::backup_batch(backup_writer* w, std::vector<std::string> paths) {
    if (w == nullptr || !w->has_list() || w->in_batch() || paths.empty()) {
        return;
    }
    // One batch at a time: an action run inside another's writes (a patch's
    // inner action) backs up on its own.
    writer_ = w;
    w->begin_batch(std::move(paths));
}

backup_batch::~backup_batch() {
    if (writer_ != nullptr) {
        writer_->end_batch(false);
    }
}

void backup_batch::finish() {
    if (writer_ != nullptr) {
        backup_writer* w = writer_;
        writer_ = nullptr;
        w->end_batch(true);
    }
}

component_backup::component_backup(const std::string& folder, int n, Case_ins::resolver& paths)
    : writer_(backup_writer::component(folder, n, paths)) {}

component_backup::~component_backup() {
    try {
        writer_->close_list();
    } catch (...) {
        // As the last step left it.
    }
}

void backup_if_extant(backup_writer* w, const std::string& path) {
    if (w != nullptr) {
        w->backup_if_extant(path);
    }
}

out_file open_for_writing_probed(backup_writer* w, bool backup, const std::string& path,
                                 const target_probe& p) {
    backup_writer* by = backup ? w : nullptr;
    if (by != nullptr) {
        check_stop();
    }
    refuse_nul_path(path);
    if (game_files_only(w) && !p.paths->inside_game(p.target)) {
        throw Failure(path + ": destination outside the game folder");
    }
    if (by != nullptr) {
        by->backup_probed(path, p);
    }
    out_file f;
    if (!p.exists) {
        f = out_file::create_probed(p, 0666, true);
    } else {
        // The owner's write permission is enough for a read-only game file to
        // be replaced again later.
        f = out_file::create_probed(p, (p.st.st_mode & 07777) | S_IWUSR, false);
    }
    if (by != nullptr) {
        f.backed_up_ = path;
        f.backed_up_by_ = by;
    }
    return f;
}

out_file open_for_writing_internal(Case_ins::resolver& paths, backup_writer* w, bool backup,
                                   const std::string& path, bool bytes_mode) {
    (void)bytes_mode;  // no line-end translation on this platform
    if (backup && w != nullptr) {
        check_stop();
    }
    return open_for_writing_probed(w, backup, path, probe_target(paths, path, game_files_only(w)));
}

out_file open_for_writing(Case_ins::resolver& paths, backup_writer* w, const std::string& path,
                          bool bytes_mode) {
    return open_for_writing_internal(paths, w, true, path, bytes_mode);
}

void write_file(Case_ins::resolver& paths, backup_writer* w, const std::string& path,
                std::string_view bytes) {
    out_file f = open_for_writing(paths, w, path, true);
    f.write(bytes);
    f.commit();
}

void write_file_atomically(Case_ins::resolver& paths, const std::string& path,
                           const std::string& bytes, bool executable, bool durable) {
    out_file f = out_file::create(paths, nullptr, path, true, executable);
    f.write(bytes);
    f.commit(durable);
}

void reset_files() {
    process_facts& s = process();
    s.umask_known = false;
    s.pid = 0;
    s.nameless = -1;
}

}  // namespace Util
