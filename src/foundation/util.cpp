/*
 * Routes every message of the process to the screen, the log or both, and keeps the run-wide state
 * that goes with it, beside a few string helpers. The printf-style printers pass through emit,
 * which formats, and then emit_text, which picks the streams; the *_text printers enter at
 * emit_text directly. Both read the one the_output, so a change of mode or log takes effect with
 * the next message. init_log writes its header through these same printers, so the command line
 * must be set before it is called.
 */
#include "foundation/util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/version.h"

namespace Util {

namespace {

// The process's output; see util.h.
struct process_output {
    std::FILE* log_channel = nullptr;
    std::string log_file_name;
    bool modder_mode = true;
    bool silent_mode = false;
    int exit_status = 0;
    std::uint64_t messages = 0;
    std::vector<std::string> at_exit_commands;  // newest first
    std::vector<std::string> argv;              // the process's command line
};

process_output the_output;
// Null stands for stdout, which screen() resolves at each call.
std::FILE* screen_ = nullptr;
// Set while a screen_batch holds the flushes of a screen that is no terminal.
bool screen_batched = false;

// log_or_screen uses the screen only while no log is open; log prints nothing at all without one.
enum class route { both, log_or_screen, log };

// The message is counted before anything can drop it, which is what messages_asked promises. Each
// stream is flushed after its write, so the text has left the program's buffers even if the run
// dies right after; only the screen's flush can be held back, by a screen_batch.
void emit_text(route r, bool modder_only, std::string_view text) {
    process_output& s = the_output;
    ++s.messages;
    if (modder_only && !s.modder_mode) {
        return;
    }
    std::FILE* out = screen();
    bool to_screen = false;
    switch (r) {
        case route::both:
            to_screen = !s.silent_mode;
            break;
        case route::log_or_screen:
            to_screen = s.log_channel == nullptr;
            break;
        case route::log:
            to_screen = false;
            break;
    }
    if (to_screen) {
        std::fwrite(text.data(), 1, text.size(), out);
        if (!screen_batched) {
            std::fflush(out);
        }
    }
    if (s.log_channel != nullptr) {
        std::fwrite(text.data(), 1, text.size(), s.log_channel);
        std::fflush(s.log_channel);
    }
}

void emit(route r, bool modder_only, const char* fmt, va_list ap) {
    // A suppressed message is counted here and never formatted, which spares the cost of the
    // formatting. For the others the mode has now been checked, so emit_text gets false and does
    // the counting, once per message.
    if (modder_only && !the_output.modder_mode) {
        ++the_output.messages;
        return;
    }
    emit_text(r, false, vsprintf(fmt, ap));
}

}  // namespace

// Formats into a stack buffer first and allocates an exact one only when that is too small. The
// first pass runs on a copy, since vsnprintf uses up its va_list and the second pass still needs
// ap. A formatting error gives an empty string.
std::string vsprintf(const char* fmt, va_list ap) {
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) {
        return std::string();
    }
    // n leaves out the closing NUL, so 511 characters still fit in the 512 bytes, while 512 take
    // the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(n));
    }
    // One byte more than the text, for the NUL that vsnprintf writes; the resize then drops it.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string sprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vsprintf(fmt, ap);
    va_end(ap);
    return s;
}

#define QUENK_PRINTER(name, r, modder)   \
    void name(const char* fmt, ...) {    \
        va_list ap;                      \
        va_start(ap, fmt);               \
        emit(route::r, modder, fmt, ap); \
        va_end(ap);                      \
    }
QUENK_PRINTER(log_and_print, both, false)
QUENK_PRINTER(log_and_print_modder, both, true)
QUENK_PRINTER(log_or_print, log_or_screen, false)
QUENK_PRINTER(log_or_print_modder, log_or_screen, true)
QUENK_PRINTER(log_only, log, false)
QUENK_PRINTER(log_only_modder, log, true)
#undef QUENK_PRINTER

void log_and_print_text(std::string_view text) {
    emit_text(route::both, false, text);
}
void log_and_print_modder_text(std::string_view text) {
    emit_text(route::both, true, text);
}
void log_or_print_text(std::string_view text) {
    emit_text(route::log_or_screen, false, text);
}
void log_or_print_modder_text(std::string_view text) {
    emit_text(route::log_or_screen, true, text);
}
void log_only_text(std::string_view text) {
    emit_text(route::log, false, text);
}
void log_only_modder_text(std::string_view text) {
    emit_text(route::log, true, text);
}

