#pragma once
// The archive tools of the command line: listing the archives and resources of
// the KEY, searching resource contents, extracting resources into the output
// folder, and building or removing an archive with an updated KEY.

#include <string>
#include <vector>

#include "resources/load.h"
#include "tools/output.h"

namespace Main {

// The listings and searches print on standard output, whatever --out says.
void list_biffs(Load::game& g);
void list_files(Load::game& g);
void list_biff_contents(Load::game& g, const std::vector<std::string>& names);
// --biff-type types with --biff-str patterns, or with --biff-value value at
// --biff-value-at offset (0: not given); a match shows the string at
// name_offset of its contents when --biff-name gives one.
void search_contents(Load::game& g, const std::vector<std::string>& types,
                     const std::vector<std::string>& patterns, long long value, long long offset,
                     std::optional<long long> name_offset);
// Extracts every KEY resource that one of the patterns matches from its start
// into the output folder of out.
void biff_get(Load::game& g, const std::vector<std::string>& patterns, const output& out);
// data/F.bif from the regular files of folder F, and the KEY extended with it;
// both written through backup (the run's "--backup" writer, or null).
void make_biff(Load::game& g, const std::string& folder, Util::backup_writer* backup);
// The KEY without the archive name, written through backup likewise.
void remove_biff(Load::game& g, const std::string& name, Util::backup_writer* backup);

// The test of --biff-value: the unsigned little-endian field at offset, as
// wide as the value needs (1, 2 or 4 bytes), equals the value.
bool value_at(const std::string& contents, long long offset, long long value);

}  // namespace Main
