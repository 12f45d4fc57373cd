#pragma once
// Single script files turned into their other form (BAF compiled to BCS, BCS
// printed as BAF) and the effects of EFF, ITM and SPL resources listed.

#include "driver/main.h"
#include "resources/load.h"

namespace Main {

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
