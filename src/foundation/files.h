#pragma once
// Files and folders: whole-file reads, existence tests, copies, folder creation
// and listing, and the backed-up writer through which every game file is written.
//
// Paths have their backslashes turned into slashes and are resolved without
// regard to letter case before they reach the file system, by the resolver
// each call is handed first (the game's: Case_ins::resolver), which the calls
// that create or delete a file keep current; so a write to a name that exists
// in another letter case goes to the existing spelling. A call handed a writer
// as well is handed the resolver the writer was made with.
//
// The backed-up writer (backup_writer). While component n of a TP2 file runs,
// its writer owns the backup folder <backup>/<n>: the first opening for writing
// of a path in that component copies the file's old contents into the folder
// (when there is a file) and then appends the path to the uninstall list
// <backup>/<n>/UNINSTALL.<n>, one line per path in the order of first opening;
// a path stands once however its letter case is written. The line forms, and
// their reader, are in foundation/uninstall_list.h: a line is the path alone
// when its copy is under the path's base name, else the path, a tab and the
// copy's name.
//
// The second form is written when the first form's copy name is taken already in
// this component (another path with the same base name, compared without regard
// to case, or one of the folder's own records UNINSTALL.<n>, UNSETSTR.<n>,
// ARGS.<n>, READLN.<n>), when a file of that name is already in the folder but
// the path has nothing to copy (a copy left behind by a stopped uninstall must
// not be taken for the path's old contents), and for a path holding a tab; the
// copy is then named <base name>~<k> with the smallest k from 2 up that is free.
//
// Order makes every step safe to stop: a copy is complete and on disk before its
// path is listed, and the line is on disk before the caller changes the file, so
// the uninstaller never finds a changed file it does not know, nor a listed path
// whose copy is missing or partial. A file that exists is written to a temporary
// name in its own folder (".quenk-tmp-<pid>-XXXXXX") and renamed over the target
// when the writer commits; a new file is written as a file without a name in its
// folder and given its name at the commit, which fails rather than replace a
// file that appeared meanwhile (that one is then backed up first). So a failure
// or an abandoned write leaves the old file, or none; the temporary files of a
// process that no longer runs are removed by the next run that writes into their
// folder.
//
// A backup copy is a second name of the old file (a hard link) where the backup
// folder is on the file system of the file and nothing else shares the file;
// else a copy of its bytes. The writer never changes a file in place (it puts a
// new file in its place), so the old file keeps its bytes for as long as the
// backup folder names it; a component that backed up a file it then left alone
// turns the link into a copy of its own when it ends, so no later change of the
// game file by another program reaches the backup.
//
// Backups ahead (backup_batch). An action that will write many files names them
// first: the files that exist are backed up together, then made durable with one
// wait for the disk, then listed together with one more, before any of them
// changes. The list may then name, for a while, files the action does not write
// in the end (a condition failed); their copies hold their bytes as they are, so
// a restore from that list changes nothing of them. When the action ends, the
// list is replaced by one that names exactly the paths written, in the order of
// their first opening, and the copies nobody needs are deleted. Each copy name
// is the one the path gets when it is backed up on its own; where the order of
// the writes would have given another, the path is backed up on its own.
//
// Outside a component, the folder named by "--backup" gets copies but no list.
//
// While a component's writer is in force, every file written is a game file of
// the component and must stay in the game folder (the current folder, see
// foundation/write_path.h): a path whose file (its spelling on disk, links
// followed) lies outside it is refused with Failure("<path>: destination
// outside the game folder") before it is listed or anything is made, whichever
// action writes it. The writer's own copies and the program's records
// (write_file_atomically) are not game files. Outside a component (the tools,
// and the string tables the player names on the command line, saved with the
// "--backup" writer) a write goes wherever it is asked to.
//
// No writer is in force by itself: each write that backs up or keeps to the
// game folder is handed its writer (in_force, w) by the caller, the running
// component's (owned by the installer's component object, a layer above) or
// the "--backup" writer (owned by the driver's run, handed to each tool); null
// meaning none: the write goes where it is told and nothing is backed up.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/util.h"

namespace Case_ins {
class resolver;
}

