#pragma once
// Captures what the program prints on the screen while the object lives.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/util.h"

namespace Capture {

class screen {
public:
    screen() : file_(::open_memstream(&buf_, &size_)) { Util::set_screen(file_); }
    ~screen() {
        Util::set_screen(nullptr);
        std::fclose(file_);
        std::free(buf_);
    }
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;

    // Everything printed so far.
    std::string text() {
        std::fflush(file_);
        return std::string(buf_, size_);
    }

private:
    char* buf_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

}  // namespace Capture
