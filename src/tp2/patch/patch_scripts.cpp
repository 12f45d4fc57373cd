// The text patches on scripts and dialogues: exchanging blocks of compiled
// scripts, applying a diff, and the conversions between source and compiled
// forms.
#include "dialogues/d_files.h"
#include "foundation/arch.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "scripts/bafparser.h"
#include "scripts/bcs_print.h"
#include "scripts/script_files.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch_cases.h"
#include "tp2/patch/patch_text.h"
#include "xdiff/diff.h"

namespace Tp {

namespace {

// Compares what follows the last dot, so ext is given without one; a name with no dot never
// matches.
bool has_extension(const std::string& name, const char* ext) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && Util::equal_ci(name.substr(dot + 1), ext);
}

// The capacity is only a first reservation; longer scripts still fit.
std::string compiled_text(Load::game& game, const Bcs::presence_options& presence,
                          const Bcs::script& s, std::size_t capacity) {
    std::string out;
    out.reserve(capacity);
    Bcs::out_target target(out);
    Bcs::save_bcs(game, presence, target, s);
    return out;
}

// Replaces every match of the old block, or warns and leaves the contents.
std::string replace_block(std::string contents, const Regex::pattern& old_block,
                          const std::string& new_block, const std::string& old_file) {
    // Searched first so that a block that does not occur can be reported. This is a warning and
    // not a failure: the patches that follow go on with the unchanged contents.
    if (!Regex::search_forward(old_block, contents)) {
        Util::log_and_print("WARNING: cannot find block matching [%s]\n", old_file.c_str());
        return contents;
    }
    return Regex::global_replace(old_block, new_block, contents);
}

}  // namespace

// Gives compiled text whichever form the file has: only a .BAF name is parsed, and anything else
// is loaded as it stands.
std::string bcs_buff_of_baf_or_bcs(const std::string& file, Load::game& game, Bcs::ids_cache& ids,
                                   const Bcs::presence_options& presence) {
    if (!has_extension(file, "BAF")) {
        return Util::load_file(*game.paths, file);
    }
    // Covers both parsing and writing the compiled form, so that either error is reported with the
    // file's name.
    try {
        const Bcs::script s = Util::parse_file<Bcs::script>(
            *game.paths, file, "parsing .baf files",
            [&game, &ids](Util::lexbuf& lb) { return Bafparser::baf_file(game, ids, lb, {}); });
        return compiled_text(game, presence, s, 1024);
    } catch (const Util::Error& e) {
        Util::log_and_print("ERROR: error compiling [%s]: %s\n", file.c_str(),
                            e.printable().c_str());
        // Rethrows the same exception, so the patch still fails after the message.
        throw;
    }
}