namespace Util {

class backup_writer;

// Backslashes to slashes.
std::string slashes(std::string path);

// The whole file at path; Sys_error when it cannot be opened or read. No size
// limit, no messages: the raw reader under the parsers.
std::string read_whole_file(Case_ins::resolver& paths, const std::string& path);

// The whole contents of a file, or of the in-memory file of that name: with the
// messages of a load, under the timer "loading files", and at most 16,777,211
// bytes. Failures print "ERROR: error loading [%s]\n" and reach the caller.
std::string load_file(Case_ins::resolver& paths, const std::string& name);
constexpr long long max_load_size = 16777211;

// The size from the file's status, or -1 when it cannot be read: the program's
// existence test.
long long file_size(Case_ins::resolver& paths, const std::string& path);
bool file_exists(Case_ins::resolver& paths, const std::string& path);
bool is_directory(Case_ins::resolver& paths, const std::string& path);

// Copies a file of any size through one 10,240-byte buffer. The destination is
// replaced whole at the end (a failed copy leaves it as it was); copying a file
// onto itself leaves it alone. A new copy gets the process's default mode plus
// the source's execute bits. durable: the copy is on disk before this returns.
// A component's writer in force keeps the destination in the game folder.
void copy_large_file(Case_ins::resolver& paths, const backup_writer* in_force,
                     const std::string& source, const std::string& destination,
                     bool durable = false);
constexpr std::size_t copy_buffer_size = 10240;

// Puts a backup copy back at path, replacing the file whole (a failure leaves
// it as it was), with the messages of copy_large_file. Where the copy and the
// file are on one file system the copy itself takes the path's name as a
// second name (the copy stays in its folder): no bytes are copied, no room is
// needed on a full disk, and the file gets back the permissions the copy
// holds (an original's own, for a copy that is a link to the original).
// Elsewhere, a copy of its bytes as copy_large_file makes.
void put_back_copy(Case_ins::resolver& paths, const backup_writer* in_force,
                   const std::string& copy, const std::string& path);

// Creates every folder along path; existing ones are fine, other failures print
// "Problem %s on %s: util\n" and the next prefix is still tried.
void recursive_mkdir(Case_ins::resolver& paths, const std::string& path, mode_t permissions);

// Every entry of the folder, "." and ".." included, in the reverse of the
// system's order; what was read (or nothing) when it cannot be read.
std::vector<std::string> list_of_files_in_directory(Case_ins::resolver& paths,
                                                    const std::string& folder);

// Exactly count bytes between a descriptor and a buffer; moving 0 bytes fails
// with "read %d of %d bytes from [%s]" or "write %d of %d bytes from [%s]".
void my_read(std::size_t count, int fd, char* buffer, const std::string& name);
void my_write(std::size_t count, int fd, const char* buffer, const std::string& name);

// What a write of path finds, decided once before anything is made: the file it
// replaces (the resolver's write_target: the spelling on disk, links followed)
// and its status when something is there. While a component runs (game_only),
// a target outside the game folder is refused with Failure("<path>: destination
// outside the game folder"); a name with a NUL byte always is. The writer made
// from the probe tells its creations to the same resolver.
struct target_probe {
    std::string target;
    bool exists = false;
    struct stat st {};
    Case_ins::resolver* paths = nullptr;  // the one that probed it, never null after
};
target_probe probe_target(Case_ins::resolver& paths, const std::string& path, bool game_only);

// A file being written. Bytes go to a temporary file beside the target; commit()
// renames it over the target. Destroyed uncommitted (a failure on the way), it
// removes the temporary and the target stays as it was. The target is the
// path's write_target: a symbolic link is the file the link points to, so the
// link stays; a name with a NUL byte, and with a component's writer in force
// a target outside the game folder, is refused before anything is made.
class out_file {
public:
    out_file() = default;
    out_file(out_file&& other) noexcept;
    out_file& operator=(out_file&& other) noexcept;
    out_file(const out_file&) = delete;
    out_file& operator=(const out_file&) = delete;
    ~out_file();

    void write(std::string_view bytes);
    void printf(const char* fmt, ...) QUENK_PRINTF(2, 3);
    // Puts the bytes in place. A failure leaves the old target and raises.
    // durable: the bytes and the new name are on disk before it returns.
    void commit(bool durable = false);
    // Drops what was written; the target stays as it was.
    void abandon();

    bool is_open() const { return fd_ >= 0; }
    // The target, in the spelling it is written to.
    const std::string& path() const { return target_; }

