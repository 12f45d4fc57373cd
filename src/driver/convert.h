#pragma once
// Single script files turned into their other form (BAF compiled to BCS, BCS
// printed as BAF) and the effects of EFF, ITM and SPL resources listed.

#include <string>
#include <vector>

#include "resources/load.h"
#include "tools/output.h"

namespace Main {

// Every BAF file of the command line compiled to <dir>/<base>.bcs, dir being
// the output folder. A failure names the file and ends the run.
void compile_baf_files(Load::game& g, const std::vector<std::string>& files,
                       const std::string& dir);
// Every BCS file of the command line (a file, else a game resource) printed
// as <dir>/<base>.baf. A failure names the file; the run goes on.
void decompile_bcs_files(Load::game& g, const std::vector<std::string>& files,
                         const std::string& dir);
// The effects of each resource of the effect list, to out. Failures end the
// run.
void list_effects(Load::game& g, const std::vector<std::string>& entries, const output& out);

}  // namespace Main
