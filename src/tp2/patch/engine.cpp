#include "tp2/patch/engine.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/stop.h"

namespace Tp {

engine_state::engine_state(Dc::strings& strings, Bcs::ids_cache& ids, Var::store& vars)
    : read_line(read_stdin_line), strings_(&strings), ids_(&ids), vars_(&vars) {
    patch_macros.reserve(10);
    action_macros.reserve(10);
    patch_include_cache.reserve(5);
}

std::optional<std::string> read_stdin_line_or_end() {
    // Byte by byte from the descriptor: a program run after us still reads the
    // answers that follow.
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) {
            // Ctrl-C while waiting for an answer stops the run here.
            Util::check_stop();
            continue;
        }
        if (n <= 0) {
            if (line.empty()) {
                return std::nullopt;
            }
            break;
        }
        if (c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

std::string read_stdin_line() {
    return read_stdin_line_or_end().value_or(std::string());
}

}  // namespace Tp