    // A writer for path. keep_mode: an existing target keeps its mode exactly
    // (else it gains the owner's write permission). A new target gets the
    // process's default mode, executable when asked.
    static out_file create(Case_ins::resolver& paths, const backup_writer* in_force,
                           const std::string& path, bool keep_mode, bool executable = false);
    // A writer for path whose result gets exactly these permission bits.
    static out_file create_with_mode(Case_ins::resolver& paths, const backup_writer* in_force,
                                     const std::string& path, mode_t mode);

    // A writer for the probed target; mode is exact, or the permissions a new
    // file gets with the process's umask applied when perm is true.
    static out_file create_probed(const target_probe& p, mode_t mode, bool perm);

private:
    friend out_file open_for_writing_probed(backup_writer* w, bool backup, const std::string& path,
                                            const target_probe& p);
    void flush_buffer();
    void close_and_remove();
    bool put_new_in_place(int fd);

    int fd_ = -1;
    std::string target_;
    std::string temp_;  // empty for a file without a name yet
    std::string buffer_;
    mode_t mode_ = 0;
    bool perm_ = false;                      // mode_ still gets the umask
    bool new_target_ = false;                // nothing was at the target when it was opened
    std::string backed_up_;                  // the path the backed-up writer listed for it
    backup_writer* backed_up_by_ = nullptr;  // that writer
    Case_ins::resolver* paths_ = nullptr;    // told of the target and temporary
};

// The name pattern of a temporary file in folder (a prefix ending in '/', or
// empty for the current folder), for mkstemp: ".quenk-tmp-<pid>-XXXXXX".
std::string temp_pattern(const std::string& folder);
// Removes from folder the temporary files of our own name pattern whose
// process no longer runs; once per folder and run.
void remove_stale_temps(Case_ins::resolver& paths, const std::string& folder);

// Deletes path (Sys_error when it cannot), as one counted file operation.
// durable: the deletion is on disk before it returns, so that a later step
// may rely on the file staying gone after a power loss.
void remove_file(Case_ins::resolver& paths, const std::string& path, bool durable = false);
// Empties path in place (Sys_error when it cannot), as one counted file
// operation: unlike a replacement, it needs no room on a full disk. durable:
// on disk before it returns.
void empty_file(Case_ins::resolver& paths, const std::string& path, bool durable = false);
// Puts everything written so far on disk (the file system of the current
// folder), so a later record can rely on it surviving a power loss.
void sync_files();
// The same for the file systems that hold these folders, one wait each.
void sync_folders(const std::vector<std::string>& folders);

// Whether the folder index says nothing is at path (resolver::known_missing):
// an existence test without a system call, for the program's own folders
// (another program's new file in a game folder is seen only by asking the
// file system). False when the index cannot tell.
bool known_missing(Case_ins::resolver& paths, const std::string& path);

// The folder <backup>/<n> of component n, and the path of one of its records,
// <backup>/<n>/<name>.<n> (UNINSTALL, UNSETSTR, ARGS, READLN).
std::string component_folder(const std::string& backup, long long n);
std::string record_path(const std::string& backup, long long n, const char* name);

// The backed-up writer of one backup folder.
class backup_writer {
public:
    // Component n's folder <folder>/<n>, made if missing, with its uninstall
    // list started afresh: the caller has put back whatever an older list
    // named. A list that cannot be opened prints "WARNING: unable to open
    // [%s]: %s\nWill be unable to UNINSTALL later.\n" and the component runs
    // without one (copies are still made). paths: the game's resolver, which
    // finds the files written and judges them inside the game folder, as the
    // restore of the folder then does.
    static std::unique_ptr<backup_writer> component(const std::string& folder, int n,
                                                    Case_ins::resolver& paths);
    // The folder "--backup" names: copies, no list.
    static std::unique_ptr<backup_writer> copies_only(const std::string& folder,
                                                      Case_ins::resolver& paths);
    ~backup_writer();
    backup_writer(const backup_writer&) = delete;
    backup_writer& operator=(const backup_writer&) = delete;

    const std::string& dir() const { return dir_; }
    bool has_list() const { return list_ != nullptr; }
    // The resolver the writer finds and judges its paths with.
    Case_ins::resolver& paths() const { return *paths_; }
    // A component's writer: the files written while it is in force are game
    // files, refused outside the game folder.
    bool game_files_only() const { return game_files_only_; }
    // The backup step: the first time path is seen, copies it into the folder
    // when it exists and lists it. A failed copy prints "ERROR: error copying
    // [%s]\n" and is raised; a line that cannot be written is raised.
    void backup_if_extant(const std::string& path);
    // Closes the list; later backups list nothing.
    void close_list();

