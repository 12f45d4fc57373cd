#pragma once
// The patches that read and change 2DA tables held in memory. A table is the
// contents split into lines at every run of carriage returns and line feeds
// (empty lines vanish), each line split into columns at every run of blanks
// and tabs. A patch names a required column count R: only lines with at least
// R columns count as rows, numbered from 0; the other lines stay where they
// are. Included from patch_cases.h; defined in patch_2da.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tp2/patch/patch.h"

namespace Tp {

// One line of a table: where it lies in the contents, and its columns (views
// into the contents).
struct table_line {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::string_view> columns;
};
std::vector<table_line> split_2da(std::string_view contents);

// Where SET_2DA_ENTRY row column required writes: the line (an index into
// lines, qualifying or not) holding qualifying row number row. Prints
// "ERROR: Cannot find %d rows with at least %d columns." and fails with
// "Cannot Set 2DA Entry" when there is no such row; a column beyond the row's
// last fails with Invalid_argument("index out of bounds").
std::size_t set_2da_entry_cell(const std::vector<table_line>& lines, std::int32_t row,
                               std::int32_t column, std::int32_t required);

// The text a new entry becomes: the value's decimal form; else, for a plain
// string value, its text with %name% references substituted; else the value's
// conversion message and failure.
std::string new_2da_entry(Load::game& game, const tp_pe& value);

std::string carry_out(const patch_context&, std::string, const Pat::SET_2DA_ENTRY&);
std::string carry_out(const patch_context&, std::string, const Pat::SET_2DA_ENTRY_LATER&);
std::string carry_out(const patch_context&, std::string, const Pat::SET_2DA_ENTRIES_NOW&);
std::string carry_out(const patch_context&, std::string, const Pat::READ_2DA_ENTRIES_NOW&);
std::string carry_out(const patch_context&, std::string, const Pat::READ_2DA_ENTRY_FORMER&);
std::string carry_out(const patch_context&, std::string, const Pat::INSERT_2DA_ROW&);

}  // namespace Tp
