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

struct out_destination {
    std::string dir = ".";  // "." means no folder given
    std::string file;       // "" means no file given
    bool append = false;    // whether the last --out/--append asked for appending

    // The channel: standard output until a file is named, then that file,
    // opened on first use.
    std::string chan_path;  // "" for standard output
    bool chan_append = false;
    std::FILE* chan = nullptr;  // the opened file, when chan_path is set
};

out_destination& theout();
// A fresh destination for a run; closes a file the previous one opened.
void reset_theout();

// The action of --out (append false) and --append (append true).
void set_theout(bool append, const std::string& name);
// The channel, opened first if needed; Sys_error when the file cannot be opened.
std::FILE* theout_channel();
void print_theout(const char* fmt, ...) QUENK_PRINTF(1, 2);
// Writes text as it is (NUL bytes included).
void output_theout(std::string_view text);
void flush_theout();

// The output path for an input file name, for the tools that name their
// outputs after their inputs; the extension is dropped when it is one of exts
// (compared without regard to case). With the internal-debugging option it
// says how it chose.
std::string handle_out_boringness(const std::string& name, const std::vector<std::string>& exts,
                                  const Util::flags& flags);

// The destination as the tools see it, made when a tool is about to run: the
// command line that sets it has been read by then. backup: the run's
// "--backup" writer, or null.
output tool_output(Util::backup_writer* backup, const Util::flags& flags);

}  // namespace Main
