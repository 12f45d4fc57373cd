/*
 * Sets variables from what a patch asks to read. process_patch1 wraps the contents and the run's
 * state in a reader and visits the patch's node; nodes that reader has no call operator for fall
 * through. An operator evaluates the node's expressions, takes its value from the contents, the
 * strings or the split-up table, and stores it in eval.vars. Fixed-size and ASCII reads pass
 * through bounds_check, which chooses between the read, the default and the failure. Nothing is
 * returned, so a caller sees only the variables or an exception.
 */
#include "tp2/patch/patch_read.h"

#include <algorithm>
#include <type_traits>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_text.h"

namespace Tp {

namespace {

// What a read sees: the contents, their name for messages, the run's strings,
// the game and what its values are evaluated with.
struct reader {
    // References only: a reader must not outlive the call that builds it.
    const std::string& file;
    Dc::strings& strings;
    Load::game& game;
    const eval_env& eval;
    const std::string& contents;

    // An integer field of size bytes, or the ELSE value; set as an integer.
    template <class Node, class Read>
    void integer(const Node& p, long long size, Read read) const {
        // The read runs only after the range is known to fit. In 10 bytes of contents a 4-byte
        // read is allowed at offset 6, while at 7 the default is used or the patch fails.
        const long long offset = eval_pe(strings, game, p.offset, eval);
        const std::int32_t v = bounds_check(
            file, contents.size(), offset, size,
            [&] { return static_cast<std::int32_t>(read(offset)); }, p.default_value,
            [&](const tp_pe& d) { return eval_pe(strings, game, d, eval); });
        // Not reached when the check throws, so the variable then keeps its former value.
        eval.vars.set_int32(p.variable, v);
    }

    void operator()(const Pat::READ_BYTE& p) const {
        integer(p, 1, [&](long long o) { return Util::byte_of_str_off(contents, o); });
    }
    void operator()(const Pat::READ_SBYTE& p) const {
        integer(p, 1, [&](long long o) {
            return Util::signed_byte_of(Util::byte_of_str_off(contents, o));
        });
    }
    void operator()(const Pat::READ_SHORT& p) const {
        integer(p, 2, [&](long long o) { return Util::short_of_str_off(contents, o); });
    }
    void operator()(const Pat::READ_SSHORT& p) const {
        integer(p, 2, [&](long long o) {
            return Util::signed_short_of(Util::short_of_str_off(contents, o));
        });
    }
    void operator()(const Pat::READ_LONG& p) const {
        integer(p, 4, [&](long long o) { return Util::int32_of_str_off(contents, o); });
    }

    // Eight bytes cut at their first NUL, or exactly length bytes.
    void operator()(const Pat::READ_ASCII& p) const {
        const long long offset = eval_pe(strings, game, p.offset, eval);
        // The length is evaluated before the check because it is the size being checked. A
        // negative one fails the check and so never reaches the casts below; 0 is allowed even at
        // the very end and gives an empty text.
        const std::optional<long long> length =
            p.length ? std::optional<long long>(eval_pe(strings, game, *p.length, eval))
                     : std::nullopt;
        // Without a length all 8 bytes must be there, even if a NUL comes earlier.
        const long long size = length.value_or(8);
        const std::string v = bounds_check(
            file, contents.size(), offset, size,
            [&] {
                // An explicit length keeps NULs: six letters and two NULs give 8 characters with a
                // length of 8, but 6 without one.
                return length ? contents.substr(static_cast<std::size_t>(offset),
                                                static_cast<std::size_t>(size))
                              : Util::get_string_of_size(contents, offset, size);
            },
            p.default_value, [this](const std::string& d) { return eval.vars.get_string(d); });
        eval.vars.set_string(p.variable, v);
    }

    // The ELSE text is used as written.
    void operator()(const Pat::READ_STRREF& p) const {
        const long long offset = eval_pe(strings, game, p.offset, eval);
        // The default covers only an offset outside the contents; an error raised by the string
        // lookup itself passes through.
        const std::string v = bounds_check(
            file, contents.size(), offset, 4,
            [&] {
                return strings.pretty_print_no_quote(game.dialog,
                                                     Util::int32_of_str_off(contents, offset));
            },
            p.default_value, [](const std::string& d) { return d; });
        eval.vars.set_string(p.variable, v);
    }

    void operator()(const Pat::GET_STRREF& p) const {
        // The number comes from the expression, not from the contents, so there is no range to
        // check and no default.
        const std::int32_t n = eval_pe(strings, game, p.strref, eval);
        eval.vars.set_string(p.variable, strings.pretty_print_no_quote(game.dialog, n));
    }

