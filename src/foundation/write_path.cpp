/*
 * Finds the file a write will really land on and refuses one outside the game folder. The chain
 * walk in follow_links underlies everything: followed_links keeps its path alone, and the
 * resolver's write_target feeds it a name the resolver has already resolved. refuse_outside_game
 * then runs the steps in a fixed order: NUL check, link following, folder test.
 */
#include "foundation/write_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"

namespace Util {

namespace {

// The system follows at most this many links in one name; so do we.
constexpr int max_links = 40;

// readlink cuts a long target silently and adds no terminator, so a completely filled buffer may
// hold a truncated name. The length is accepted once at least one byte stays free: a 256-byte
// target fills the first buffer and is read again with 512.
std::string read_link(const std::string& path) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            raise_sys_error(path);
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<std::size_t>(n));
        }
        buf.resize(buf.size() * 2);
    }
}

// Without a known current folder: relative text whose ".." never climb above
// its start.
bool stays_below_start(const std::string& p) {
    if (!p.empty() && p[0] == '/') {
        return false;
    }
    long long depth = 0;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos) {
            end = p.size();
        }
        const std::string_view part(p.data() + start, end - start);
        if (part == "..") {
            // The depth may return to zero but not pass it: "a/../b" goes 1, 0, 1 and stays below,
            // while "a/../../b" goes 1, 0, -1 and is refused at once, whatever follows.
            if (--depth < 0) {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

void refuse_nul_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw Failure(path + ": file name holds a NUL byte");
    }
}

std::string followed_links(const std::string& path) {
    return follow_links(path).path;
}

link_end follow_links(const std::string& path) {
    link_end end;
    std::string p = path;
    for (int hops = 0; hops <= max_links; ++hops) {
        // A failed lstat ends the walk without an error, so a file still to be created, or a link
        // whose target is missing, yields the name reached with exists left false.
        if (::lstat(p.c_str(), &end.st) != 0) {
            end.path = std::move(p);
            return end;
        }
        if (!S_ISLNK(end.st.st_mode)) {
            end.path = std::move(p);
            end.exists = true;
            return end;
        }
        std::string target = read_link(p);
        if (target.empty() || target[0] == '/') {
            p = std::move(target);
        } else {
            // A relative target counts from the link's folder: "override/a.itm" pointing to
            // "b.itm" becomes "override/b.itm". A link without a slash in its name leaves the
            // target as it is.
            const std::size_t slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
        }
    }
    errno = ELOOP;
    raise_sys_error(path);
}

}  // namespace Util

namespace Case_ins {

std::string resolver::write_target(const std::string& path) {
    return Util::followed_links(resolve(path));
}

bool resolver::inside_game(const std::string& path) {
    std::string where;
    std::string game;
    // Both sides are made absolute so that a prefix comparison can decide. The character after the
    // prefix must be a slash, or else "/games/bg2/x" would pass as lying inside "/games/bg".
    if (!absolute_form(path, where) || !absolute_form(".", game)) {
        return Util::stays_below_start(Util::slashes(path));
    }
    // The folder itself is no file to write, but its write fails on its own.
    return where.compare(0, game.size(), game) == 0 &&
           (where.size() == game.size() || where[game.size()] == '/');
}

std::string resolver::refuse_outside_game(const std::string& path) {
    Util::refuse_nul_path(path);
    // The test applies to the link's end and not to the given name, so a link in the game folder
    // that points elsewhere is refused too.
    std::string target = write_target(path);
    if (!inside_game(target)) {
        throw Util::Failure(path + ": destination outside the game folder");
    }
    return target;
}

}  // namespace Case_ins
