#pragma once
// Where the tools put their text. The run's output destination (--out and
// --append) belongs to the driver, which hands each tool this view of it:
// the text goes to its channel, and the tools that name their outputs after
// their inputs ask it for the path; the files they write go through the run's
// "--backup" writer it carries. Tests fill in what they need.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/util.h"

namespace Util {
class backup_writer;
}

namespace Main {

struct output {
    // Puts text on the destination's channel as it is (NUL bytes included).
    std::function<void(std::string_view)> write;
    std::function<void()> flush;
    // The output path for an input file name; the extension is dropped when
    // it is one of exts (compared without regard to case).
    std::function<std::string(const std::string& name, const std::vector<std::string>& exts)>
        path_for;
    std::string dir = ".";  // the output folder; "." means none given
    std::string file;       // the output file; "" means none given
    bool append = false;    // whether the last --out/--append asked for appending
    // The writer of the run's "--backup" folder, handed to each write of a
    // file; null for none.
    Util::backup_writer* backup = nullptr;

    void print(const char* fmt, ...) const QUENK_PRINTF(2, 3);
};

// Prints text on standard output as it is: the listings and the tools that
// print there ignore --out.
void print_stdout(const std::string& text);

}  // namespace Main
