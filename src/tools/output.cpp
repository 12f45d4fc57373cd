#include "tools/output.h"

#include <cstdarg>
#include <cstdio>

namespace Main {

void output::print(const char* fmt, ...) const {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = Util::vsprintf(fmt, ap);
    va_end(ap);
    write(text);
}

void print_stdout(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace Main
