#pragma once
// Where a write of a path really goes, decided before any byte is written.
//
// A name holding a NUL byte (a variable read with READ_ASCII keeps its NUL
// padding) would reach the system cut at that byte and write or delete another
// file, so it is refused. A path that is a symbolic link is written at the file
// the link points to, so the link itself stays.

#include <string>

namespace Util {

// Fails with Failure("<path>: file name holds a NUL byte") when path holds one.
// Called at the entry of every writer and deleter of files named by a mod.
void refuse_nul_path(const std::string& path);

// The file a write of path replaces: path itself unless it is a symbolic link,
// else the end of the chain of links (a relative link read from the link's own
// folder). The system's error naming path for a chain that never ends or a
// link that cannot be read.
std::string followed_links(const std::string& path);

}  // namespace Util