    // The row-th of the rows with at least required columns. A missing row is
    // refused even when just one row is lacking, so that no value of an
    // earlier read is taken for it.
    void operator()(const Pat::READ_2DA_ENTRY& p) const {
        const std::int32_t row = eval_pe(strings, game, p.row, eval);
        const std::int32_t column = eval_pe(strings, game, p.column, eval);
        const std::int32_t required = eval_pe(strings, game, p.required_columns, eval);
        // Counts only the rows that are wide enough. With required 3 and lines of 1, 3, 2 and 3
        // words, row 1 is the fourth line.
        long long seen = 0;
        for (const std::vector<std::string>& line : table_of(contents)) {
            if (static_cast<long long>(line.size()) < required) {
                continue;
            }
            if (seen == row) {
                // The limit is this row's own width, not required, so a 5-word row accepts column
                // 4 when required is 3.
                if (column < 0 || static_cast<std::size_t>(column) >= line.size()) {
                    throw Util::Invalid_argument("index out of bounds");
                }
                eval.vars.set_string(p.variable, line[static_cast<std::size_t>(column)]);
                return;
            }
            ++seen;
        }
        // A negative row also ends here, since seen starts at 0 and only grows.
        Util::log_and_print("ERROR: Cannot find %d rows with at least %d columns.", row, required);
        throw Util::Failure("Cannot Read 2DA Entry");
    }

    void operator()(const Pat::COUNT_2DA_ROWS& p) const {
        const std::int32_t required = eval_pe(strings, game, p.required_columns, eval);
        const std::vector<std::vector<std::string>> t = table_of(contents);
        // Compared as signed numbers, so a required of 0 or less counts every row.
        const auto n = std::count_if(t.begin(), t.end(), [&](const std::vector<std::string>& l) {
            return static_cast<long long>(l.size()) >= required;
        });
        eval.vars.set_int32(p.variable, static_cast<std::int32_t>(n));
    }

    void operator()(const Pat::COUNT_2DA_COLS& p) const {
        // The widest line decides, wherever it stands; contents without lines give 0.
        std::size_t most = 0;
        for (const std::vector<std::string>& line : table_of(contents)) {
            most = std::max(most, line.size());
        }
        eval.vars.set_int32(p.variable, static_cast<std::int32_t>(most));
    }

    void operator()(const Pat::COUNT_REGEXP_INSTANCES& p) const {
        const Regex::pattern re =
            text_pattern(p.case_sensitive, p.exact_match, eval.vars.get_string(p.regexp));
        eval.vars.set_int32(p.variable,
                            static_cast<std::int32_t>(Regex::count_matches(re, contents)));
    }
};

// Decides at compile time what counts as a read. An operator of reader that is not const would not
// be found here, and its node would be skipped without any message.
template <class Node>
constexpr bool is_read_node = std::is_invocable_v<const reader&, const Node&>;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

void read_out_of_bounds(const std::string& file, std::size_t length, long long offset,
                        long long size) {
    // The casts only suit the %d format; the check itself was made on the full values.
    Util::log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n",
                        static_cast<int>(size), static_cast<int>(offset), static_cast<int>(length),
                        file.c_str());
    throw Util::Failure(file + ": read out of bounds");
}

std::vector<std::vector<std::string>> table_of(const std::string& contents) {
    std::vector<std::vector<std::string>> rows;
    std::size_t i = 0;
    const std::size_t n = contents.size();
    while (i < n) {
        while (i < n && is_line_end(contents[i])) {
            ++i;
        }
        // Without this, a file ending in a line feed would get an extra row without words.
        if (i == n) {
            break;
        }
        // Added before any word is found, so a line of blanks alone still gives a row, with no
        // words in it. The reference holds because rows does not grow until the next line.
        std::vector<std::string>& row = rows.emplace_back();
        while (i < n && !is_line_end(contents[i])) {
            if (is_blank(contents[i])) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < n && !is_line_end(contents[i]) && !is_blank(contents[i])) {
                ++i;
            }
            row.emplace_back(contents, start, i - start);
        }
    }
    return rows;
}

void process_patch1(const std::string& file, Dc::strings& strings, Load::game& game,
                    const eval_env& eval, const std::string& contents, const tp_patch& patch) {
    const reader r{file, strings, game, eval, contents};
    std::visit(
        [&](const auto& node) {
            // The branch is discarded for other nodes, for which r(node) would not compile.
            if constexpr (is_read_node<std::decay_t<decltype(node)>>) {
                Stats::timer t("READ_*");
                r(node);
            }
        },
        *patch);
}

}  // namespace Tp