// Strips the opening and closing lines, so that the block can be found inside a larger script.
// "SC\nCR\nCR\nSC\n" has its first line feed at 2 and its last S at 9, which leaves bytes 3 to 7,
// "CR\nCR", without the line feed before the closing line.
std::string body_of_script(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    const std::size_t lf = text.find('\n');
    // The last capital S is taken for the start of the closing line, so nothing after that line
    // may hold one.
    const std::size_t s = text.rfind('S');
    // "SC\n" is refused here: its only S stands before the line feed.
    if (lf == std::string::npos || s == std::string::npos || s < lf) {
        Util::log_and_print("ERROR: not a BCS script\n");
        throw Util::Failure("not a BCS script");
    }
    // s > lf here, so s - 1 >= lf; the two ends meet in "SC\nSC".
    const std::size_t begin = lf + 1;
    const std::size_t end = s - 1;
    // For "SC\nSC" begin is 3 and end is 2; subtracting them unsigned would wrap to a huge length.
    return end > begin ? text.substr(begin, end - begin) : std::string();
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REPLACE_BCS_BLOCK& p) {
    const std::string old_file = Arch::backslash_to_slash(p.old_file);
    const std::string new_file = Arch::backslash_to_slash(p.new_file);
    const std::string old_block = body_of_script(
        bcs_buff_of_baf_or_bcs(old_file, ctx.game, ctx.ids(), ctx.interp.handlers().presence));
    // Prepared before the old block is tested, so a new file that cannot be loaded or compiled
    // fails the patch even when there is nothing to replace.
    const std::string new_block = body_of_script(
        bcs_buff_of_baf_or_bcs(new_file, ctx.game, ctx.ids(), ctx.interp.handlers().presence));
    // An empty block would match between every two bytes and spread the new
    // block all through the script.
    if (old_block.empty()) {
        Util::log_and_print("WARNING: cannot find block matching [%s]\n", old_file.c_str());
        return contents;
    }
    // Compiled without case folding and as exact text, so characters of the script are not taken
    // for pattern syntax.
    return replace_block(std::move(contents), Regex::compile(old_block, false, true), new_block,
                         old_file);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REPLACE_BCS_BLOCK_REGEXP& p) {
    const std::string old_file = Arch::backslash_to_slash(p.old_file);
    const std::string new_file = Arch::backslash_to_slash(p.new_file);
    // Both files are used whole, with no compiling and no stripping of outer lines: the old file
    // must itself be a pattern over the compiled text, whatever its extension.
    const std::string old_text = Util::load_file(*ctx.game.paths, old_file);
    const std::string new_text = Util::load_file(*ctx.game.paths, new_file);
    return replace_block(std::move(contents), Regex::compile(old_text, false), new_text, old_file);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::APPLY_BCS_PATCH& p) {
    const std::string patch_file = Arch::backslash_to_slash(p.patch_file);
    const std::string diff = Util::load_file(*ctx.game.paths, patch_file);
    Diff::patch_outcome r;
    // Only the patching is guarded; a patch file that cannot be loaded fails before this point.
    try {
        r = Diff::do_patch(contents, diff, true);
    } catch (const Util::Not_found&) {
        Util::log_and_print("Error: applying patch %s failed.\n", patch_file.c_str());
        return contents;
    }
    // One bad chunk is enough to drop the whole patched text, including the chunks that did apply.
    // The copy file, if given, then replaces the contents entirely.
    if (r.failed > 0) {
        Util::log_or_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch_file.c_str(),
                           r.failed);
        if (!p.copy_file) {
            throw Util::Failure("Cannot Apply Patch");
        }
        return Util::load_file(*ctx.game.paths, Arch::backslash_to_slash(*p.copy_file));
    }
    // Only a warning: the text that do_patch returned is still the result.
    if (r.already_applied > 0) {
        Util::log_or_print("WARNING: %d chunks in patch file %s already applied.\n",
                           r.already_applied, patch_file.c_str());
    }
    // A member of a local is not moved by a plain return, hence the explicit move.
    return std::move(r.text);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::COMPILE_BAF_TO_BCS&) {
    const Bcs::script s =
        Bcs::handle_script_buffer(ctx.game, ctx.ids(), {}, ctx.file + ".BAF", contents);
    return compiled_text(ctx.game, ctx.interp.handlers().presence, s, 40960);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::DECOMPILE_BCS_TO_BAF&) {
    const Bcs::script s =
        Bcs::handle_script_buffer(ctx.game, ctx.ids(), {}, ctx.file + ".BCS", contents);
    // Built the other way round from compiled_text: the parsed script is printed as source, which
    // needs the ids cache.
    std::string out;
    out.reserve(40960);
    Bcs::out_target target(out);
    Bcs::print_script_text(ctx.game, ctx.ids(), target, &s, false);
    return out;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::COMPILE_D_TO_DLG&) {
    // The chain labels belong to the interpreter's state and are not created for this call.
    return Dc::handle_d_buffer(ctx.interp.state().chain_labels, ctx.strings(), ctx.game, ctx.ids(),
                               ctx.file, contents);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::DECOMPILE_DLG_TO_D&) {
    // Takes the variables but, unlike compiling, neither the run's strings nor the ids cache.
    return Dc::handle_dlg_buffer(ctx.game, ctx.vars(), ctx.file, contents);
}

}  // namespace Tp
