#pragma once
// Captures what the program prints on the screen, and what it writes to the
// log, while the object lives.

#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/util.h"

namespace Capture {

// A stream kept in memory.
class memory_file {
public:
    memory_file() : file_(::open_memstream(&buf_, &size_)) {}
    ~memory_file() {
        std::fclose(file_);
        std::free(buf_);
    }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;

    std::FILE* file() const { return file_; }
    // Everything written so far.
    std::string text() const {
        std::fflush(file_);
        return std::string(buf_, size_);
    }

private:
    char* buf_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

inline void point_screen(std::FILE* f) {
    Util::set_screen(f);
}
inline void point_log(std::FILE* f) {
    Util::set_log_channel(f);
}

// What the printers send to one of their outputs, pointed at memory while the
// object lives and back to the default after.
template <void (*Point)(std::FILE*)>
class output {
public:
    output() { Point(out_.file()); }
    ~output() { Point(nullptr); }
    output(const output&) = delete;
    output& operator=(const output&) = delete;

    std::string text() const { return out_.text(); }

private:
    memory_file out_;
};

// The screen (standard output unless captured).
using screen = output<point_screen>;
// The log channel, as if a log file were open.
using log = output<point_log>;

// Both at once.
class screen_and_log {
public:
    std::string screen() const { return screen_.text(); }
    std::string log() const { return log_.text(); }

private:
    Capture::screen screen_;
    Capture::log log_;
};

}  // namespace Capture
