#pragma once
// File-system calls that accept Windows-style paths, and the resolver of names
// written in the wrong letter case.
//
// Game folders copied from Windows spell their file names in any case, and mods
// name them in any other. The resolver gives a path the spelling the folders
// really hold: the exact spelling when it exists, else, component by component,
// the first name in sorted order that equals it without regard to case. Each
// folder is listed once, into an index of its names by lower-cased name; after
// that a lookup is a hash lookup per component. The program's own creations,
// deletions and renames keep the indexes current (note_created, note_removed);
// a change made by anything else (a shell command) is seen after forget().
//
// The system calls below turn backslashes into slashes and otherwise pass the
// name through as written; their failures reach the caller as Sys_error
// ("name: reason"). Those that create or delete a name tell the index of the
// resolver they are handed.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

namespace Case_ins {

std::string backslash_to_slash(std::string text);

// The path resolver of a game folder: the folder indexes, and the folder a path
// is judged inside or outside of (the current folder of the run, which is the
// game folder). The run owns one (Main::run::paths) and hands it to every file
// call that resolves a name or keeps the indexes current; the loaded game
// refers to it (Load::game::paths), and the backed-up writer holds the one it
// was made with, so that the game's lookups, the installer's writes and the
// uninstaller's restore find the same spellings. Two resolvers of one folder
// would disagree after a write, so code is handed the run's rather than making
// its own; a test makes one of its own. What the run knows of the folder
// besides its names lives here too: the files held in memory, which its reads
// find first, and the writers' upkeep of each folder (files.cpp).
class resolver {
public:
    resolver();
    ~resolver();
    resolver(resolver&&) noexcept;
    resolver& operator=(resolver&&) noexcept;
    resolver(const resolver&) = delete;
    resolver& operator=(const resolver&) = delete;

    // The path with backslashes turned into slashes and each existing component
    // in the spelling found on disk. Components after the first one that does
    // not exist (or that is not a folder when more follow) are kept as written,
    // so a new file goes beside its existing relatives. "." and ".." are taken
    // as written.
    std::string resolve(const std::string& path);

    // The absolute form of path, made from the text and the current folder: "."
    // and ".." taken as written, repeated slashes dropped, no trailing slash,
    // the root being the empty text. False when path is relative and the
    // current folder cannot be told.
    bool absolute_form(const std::string& path, std::string& out);

    // Whether the index says that nothing is at path, which resolve() has given
    // already: its folder has been listed and holds no name equal to its last
    // component without regard to case. False whenever the index cannot tell,
    // so a caller asks the file system then. Saves the failed status call of
    // each new file a run writes; changes made by others are seen after forget().
    bool known_missing(const std::string& resolved);

    // Index upkeep: a name now exists at path (as spelled on disk), or no
    // longer does.
    void note_created(const std::string& path);
    void note_removed(const std::string& path);
    // Drops every folder index and the remembered current folder (not the
    // in-memory files nor the writers' upkeep, which no other program changes).
    void forget();

    // Files held in memory by name, in slash form (the built-in TP2 library,
    // INLINED_FILE): a read of that name finds one before any file on disk.
    std::unordered_map<std::string, std::string>& inlined_files();

    // The writers' upkeep of the folders (foundation/files.cpp). True the
    // first time it is asked for a folder: the stale temporaries there are
    // then swept, once a run.
    bool first_sweep(const std::string& folder);
    // Whether the file system of folder makes files without a name, as far as
    // a write there has found out; the writer tells when it made none.
    bool makes_nameless(const std::string& folder) const;
    void note_no_nameless(const std::string& folder);

    // Where a write of a path goes (foundation/write_path.h tells the rules).
    // The file a write of path replaces, in the spelling on disk: the path
    // resolved, then followed along its links (Util::followed_links).
    std::string write_target(const std::string& path);
    // Whether path (as the file system takes it) lies inside the game folder.
    bool inside_game(const std::string& path);
    // The file a write of path replaces (write_target), refused with
    // Failure("<path>: destination outside the game folder") when it lies
    // outside the game folder: a link leading out of the game is refused like a
    // name that climbs out of it. A name holding a NUL byte is refused first.
    std::string refuse_outside_game(const std::string& path);

private:
    struct indexes;
    std::unique_ptr<indexes> d_;
};

struct file_closer {
    void operator()(std::FILE* f) const {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

struct dir_closer {
    void operator()(DIR* d) const {
        if (d != nullptr) {
            ::closedir(d);
        }
    }
};
using dir_ptr = std::unique_ptr<DIR, dir_closer>;

// Streams. Text and byte streams are the same on this platform; the _gen forms
// take open(2) flags and permission bits.
file_ptr perv_open_out(resolver& paths, const std::string& path);
file_ptr perv_open_out_bin(resolver& paths, const std::string& path);
file_ptr perv_open_out_gen(resolver& paths, int flags, mode_t perm, const std::string& path);
file_ptr perv_open_in(const std::string& path);
file_ptr perv_open_in_bin(const std::string& path);
file_ptr perv_open_in_gen(resolver& paths, int flags, mode_t perm, const std::string& path);

// A file descriptor from open(2).
int unix_openfile(resolver& paths, const std::string& path, int flags, mode_t perm);
struct stat unix_stat(const std::string& path);
void unix_chmod(const std::string& path, mode_t mode);
void unix_unlink(resolver& paths, const std::string& path);
void unix_mkdir(resolver& paths, const std::string& path, mode_t mode);
dir_ptr unix_opendir(const std::string& path);

}  // namespace Case_ins
