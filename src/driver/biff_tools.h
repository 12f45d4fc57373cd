#pragma once
// The archive tools of the command line: listing the archives and resources of
// the KEY, searching resource contents, extracting resources into the output
// folder, and building or removing an archive with an updated KEY.

#include <string>
#include <vector>

#include "driver/main.h"
#include "resources/load.h"

namespace Main {

// Prints text on standard output as it is (the listings ignore --out).
void print_stdout(const std::string& text);

void list_biffs(Load::game& g);
void list_files(Load::game& g);
void list_biff_contents(Load::game& g, const std::vector<std::string>& names);
// --biff-type with --biff-str, or with --biff-value at --biff-value-at.
void search_contents(Load::game& g, const cells& c);
// Extracts every KEY resource that one of the patterns matches from its start.
void biff_get(Load::game& g, const std::vector<std::string>& patterns);
// data/F.bif from the regular files of folder F, and the KEY extended with it.
void make_biff(Load::game& g, const std::string& folder);
void remove_biff(Load::game& g, const std::string& name);

// The test of --biff-value: the unsigned little-endian field at offset, as
// wide as the value needs (1, 2 or 4 bytes), equals the value.
bool value_at(const std::string& contents, long long offset, long long value);

}  // namespace Main
