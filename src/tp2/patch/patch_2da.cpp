// The 2DA table patches: setting entries at once or later in one rewrite,
// reading every entry into variables, and inserting rows.
#include "tp2/patch/patch_2da.h"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

bool is_line_break(char c) {
    return c == '\r' || c == '\n';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Compared as signed numbers: a negative requirement accepts every line, where an unsigned
// comparison would turn it into a huge one.
bool qualifies(const table_line& line, std::int32_t required) {
    return static_cast<long long>(line.columns.size()) >= required;
}

// Each entry left-justified, padded with blanks to width, then sep; the line
// ends with a line feed. Longer entries are written whole.
void append_padded(std::string& out, std::string_view entry, std::size_t width, char sep) {
    out += entry;
    if (entry.size() < width) {
        out.append(width - entry.size(), ' ');
    }
    out += sep;
}

// The widest column of the table, and at least floor.
std::size_t widest(const std::vector<table_line>& lines, std::size_t floor) {
    std::size_t w = floor;
    for (const table_line& line : lines) {
        for (std::string_view c : line.columns) {
            w = std::max(w, c.size());
        }
    }
    return w;
}

// Builds the variable names of pending entries: prefix "p", number 3 and "r" give "p3r". Readers
// pass "r%" and add the leading percent sign themselves.
std::string numbered(const std::string& prefix, long long i, const char* what) {
    return prefix + std::to_string(i) + what;
}

}  // namespace

// Columns are views into contents, so they hold only while that buffer lives and is unchanged.
// Runs of line breaks count as one, so empty lines yield nothing, but a line of blanks yields an
// entry without columns. "A  B\r\n\r\nC" gives two lines: 0 to 4 with A and B, and 8 to 9 with C;
// end excludes the line break.
std::vector<table_line> split_2da(std::string_view contents) {
    std::vector<table_line> lines;
    std::size_t i = 0;
    const std::size_t n = contents.size();
    while (i < n) {
        while (i < n && is_line_break(contents[i])) {
            ++i;
        }
        if (i == n) {
            break;
        }
        table_line line;
        line.start = i;
        while (i < n && !is_line_break(contents[i])) {
            if (is_blank(contents[i])) {
                ++i;
                continue;
            }
            const std::size_t word = i;
            while (i < n && !is_line_break(contents[i]) && !is_blank(contents[i])) {
                ++i;
            }
            line.columns.push_back(contents.substr(word, i - word));
        }
        line.end = i;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Rows that are missing fail alike, whether the table lacks only the row asked
// for or more: a change that silently does nothing would hide the mistake.
std::size_t set_2da_entry_cell(const std::vector<table_line>& lines, std::int32_t row,
                               std::int32_t column, std::int32_t required) {
    // Rows are numbered from 0 over the qualifying lines only, while the result is an index into
    // lines. With lines of 2, 1 and 3 columns and 3 required, row 0 returns index 2. A negative
    // row matches nothing and ends in the failure below.
    long long count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!qualifies(lines[i], required)) {
            continue;
        }
        if (count == row) {
            if (column < 0 || static_cast<std::size_t>(column) >= lines[i].columns.size()) {
                throw Util::Invalid_argument("index out of bounds");
            }
            return i;
        }
        ++count;
    }
    Util::log_and_print("ERROR: Cannot find %d rows with at least %d columns.", row, required);
    throw Util::Failure("Cannot Set 2DA Entry");
}

