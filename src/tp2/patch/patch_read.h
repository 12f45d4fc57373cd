#pragma once
// The READ pass: the patches that only read the contents and set variables
// (READ_BYTE and its kin, READ_ASCII, READ_STRREF, GET_STRREF, READ_2DA_ENTRY,
// COUNT_2DA_ROWS, COUNT_2DA_COLS, COUNT_REGEXP_INSTANCES) do their work here,
// not when the interpreter carries them out. The interpreter runs the pass on
// every patch just before the patch itself; COPY and EXTEND also run it alone
// over their patches, so that their conditions see the values read. Every
// other patch does nothing here, those holding patches included: their inner
// patches get their own pass when they run.
//
// The variable of each node is its name as written; the contents never change.

#include <optional>
#include <string>
#include <vector>

#include "tp2/patch/patch.h"

namespace Load {
struct game;
}

namespace Tp {

// The pass over one patch, under the timer "READ_*", its values evaluated
// with eval, its texts in the run's strings. file names the contents in
// messages.
void process_patch1(const std::string& file, Dc::strings& strings, Load::game& game,
                    const eval_env& eval, const std::string& contents, const tp_patch& patch);

// The read check: a read of size bytes at offset of contents of length L is
// allowed when offset >= 0 and offset + size <= L, and gives on_success().
// Otherwise a default, when there is one, gives on_default(default) quietly;
// without one, read_out_of_bounds prints "ERROR: illegal %d-byte read from
// offset %d of %d-byte file %s\n" and fails with "<file>: read out of bounds".
// The default is looked at only when it is used.
[[noreturn]] void read_out_of_bounds(const std::string& file, std::size_t length, long long offset,
                                     long long size);

template <class On_success, class Default, class On_default>
auto bounds_check(const std::string& file, std::size_t length, long long offset, long long size,
                  On_success on_success, const std::optional<Default>& default_value,
                  On_default on_default) {
    const long long l = static_cast<long long>(length);
    if (offset >= 0 && size >= 0 && size <= l && offset <= l - size) {
        return on_success();
    }
    if (default_value) {
        return on_default(*default_value);
    }
    read_out_of_bounds(file, length, offset, size);
}

// The contents as a table: lines split at runs of carriage returns and line
// feeds (empty lines vanish), each line split into words at runs of blanks and
// tabs.
std::vector<std::vector<std::string>> table_of(const std::string& contents);

}  // namespace Tp