    // The backup step of a path already probed (open_for_writing).
    void backup_probed(const std::string& path, const target_probe& p);
    // A path listed as new whose file turned up before it was put in place:
    // its bytes are copied under the listed name, on disk with the line.
    void back_up_late(const std::string& path);

    // Backups ahead (see the top of this file and backup_batch).
    bool in_batch() const;
    void begin_batch(std::vector<std::string> paths);
    void end_batch(bool raise);

private:
    struct details;
    backup_writer();
    std::pair<std::string, bool> copy_name_for(const std::string& path, bool will_copy,
                                               bool alone) const;
    bool name_on_disk(const std::string& name, bool alone) const;
    void write_lines(const std::string& text, bool sync);
    void note_line(const std::string& key, const std::string& line);
    void prepare_from(std::size_t at);
    void prepare_one(const std::string& path, const std::string& key, long long& bytes,
                     std::vector<std::string>& made);
    void list_prepared(const std::vector<std::string>& made);
    void drop_unlisted(const std::vector<std::string>& made);
    bool take_prepared(const std::string& path, const std::string& key, const target_probe& p);
    void give_up_prepared(const std::string& key);
    void rewrite_list(bool keep_prepared);
    void separate_links();

    std::string dir_;
    Case_ins::resolver* paths_ = nullptr;
    bool game_files_only_ = false;
    std::FILE* list_ = nullptr;
    std::string list_path_;
    std::unique_ptr<details> d_;
    // Upper-cased names of the folder taken in this component.
    std::unordered_set<std::string> used_names_;
};

// For its life, w (the writer in force) backs up ahead the files of paths (in
// the order the writes will open them; see the top of this file). Nothing when
// w is null or keeps no list, or a batch is open already. Its end puts the
// list right; finish() does the same and raises what goes wrong.
class backup_batch {
public:
    backup_batch(backup_writer* w, std::vector<std::string> paths);
    ~backup_batch();
    backup_batch(const backup_batch&) = delete;
    backup_batch& operator=(const backup_batch&) = delete;
    void finish();

private:
    backup_writer* writer_ = nullptr;
};

// Component n's writer for the life of the object; its end closes the list.
// The component that owns it hands it to each write it makes.
class component_backup {
public:
    component_backup(const std::string& folder, int n, Case_ins::resolver& paths);
    ~component_backup();
    component_backup(const component_backup&) = delete;
    component_backup& operator=(const component_backup&) = delete;
    backup_writer& writer() { return *writer_; }

private:
    std::unique_ptr<backup_writer> writer_;
};

// The backup step of w; nothing when w is null. Also called before a file is
// replaced by other means.
void backup_if_extant(backup_writer* w, const std::string& path);
// Opens path for writing with w in force, after w's backup step when backup is
// true. bytes_mode selects a byte stream; text is written unchanged on this
// platform too.
out_file open_for_writing_internal(Case_ins::resolver& paths, backup_writer* w, bool backup,
                                   const std::string& path, bool bytes_mode);
out_file open_for_writing(Case_ins::resolver& paths, backup_writer* w, const std::string& path,
                          bool bytes_mode);
// The same for a path probed just before (probe_target, game_only or not):
// nothing changed on the way, so the one probe serves both.
out_file open_for_writing_probed(backup_writer* w, bool backup, const std::string& path,
                                 const target_probe& p);
// Backs up (through w) and replaces path with bytes in one step.
void write_file(Case_ins::resolver& paths, backup_writer* w, const std::string& path,
                std::string_view bytes);

// Replaces path with bytes through a temporary file in the same folder renamed
// over it, so a failure never leaves a half-written or missing file. A new file
// gets the process's default mode (executable when asked); an existing one keeps
// its mode. No backup, and no game folder to stay in: for the program's own
// records and the tools' outputs. durable: on disk before it returns (the
// records a stopped run is put right from).
void write_file_atomically(Case_ins::resolver& paths, const std::string& path,
                           const std::string& bytes, bool executable = false, bool durable = false);

// Asks the facts of the process again at the next write (the umask, the
// process id, whether files without a name can be named): for the tests,
// which change the umask between cases.
void reset_files();

}  // namespace Util
