// The patches that write bytes into the contents, those that write string
// references, and those that only set variables.
#include <algorithm>

#include "foundation/arch.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/eff_table.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"

namespace Tp {

namespace {

// Copies data into contents at offset after the write check.
std::string write_at(const patch_context& ctx, std::string contents, long long offset,
                     std::string_view data) {
    // The check must come before the copy, because std::copy tests nothing itself and would write
    // past the end of the contents. The data doubles as the text a refused write shows.
    bounds_check_write(ctx, contents.size(), offset, static_cast<long long>(data.size()), data);
    std::copy(data.begin(), data.end(), contents.begin() + offset);
    return contents;
}

// Writes a string number as 4 bytes; shown is the text a refused write shows.
std::string write_strref(const patch_context& ctx, std::string contents, long long offset,
                         long long strref, const std::string& shown) {
    // The range checked is a fixed 4 bytes, so the data made below must be no longer than that.
    bounds_check_write(ctx, contents.size(), offset, 4, shown);
    const std::string data = Util::str_of_int(strref);
    std::copy(data.begin(), data.end(), contents.begin() + offset);
    return contents;
}

// Works in two steps: the expression is evaluated to a text, then the references in that result
// are substituted, so a %name% produced by the expression is replaced as well.
std::string substituted(const Var::store& vars, const tp_pe_string& v) {
    return vars.get_string(eval_pe_str(vars, v));
}

// A sprint value as a text, its references substituted.
std::string sprint_text(const patch_context& ctx, const tp_sprint_value& v) {
    return ctx.vars().get_string(eval_pe_tlk_str(ctx.strings(), ctx.vars(), ctx.game, v));
}

}  // namespace

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::WRITE_BYTE& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    std::int32_t v = eval_pe(ctx, p.value);
    // Negative values down to -256 wrap into the byte range: -1 is written as 255 and -128 as 128.
    // Anything still outside 0 to 255 fails below, such as 300, or -257, which becomes -1.
    if (v < 0) {
        v += 256;
    }
    if (v < 0 || v > 255) {
        throw Util::Invalid_argument("Char.chr");
    }
    return write_at(ctx, std::move(contents), offset, std::string(1, static_cast<char>(v)));
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::WRITE_SHORT& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    const std::int32_t v = eval_pe(ctx, p.value);
    // Unlike WRITE_BYTE, no range is tested here; the value goes to str_of_short as evaluated.
    return write_at(ctx, std::move(contents), offset, Util::str_of_short(v));
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::WRITE_LONG& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    const std::int32_t v = eval_pe(ctx, p.value);
    return write_at(ctx, std::move(contents), offset, Util::str_of_int32(v));
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::WRITE_ASCII& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    // Without evaluate the text is written as it stands, percent signs included.
    std::string data = p.evaluate ? ctx.vars().get_string(p.text) : p.text;
    if (p.length) {
        const std::int32_t n = eval_pe(ctx, *p.length);
        // A negative length has to be refused before the cast below, which would turn it into a
        // huge unsigned size.
        if (n < 0) {
            throw Util::Invalid_argument("String.create");
        }
        // The length both pads and cuts: with 8, "ABC" gains five zero bytes and "ABCDEFGHIJ"
        // loses its last two characters.
        data.resize(static_cast<std::size_t>(n), '\0');
    }
    return write_at(ctx, std::move(contents), offset, data);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::WRITE_ASCII_TERMINATED& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    std::string data = ctx.vars().get_string(p.text);
    // The terminator is part of the data, so it counts in the bounds check: a text of 8 characters
    // needs 9 bytes of room.
    data += '\0';
    return write_at(ctx, std::move(contents), offset, data);
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::WRITE_FILE& p) {
    // Backslashes are turned before the references are substituted, so the conversion does not
    // reach a backslash that comes from a variable's value.
    const std::string slashed = Arch::backslash_to_slash(p.file);
    const long long offset = eval_pe(ctx, p.offset);
    const std::string name = ctx.vars().get_string(slashed);
    const std::string c = Util::load_file(*ctx.game.paths, name);
    // Both sizes are signed so that the room left, l - offset, can go negative when the offset
    // lies beyond the end, instead of wrapping to a large number.
    const long long l = static_cast<long long>(contents.size());
    const long long n = static_cast<long long>(c.size());
    if (p.insert) {
        // An offset equal to the size is allowed and puts the file after the last byte.
        if (offset < 0 || offset > l) {
            throw Util::Invalid_argument("String.sub");
        }
        std::string out;
        out.reserve(contents.size() + c.size());
        out.append(contents, 0, static_cast<std::size_t>(offset));
        out += c;
        out.append(contents, static_cast<std::size_t>(offset));
        return out;
    }
    if (offset < 0) {
        throw Util::Invalid_argument("String.blit");
    }
    // Overwriting never grows the contents. In a 100 byte buffer at offset 90 there are 10 bytes
    // left, so a 12 byte file is refused. An offset past the end leaves negative room and is
    // refused even for an empty file.
    if (l - offset < n) {
        Util::log_and_print(
            "Not enough room for [%s] (%d bytes) if you start at position %d in a %d byte buffer!",
            name.c_str(), static_cast<int>(n), static_cast<int>(offset), static_cast<int>(l));
        throw Util::Failure("ERROR: cannot process WRITE_FILE");
    }
    std::copy(c.begin(), c.end(), contents.begin() + offset);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::APPEND_FILE& p) {
    const std::string name = ctx.vars().get_string(Arch::backslash_to_slash(p.file));
    std::string c = Util::load_file(*ctx.game.paths, name);
    // Here evaluate governs the references inside the loaded file; those in its name are
    // substituted in either case.
    if (p.evaluate) {
        c = ctx.vars().get_string(std::move(c));
    }
    contents += c;
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::INSERT_BYTES& p) {
    const long long count = eval_pe(ctx, p.count);
    const long long offset = eval_pe(ctx, p.offset);
    const long long l = static_cast<long long>(contents.size());
    if (count < 0 || offset < 0 || offset > l) {
        throw Util::Invalid_argument("String.sub");
    }
    std::string out;
    // The sum is taken in 64 bits, so a count near the 32-bit limit cannot overflow it.
    out.reserve(static_cast<std::size_t>(l + count));
    out.append(contents, 0, static_cast<std::size_t>(offset));
    // The new bytes are zeros, and everything from offset on moves up by count. Offsets stored
    // inside the contents are not adjusted.
    out.append(static_cast<std::size_t>(count), '\0');
    out.append(contents, static_cast<std::size_t>(offset));
    return out;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::DELETE_BYTES& p) {
    const long long offset = eval_pe(ctx, p.offset);
    const long long count = eval_pe(ctx, p.count);
    const long long l = static_cast<long long>(contents.size());
    // With offset 10 and count 4 in a 20 byte buffer, end is 14: bytes 0 to 9 and 14 to 19 remain.
    const long long end = offset + count;
    if (offset < 0 || offset > l || end < 0 || end > l) {
        throw Util::Invalid_argument("String.sub");
    }
    // A negative count repeats the bytes it reaches back over, as it always has.
    std::string out = contents.substr(0, static_cast<std::size_t>(offset));
    // With offset 10 and count -3 the copy resumes at byte 7, so bytes 7 to 9 appear twice and 20
    // bytes become 23.
    out.append(contents, static_cast<std::size_t>(end));
    return out;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SAY& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    // The string is resolved before write_strref checks the offset, so whatever resolving does has
    // already happened when a write is refused.
    const long long strref = ctx.strings().resolve_tlk_string(ctx.game, p.text).index;
    const std::string shown = ctx.strings().single_string_of_tlk_string(ctx.game, p.text);
    return write_strref(ctx, std::move(contents), offset, strref, shown);
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SAY_EVALUATED& p) {
    const std::int32_t offset = eval_pe(ctx, p.offset);
    const std::string text = ctx.vars().get_string(p.text);
    const Dlg::tlk_string local = Dlg::Local_string{{text, "", text, ""}};
    const long long strref = ctx.strings().resolve_tlk_string(ctx.game, local).index;
    // A refused write shows the text as the patch gives it, with its references not substituted.
    return write_strref(ctx, std::move(contents), offset, strref, p.text);
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SET& p) {
    const std::int32_t v = eval_pe(ctx, p.value);
    // The value was computed before the store, so an expression that reads the same variable sees
    // its old value.
    ctx.vars().set_int32(eval_pe_str(ctx.vars(), p.variable), v);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SPRINT& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    ctx.vars().set_string(name, sprint_text(ctx, p.value));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SNPRINT& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    std::string text = sprint_text(ctx, p.value);
    const std::int32_t n = eval_pe(ctx, p.length);
    if (n < 0) {
        throw Util::Invalid_argument("String.sub");
    }
    // The length only cuts, in bytes. A text of 5 with length 8 stays 5 long, where WRITE_ASCII
    // would pad it.
    if (text.size() > static_cast<std::size_t>(n)) {
        text.resize(static_cast<std::size_t>(n));
    }
    ctx.vars().set_string(name, text);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::TEXT_SPRINT& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    // The result is stored with add_local_string, where SPRINT uses set_string.
    ctx.vars().add_local_string(name, substituted(ctx.vars(), p.value));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::SPACES& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    // One space is made for each byte of the substituted text, so "abc" gives three; a character
    // encoded in several bytes gives as many spaces.
    ctx.vars().add_local_string(name, std::string(substituted(ctx.vars(), p.text).size(), ' '));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::QUOTE& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    // Quoting comes after substitution so that it also covers the text the variables bring in.
    ctx.vars().add_local_string(name, Regex::quote(substituted(ctx.vars(), p.text)));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::TO_LOWER& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    // The current value is fetched by building a reference from the name, "%x%" for x, and the
    // lowered text is stored back under the plain name.
    ctx.vars().set_string(name, Util::lowercase(ctx.vars().get_string_exact("%" + name + "%")));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::TO_UPPER& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    ctx.vars().set_string(name, Util::uppercase(ctx.vars().get_string_exact("%" + name + "%")));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::SET_IDS_SYMBOL_OF_INT& p) {
    const std::int32_t v = eval_pe(ctx, p.value);
    const std::string file = ctx.vars().get_string(p.ids_file);
    // The variable's name is used as it stands, without the evaluation that SET and SPRINT give
    // theirs; the IDS file name does have its references substituted.
    ctx.vars().set_string(p.variable, Bcs::sym_of_int(ctx.ids(), ctx.game, file, v));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::DESCRIBE_ITEM& p) {
    // The whole contents are read as an item; only the variable changes.
    ctx.vars().set_string(p.variable, Eff_table::describe_itm(contents));
    return contents;
}

}  // namespace Tp
