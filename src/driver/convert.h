#pragma once
// Single script files turned into their other form (BAF compiled to BCS, BCS
// printed as BAF), the effects of EFF, ITM and SPL resources listed, and the
// script handlers the TP2 installer is given.

#include <functional>
#include <string>

#include "driver/main.h"
#include "foundation/context.h"
#include "resources/load.h"
#include "scripts/bcs.h"

namespace Main {

// Parses an in-memory text under name with the grammar entry, timed under
// label. Prints "[name] parsed" in modder mode; a failure is reported in the
// located form and as "ERROR: parsing [name]: ..." and then goes on.
template <class T>
T parse_buffer(const std::string& name, const std::string& text, const std::string& label,
               const std::function<T(Util::lexbuf&)>& entry) {
    Util::lexbuf lb;
    lb.text = text;
    Util::push_context(name, lb);
    try {
        T result = Stats::time(label, [&] { return entry(lb); });
        Util::pop_context();
        Util::parse_file_succeeded(name);
        return result;
    } catch (...) {
        Util::parse_file_failed(name);
        throw;
    }
}

// A BAF file parsed into a script.
Bcs::script handle_baf_filename(const std::string& file);
// A BAF file compiled into override/<base name>.bcs through the backed-up
// writer; a failure prints "ERROR: error compiling [file]: ..." and goes on.
void compile_baf_filename(Load::game& g, const std::string& file);
// A BAF text when the name's extension is BAF (any case), else BCS text.
Bcs::script handle_script_buffer(const std::string& name, const std::string& text);

// Every BAF file of the command line compiled to <output folder>/<base>.bcs.
// A failure names the file and ends the run.
void compile_baf_files(Load::game& g, const run& r);
// Every BCS file of the command line (a file, else a game resource) printed
// as <output folder>/<base>.baf. A failure names the file; the run goes on.
void decompile_bcs_files(Load::game& g, const run& r);
// The effects of each resource of the effect list, through the output
// destination. Failures end the run.
void list_effects(Load::game& g, const run& r);

}  // namespace Main
