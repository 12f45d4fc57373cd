#pragma once
// The output destination: where the command-line tools put their text. Either
// one output file (--out or --append naming a file), files named after their
// inputs in an output folder (--out or --append naming a folder), or standard
// output. The file is opened only when something is first printed to it.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/util.h"
#include "tools/output.h"

namespace Main {

// One run's destination (Main::run::out), set by --out and --append as the
// command line is read; its file is closed with it.
struct out_destination {
    std::string dir = ".";  // "." means no folder given
    std::string file;       // "" means no file given
    bool append = false;    // whether the last --out/--append asked for appending

    // The channel: standard output until a file is named, then that file,
    // opened on first use.
    std::string chan_path;  // "" for standard output
    bool chan_append = false;
    std::FILE* chan = nullptr;  // the opened file, when chan_path is set

    out_destination() = default;
    out_destination(const out_destination&) = delete;
    out_destination& operator=(const out_destination&) = delete;
    ~out_destination();

    // The action of --out (append false) and --append (append true).
    void set(bool appending, const std::string& name);
    // The channel, opened first if needed; Sys_error when the file cannot be opened.
    std::FILE* channel();
    void print(const char* fmt, ...) QUENK_PRINTF(2, 3);
    // Writes text as it is (NUL bytes included).
    void write(std::string_view text);
    void flush();
};

// The output path for an input file name, for the tools that name their
// outputs after their inputs; the extension is dropped when it is one of exts
// (compared without regard to case). With the internal-debugging option it
// says how it chose.
std::string handle_out_boringness(const out_destination& d, const std::string& name,
                                  const std::vector<std::string>& exts, const Util::flags& flags);

// The destination as the tools see it, made when a tool is about to run: the
// command line that sets it has been read by then. The view prints to d, which
// outlives it. backup: the run's "--backup" writer, or null.
output tool_output(out_destination& d, Util::backup_writer* backup, const Util::flags& flags);

}  // namespace Main