// Gives the text to write into a cell: the number if the value evaluates to one, otherwise the
// string with its variables expanded.
std::string new_2da_entry(const patch_context& ctx, const tp_pe& value) {
    try {
        // Silences integer errors for this attempt only; the guard ends with the try block, so the
        // evaluation on the last line reports its error as usual.
        const int_errors_off quiet(ctx.interp.state().eval);
        return std::to_string(eval_pe(ctx, value));
    } catch (const Util::Error&) {
        // not a number: a string value stands for its text, anything else
        // fails below with its message
    }
    if (const auto* s = value.get_if<Pe::String_value>()) {
        return ctx.vars().get_string(eval_pe_str(ctx.vars(), s->value));
    }
    return std::to_string(eval_pe(ctx, value));
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SET_2DA_ENTRY& p) {
    const std::int32_t row = eval_pe(ctx, p.row);
    const std::int32_t column = eval_pe(ctx, p.column);
    const std::int32_t required = eval_pe(ctx, p.required_columns);
    const std::vector<table_line> lines = split_2da(contents);
    const std::string text = new_2da_entry(ctx, p.new_entry);
    // Throws before anything is changed, and has rejected a negative or too large column by the
    // time the cast below uses it.
    const std::size_t k = set_2da_entry_cell(lines, row, column, required);
    // The word is replaced where it lies; every other byte stays as it was.
    const std::string_view cell = lines[k].columns[static_cast<std::size_t>(column)];
    // The view points into contents, so the difference of the pointers is the word's offset. It
    // has to be taken before the replacement, after which the views in lines are no longer valid.
    const std::size_t at = static_cast<std::size_t>(cell.data() - contents.data());
    contents.replace(at, cell.size(), text);
    return contents;
}

// Leaves the table alone and records the change in variables for SET_2DA_ENTRIES_NOW. With prefix
// "p" and nothing pending it sets p0r, p0c and p0v to row, column and text, then p to 1; the next
// call uses p1r and so on.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::SET_2DA_ENTRY_LATER& p) {
    const std::int32_t row = eval_pe(ctx, p.row);
    const std::int32_t column = eval_pe(ctx, p.column);
    const std::string prefix = ctx.vars().get_string(p.prefix);
    const std::string text = new_2da_entry(ctx, p.new_entry);
    const std::string count_key = "%" + prefix + "%";
    const std::int32_t n = ctx.vars().is_set(count_key) ? ctx.vars().get_int32(count_key) : 0;
    ctx.vars().set_int32(numbered(prefix, n, "r"), row);
    ctx.vars().set_int32(numbered(prefix, n, "c"), column);
    ctx.vars().set_string(numbered(prefix, n, "v"), text);
    // The count goes up after the three parts are stored, so it covers complete entries. The
    // addition is unsigned because signed overflow would be undefined.
    ctx.vars().set_int32(prefix, static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1));
    return contents;
}

// Applies the entries recorded under the prefix in one pass and lays out the whole table anew,
// even when the count is 0. Only an unset or unreadable record leaves the bytes as they were.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::SET_2DA_ENTRIES_NOW& p) {
    const std::int32_t required = eval_pe(ctx, p.required_columns);
    const std::string prefix = ctx.vars().get_string(p.prefix);
    const std::vector<table_line> lines = split_2da(contents);
    // Measured on the table as it stands, before the pending texts are known; a longer new text is
    // written whole and shifts the rest of its line.
    const std::size_t width = widest(lines, 4);

    // (row, column) to the text recorded there; the last one recorded wins.
    std::map<std::pair<long long, long long>, std::string> pending;
    try {
        const std::int32_t n = ctx.vars().get_int32("%" + prefix + "%");
        // Reset before the entries are read, so they are used up even if reading one of them
        // fails, and the prefix can be used again.
        ctx.vars().set_int32(prefix, 0);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t r = ctx.vars().get_int32("%" + numbered(prefix, i, "r%"));
            const std::int32_t c = ctx.vars().get_int32("%" + numbered(prefix, i, "c%"));
            std::string v =
                ctx.vars().get_string(ctx.vars().get_string_exact("%" + numbered(prefix, i, "v%")));
            pending[{r, c}] = std::move(v);
        }
    } catch (const Util::Error&) {
        // nothing pending, or a pending entry half recorded: the table stays
        return contents;
    }

    std::string out;
    out.reserve(contents.size() + contents.size() / 2);
    long long row = 0;
    // Lines with too few columns, such as headers, are realigned too but take no entry and no row
    // number. A pending cell outside the table is ignored without an error. Empty lines disappear,
    // since split_2da does not return them.
    for (const table_line& line : lines) {
        const bool is_row = qualifies(line, required);
        for (std::size_t c = 0; c < line.columns.size(); ++c) {
            std::string_view entry = line.columns[c];
            if (is_row) {
                auto it = pending.find({row, static_cast<long long>(c)});
                if (it != pending.end()) {
                    entry = it->second;
                }
            }
            append_padded(out, entry, width, ' ');
        }
        out += '\n';
        if (is_row) {
            ++row;
        }
    }
    return out;
}

