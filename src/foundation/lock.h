#pragma once
// One changing run per game folder. A run that writes files of the game
// folder (installs, uninstalls, saves the string tables, extracts or compiles
// files, rebuilds the archives) holds an advisory lock (flock) on the file
// Quenk.lock in the current folder, the game folder, for its whole life; a
// second such run is refused at once, a run that only reads is not. The
// kernel drops the lock when the process ends, however it ends, so a killed
// run never leaves the folder locked; the file itself is removed when the
// lock is let go, and a file left by a killed run is taken over.

#include <string>

namespace Util {

inline constexpr const char* lock_file_name = "Quenk.lock";

class folder_lock {
public:
    // Takes the lock on folder/Quenk.lock. Another run holding it:
    // Failure("another Quenk run is changing this game folder; wait for it
    // to end, then run again"); a lock file that cannot be made: Sys_error.
    explicit folder_lock(const std::string& folder);
    ~folder_lock();
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace Util
