/*
 * Supplies the Linux answers to platform questions: viewing commands, file patterns and the
 * platform variables. The path helpers turn backslashes into slashes before a shell or glob(3)
 * could read them as escapes.
 */
#include "foundation/arch.h"

#include <glob.h>
#include <sys/utsname.h>

#include <cstring>

#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"

namespace Arch {

const std::vector<std::string>& default_game_paths() {
    // Static because callers receive a reference to it.
    static const std::vector<std::string> none;
    return none;
}

std::string backslash_to_slash(std::string text) {
    return Util::slashes(std::move(text));
}

// "VIEW docs\a.txt" keeps " docs\a.txt" after the word and becomes "xdg-open docs/a.txt". The
// replacement begins with none of the three words, so later turns of the loop leave it alone.
std::string handle_view_command(const std::string& command, bool skip) {
    std::string r = command;
    for (const char* word : {"VIEW", "NOTEPAD", "EXPLORER"}) {
        std::size_t n = std::strlen(word);
        if (r.size() >= n && Util::equal_ci(std::string_view(r).substr(0, n), word)) {
            // What follows is a path, written as on Windows more often than
            // not; the shell would take its backslashes for escapes.
            r = view_command + backslash_to_slash(r.substr(n));
        }
    }
    // A difference from the input means a word was replaced; other commands pass through even with
    // skip.
    if (skip && r != command) {
        return std::string();
    }
    return r;
}

int glob(const std::string& pattern, const std::function<void(const std::string&)>& action) {
    // Leaves room in the 1,024-byte buffer for the closing NUL.
    if (pattern.size() > 1023) {
        return 1;
    }
    char buf[1024];
    std::memcpy(buf, pattern.data(), pattern.size());
    buf[pattern.size()] = '\0';
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (buf[i] == '\\') {
            buf[i] = '/';
        }
    }
    glob_t g;
    std::memset(&g, 0, sizeof g);
    // GLOB_MARK ends each folder match with a slash, which the loop uses to skip folders.
    int rc = ::glob(buf, GLOB_MARK, nullptr, &g);
    try {
        if (rc == 0) {
            for (std::size_t i = 0; i < g.gl_pathc; ++i) {
                std::string match = g.gl_pathv[i];
                if (!match.empty() && match.back() == '/') {
                    continue;
                }
                action(match);
            }
        }
    } catch (...) {
        ::globfree(&g);
        // The match list is freed before an exception from action travels on.
        throw;
    }
    ::globfree(&g);
    return rc;
}

}  // namespace Arch

namespace Arch2 {

std::string quenk_arch() {
#if defined(__i386__) || defined(__x86_64__)
    return "x86";
#else
    struct utsname u;
    if (::uname(&u) == 0) {
        return u.machine;
    }
    return "unknown";
#endif
}

void associate_these(Var::store& vars) {
    vars.set_string("QUENK_ARCH", quenk_arch());
    vars.set_string("QUENK_OS", quenk_os);
}

}  // namespace Arch2
