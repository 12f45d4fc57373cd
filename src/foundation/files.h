#pragma once
// Files and folders: whole-file reads, existence tests, copies, folder creation
// and listing, and the backed-up writer through which every game file is written.

#include <string>

namespace Util {

// The whole file at path (backslashes turned into slashes); Sys_error when it
// cannot be opened or read. No size limit, no messages: the raw reader under
// load_file and the parsers.
std::string read_whole_file(const std::string& path);

// The size from the file's status, or -1 when it cannot be read.
long long file_size(const std::string& path);

// Replaces path with bytes through a temporary file in the same folder renamed
// over it, so a failure never leaves a half-written or missing file. A new file
// gets the process's default mode (executable when asked); an existing one keeps
// its mode.
void write_file_atomically(const std::string& path, const std::string& bytes,
                           bool executable = false);

// Backslashes to slashes.
std::string slashes(std::string path);

}  // namespace Util
