#pragma once
// Where a write of a path really goes, decided before any byte is written.
//
// A name holding a NUL byte (a variable read with READ_ASCII keeps its NUL
// padding) would reach the system cut at that byte and write or delete another
// file, so it is refused. A path that is a symbolic link is written at the file
// the link points to, so the link itself stays.
//
// The writer and the uninstaller find a path's file through the write_target of
// one resolver, so that a restore, a rollback and a recovery put back or delete exactly the
// file the component wrote, whatever letter case the mod used.
//
// The game folder is the current folder of the run. A path lies inside it when
// its text, made absolute from the current folder with "." and ".." taken as
// written, names that folder or something below it: "override/../x.itm" and an
// absolute path below the current folder are inside, "../x.itm" is not. The
// text decides, not the folders' own links.

#include <sys/stat.h>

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

// The end of path's chain of links, as followed_links finds it, with its
// status when something is there: one lstat for a path that is no link.
struct link_end {
    std::string path;
    bool exists = false;
    struct stat st {};
};
link_end follow_links(const std::string& path);

// The file a write of path replaces, where path lies against the game folder,
// and the refusal of a write outside it are asked of the game's path resolver
// (Case_ins::resolver::write_target, inside_game, refuse_outside_game), which
// follows these rules.

}  // namespace Util