// Copies each cell of the qualifying lines into a variable named prefix_row_column, so with prefix
// "t" row 1, column 2 becomes t_1_2. The prefix itself receives the number of rows, which a loop
// can use as its limit.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::READ_2DA_ENTRIES_NOW& p) {
    const std::int32_t required = eval_pe(ctx, p.required_columns);
    const std::string prefix = ctx.vars().get_string(p.prefix);
    std::int32_t row = 0;
    for (const table_line& line : split_2da(contents)) {
        if (!qualifies(line, required)) {
            continue;
        }
        for (std::size_t c = 0; c < line.columns.size(); ++c) {
            ctx.vars().set_string(
                Util::sprintf("%s_%d_%d", prefix.c_str(), row, static_cast<int>(c)),
                std::string(line.columns[c]));
        }
        ++row;
    }
    ctx.vars().set_int32(prefix, row);
    return contents;
}

// Reads a variable stored by READ_2DA_ENTRIES_NOW, not the contents, so changes made to the table
// since then do not show. Row 1, column 2 of prefix "t" is looked up as "%t_1_2%".
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::READ_2DA_ENTRY_FORMER& p) {
    const std::int32_t row = eval_pe(ctx, p.row);
    const std::int32_t column = eval_pe(ctx, p.column);
    const std::string prefix = ctx.vars().get_string(p.prefix);
    const std::string key = Util::sprintf("%%%s_%d_%d%%", prefix.c_str(), row, column);
    if (ctx.game.flags->debug_vexil) {
        Util::log_and_print_text(key + " reports to " + ctx.vars().get_string(key) + "\n");
    }
    ctx.vars().set_string(p.variable, ctx.vars().get_string_exact(key));
    return contents;
}

// Puts the new line before the qualifying line numbered row, or at the end when row equals their
// number. With a one-word header, two rows of three columns and 3 required, row 1 lands between
// the rows, row 2 after them, and row 3 fails.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::INSERT_2DA_ROW& p) {
    const std::int32_t row = eval_pe(ctx, p.row);
    const std::int32_t required = eval_pe(ctx, p.required_columns);
    const std::vector<table_line> lines = split_2da(contents);
    const std::string text = new_2da_entry(ctx, p.row_text);

    std::string out;
    out.reserve(contents.size() + text.size() + 2 * lines.size() + 4);
    auto add_line = [&out](std::string_view line) {
        // Each line is copied as it was between its breaks, but the break becomes CR LF and empty
        // lines are dropped.
        out += line;
        out += "\r\n";
    };
    long long count = 0;
    bool placed = false;
    for (const table_line& line : lines) {
        if (count < row) {
            if (qualifies(line, required)) {
                ++count;
            }
        } else if (count == row && qualifies(line, required)) {
            add_line(text);
            placed = true;
            // Moves count past row, which prevents a second insertion in the loop and the append
            // after it.
            ++count;
        }
        add_line(std::string_view(contents).substr(line.start, line.end - line.start));
    }
    // Reached with equality only when the loop ran out of qualifying lines exactly at row; this
    // also lets row 0 work on a table that has none.
    if (count == row) {
        add_line(text);
        placed = true;
    }
    // A negative row ends here as well, since count starts at 0 and cannot equal it.
    if (!placed) {
        throw Util::Failure("Failed to find enough lines to perform an INSERT_2DA_ROW");
    }
    return out;
}

}  // namespace Tp
