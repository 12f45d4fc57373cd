#pragma once
// What the two halves of the file module share (files.cpp: reading, writing,
// copies; backup.cpp: the backed-up writer): the facts of the process a write
// needs and a few steps of a write. Nothing outside those two files includes
// it. What a write learns of a folder is kept by the folder's resolver.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "foundation/files.h"

namespace Util::files_detail {

// Asked of the system once in the process: its umask and id (neither changes
// while it runs), and whether a file without a name can be given one
// (/proc/self/fd). The serial of temporary names only grows, so that a name
// is never offered twice in the process.
struct process_facts {
    mode_t umask = 0;
    bool umask_known = false;
    pid_t pid = 0;
    int nameless = -1;
    unsigned temp_serial = 0;
};

process_facts& process();

// With a component's writer in force, every file written is a game file and
// stays in the game folder. The program's own records (backup copies, the
// journal, the lists' companions) go where it decides: their writes are
// handed no writer in force, or probe with game_only false.
bool game_files_only(const backup_writer* in_force);

// Asked of the system once in the process (reset_files() asks again).
mode_t process_umask();
pid_t own_pid();

// The text after the path's last slash; the text up to and with it ("" for
// none).
std::string base_name(const std::string& path);
std::string folder_prefix(const std::string& path);

// Makes the folder entry of a name just created or renamed durable.
void sync_folder_of(const std::string& path);
// Everything written so far on the file system of folder, on disk; false
// when that cannot be done.
bool sync_file_system(const std::string& folder);

// A free temporary name in folder, of the pattern temp_pattern makes.
std::string fresh_temp_name(const std::string& folder);

// Whether a file of this name is in folder: the index answers for a name it
// knows to be missing (for the program's own folders).
bool in_folder(Case_ins::resolver& paths, const std::string& folder, const std::string& name);

// The copy step of copy_large_file, without its messages: the source already
// stated, its bytes into destination (whole or not at all).
void copy_bytes(const std::string& src, const std::string& source_name, const struct stat& ss,
                const target_probe& dst, bool durable);

// The same file; the same file with the same bytes, as far as its status says.
bool same_file(const struct stat& a, const struct stat& b);
bool unchanged(const struct stat& a, const struct stat& b);

}  // namespace Util::files_detail
