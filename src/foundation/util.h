#pragma once
// Messages and run-wide state: the printf-style formatter, the six printers that
// route text to the screen and the log file, the log file itself, the exit
// status, the queue of commands run at exit, and Latin-1 case mapping.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#define QUENK_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

namespace Util {

// printf into a std::string. %ld takes a long: pass 32-bit values as long.
std::string sprintf(const char* fmt, ...) QUENK_PRINTF(1, 2);
std::string vsprintf(const char* fmt, va_list ap) QUENK_PRINTF(1, 0);

// The printers. Each formats first, then writes the screen before the log, and
// flushes every stream it wrote to.
void log_and_print(const char* fmt, ...) QUENK_PRINTF(1, 2);
void log_and_print_modder(const char* fmt, ...) QUENK_PRINTF(1, 2);
void log_or_print(const char* fmt, ...) QUENK_PRINTF(1, 2);
void log_or_print_modder(const char* fmt, ...) QUENK_PRINTF(1, 2);
void log_only(const char* fmt, ...) QUENK_PRINTF(1, 2);
void log_only_modder(const char* fmt, ...) QUENK_PRINTF(1, 2);

// The same six routes for a text already made, written whole with its length.
// A message that shows a mod's own text (a variable's value, bytes of a file, a
// translated message) is joined and printed through these, since %s would cut
// it at its first NUL byte.
void log_and_print_text(std::string_view text);
void log_and_print_modder_text(std::string_view text);
void log_or_print_text(std::string_view text);
void log_or_print_modder_text(std::string_view text);
void log_only_text(std::string_view text);
void log_only_modder_text(std::string_view text);

// The process's output: the log file, the printers' modes, the count of
// messages, the exit status and the commands queued for exit. One for the
// process, as stdout is, kept in util.cpp because every printer reads it; the
// rest of the program reaches it only through these functions (the driver
// reads the status and the log, the installer and the tools set what their
// actions ask for).
//
// Modder mode (on at start) lets the *_modder printers through: a TP2 file's
// MODDER flag turns it on, a queued TP2 file runs with it off. Silent mode
// keeps the log_and_print printers off the screen (SILENT, VERBOSE).
bool modder_mode();
void set_modder_mode(bool on);
bool silent_mode();
void set_silent_mode(bool on);
// The process's exit status: 0 until a failure sets another.
int exit_status();
void set_exit_status(int status);
// Messages asked for so far, printed or not (a modder-only one outside
// modder mode counts too): a caller can tell that a step said nothing.
std::uint64_t messages_asked();
// The open log (null without one) and the name it was opened under.
std::FILE* log_channel();
const std::string& log_file_name();
// Points the printers' log at f without opening or closing anything: a seam
// for tests and benchmarks, which put it back to null themselves.
void set_log_channel(std::FILE* f);
// The process's command line, written in the header of a log opened later.
void set_command_line(std::vector<std::string> words);
// The exit commands queued so far, newest first, and taking them (the queue
// is left empty).
const std::vector<std::string>& at_exit_commands();
std::vector<std::string> take_at_exit_commands();
// Back to the start: the log closed, modder mode on, everything else cleared.
void reset();

// The foundation's option flags, a value of the run's options.
struct flags {
    bool log_append = false;  // --logapp: a log opened later is appended to
    // --debug-vexil: traces of the program's own workings (files looked in,
    // caches hit, steps taken), for whoever debugs the program itself.
    bool debug_vexil = false;
};

// Opens the log, appended to when append, and writes its header; a failure
// costs only a warning.
void init_log(const std::string& file_name, bool append);
// Closes the log if one is open.
void close_log();
// Queues a shell command for exit unless an equal one is queued already.
void add_at_exit(const std::string& command);

// Where the screen output goes (standard output unless a test redirects it).
std::FILE* screen();
void set_screen(std::FILE* f);

// For its life, the printers leave the screen to its stream's own buffering
// when it is no terminal (a file or a pipe), rather than flush it after every
// message: for a tool that says one line per file of thousands. It flushes
// at its end; a terminal is still flushed at once.
class screen_batch {
public:
    screen_batch();
    ~screen_batch();
    screen_batch(const screen_batch&) = delete;
    screen_batch& operator=(const screen_batch&) = delete;

private:
    bool was_;
};

// Latin-1 case mapping, never the C locale.
inline char upper_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) {
        return static_cast<char>(u - 32);
    }
    return c;
}
inline char lower_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
        return static_cast<char>(u + 32);
    }
    return c;
}
std::string uppercase(std::string_view s);
std::string lowercase(std::string_view s);
// Equal without regard to letter case (Latin-1).
bool equal_ci(std::string_view a, std::string_view b);
// The part of a path after its last slash or backslash (the whole path when
// it has neither).
std::string leaf_name(const std::string& path);
// The runs of text between any of the separator characters; empty ones are
// dropped (the words of a line, the lines of a text).
std::vector<std::string> split_at(std::string_view text, const char* separators);

}  // namespace Util