bool modder_mode() {
    return the_output.modder_mode;
}
void set_modder_mode(bool on) {
    the_output.modder_mode = on;
}
bool silent_mode() {
    return the_output.silent_mode;
}
void set_silent_mode(bool on) {
    the_output.silent_mode = on;
}
int exit_status() {
    return the_output.exit_status;
}
void set_exit_status(int status) {
    the_output.exit_status = status;
}
std::uint64_t messages_asked() {
    return the_output.messages;
}
std::FILE* log_channel() {
    return the_output.log_channel;
}
const std::string& log_file_name() {
    return the_output.log_file_name;
}
void set_log_channel(std::FILE* f) {
    the_output.log_channel = f;
}
void set_command_line(std::vector<std::string> words) {
    the_output.argv = std::move(words);
}
const std::vector<std::string>& at_exit_commands() {
    return the_output.at_exit_commands;
}
std::vector<std::string> take_at_exit_commands() {
    std::vector<std::string> taken = std::move(the_output.at_exit_commands);
    the_output.at_exit_commands.clear();
    return taken;
}

// The log is closed first, because the assignment discards the only pointer to it kept here.
// screen_ and screen_batched lie outside the_output and keep their values.
void reset() {
    close_log();
    the_output = process_output{};
}

std::FILE* screen() {
    return screen_ != nullptr ? screen_ : stdout;
}
void set_screen(std::FILE* f) {
    screen_ = f;
}

// The terminal test is made once, here. Inside an outer batch that already holds the flushes was_
// is true, so the inner one keeps holding them and its end restores that state.
screen_batch::screen_batch() : was_(screen_batched) {
    screen_batched = was_ || ::isatty(fileno(screen())) == 0;
}

screen_batch::~screen_batch() {
    screen_batched = was_;
    // Writes out what the printers left in the buffer; an inner batch does this at its own end
    // too.
    std::fflush(screen());
}

// Backslashes become slashes only in the path that is opened; log_file_name() returns the name as
// the caller wrote it.
void init_log(const std::string& file_name, bool append) {
    process_output& s = the_output;
    std::string path = file_name;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Appended logs and new logs both get the process's default permissions.
    int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, append ? "a" : "w") : nullptr;
    if (f == nullptr) {
        // Copied before the close below, which may change errno.
        std::string err = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        std::fprintf(stdout, "WARNING: unable to open log file [%s]: %s: %s", file_name.c_str(),
                     path.c_str(), err.c_str());
        std::fflush(stdout);
        return;
    }
    // The old log is closed only once the new one is open, so after a failure the printers go on
    // writing to the old one.
    if (s.log_channel != nullptr) {
        std::fclose(s.log_channel);
    }
    // Must be set before the header is written, since log_only finds its stream here.
    s.log_channel = f;
    s.log_file_name = file_name;
    log_only("Quenk v %s Log\n\n", Version::version);
    for (const std::string& w : s.argv) {
        log_only(" %s", w.c_str());
    }
    log_only("\n");
}

void close_log() {
    if (the_output.log_channel != nullptr) {
        std::fclose(the_output.log_channel);
        the_output.log_channel = nullptr;
    }
}

// An equal command keeps its place in the queue: adding a, b, then a again leaves b, a. The
// comparison is exact, so a difference in case or blanks makes another command.
void add_at_exit(const std::string& command) {
    for (const std::string& c : the_output.at_exit_commands) {
        if (c == command) {
            return;
        }
    }
    the_output.at_exit_commands.insert(the_output.at_exit_commands.begin(), command);
}

// Each byte maps to one byte, so the length never changes: 0xE9 becomes 0xC9, while 0xDF and 0xFF
// stay as they are.
std::string uppercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = upper_char(c);
    }
    return out;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = lower_char(c);
    }
    return out;
}

// A path that ends in a separator gives an empty name: "a/b/" yields "".
std::string leaf_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// separators is a set of single characters, not one string: "a, b" split at ", " gives a and b.
// Text that is empty or all separators gives an empty list.
std::vector<std::string> split_at(std::string_view text, const char* separators) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, i);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        out.emplace_back(text.substr(start, end - start));
        i = end;
    }
    return out;
}

bool equal_ci(std::string_view a, std::string_view b) {
    // Beyond being a quick way out, the equal sizes let the loop index b with a's positions.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_char(a[i]) != lower_char(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace Util
