// Conditions, loops, includes, macros, inner actions and inner patches, and the
// patches that talk to the player.
#include "tp2/patch/patch_flow.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "foundation/arch.h"
#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/language/tp_files.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"
#include "tp2/patch/printers.h"

namespace Tp {

namespace {

// Node supplies only its node_name for the message. Being noreturn, it lets a caller test its
// handler once and use it straight after.
template <class Node>
[[noreturn]] void missing_handler() {
    throw Util::Failure(std::string(Node::node_name) + " is not supported by this build");
}

// The patches of one included file: from the cache, or parsed (again, when
// reparse) and cached.
const tp_patches& included_patches(Case_ins::resolver& paths, engine_state& state,
                                   const std::string& name, bool reparse,
                                   const Util::flags& flags) {
    return cached_include(state.patch_include_cache, name, reparse, flags,
                          [&paths](const std::string& n) { return handle_tpp_filename(paths, n); });
}

// Shared by PATCH_INCLUDE and PATCH_REINCLUDE, which differ only in reparse. The text left by one
// file is what the next file's patches start from.
template <class Node>
std::string include_files(const patch_context& ctx, std::string contents, const Node& p,
                          bool reparse) {
    // All names are resolved before the first file's patches run, so a variable changed by one
    // included file cannot alter which files follow.
    std::vector<std::string> names;
    names.reserve(p.files.size());
    for (const std::string& f : p.files) {
        names.push_back(ctx.vars().get_string(f));
    }
    for (const std::string& name : names) {
        // A copy: an included file may include itself again and replace the
        // cache entry while its patches run.
        const tp_patches patches =
            included_patches(*ctx.game.paths, ctx.interp.state(), name, reparse, *ctx.game.flags);
        contents = apply_patches(ctx, std::move(contents), patches);
    }
    return contents;
}

// The last path component of name, and its folder part (empty without a slash).
std::string after_last_slash(const std::string& name) {
    // A name that ends in a slash gives an empty component.
    const std::size_t at = name.rfind('/');
    return at == std::string::npos ? name : name.substr(at + 1);
}
// A slash at the very start, as in "/x", also gives an empty folder, the same result as no slash
// at all.
std::string before_last_slash(const std::string& name) {
    const std::size_t at = name.rfind('/');
    return at == std::string::npos ? std::string() : name.substr(0, at);
}

// Only Util::Error counts as "no file"; any other exception passes through to the caller.
bool is_regular_file(const std::string& path) {
    try {
        return S_ISREG(Case_ins::unix_stat(path).st_mode);
    } catch (const Util::Error&) {
        // A dangling link or an entry gone since the listing: no file.
        return false;
    }
}

}  // namespace

std::string inner_patch_name(const char* keyword, const std::string& text) {
    return std::string(keyword) + " \"" + Util::escaped(text) + "\"";
}

// The visit compiles only while each kind of local has a variable field, so a new kind must have
// one too.
std::string local_name(const Var::store& vars, const tp_local_decl& d) {
    return std::visit([&vars](const auto& l) { return eval_pe_str(vars, l.variable); }, *d);
}

// The value is worked out before the local is added, so a local may start from the variable it is
// about to hide: with x at 5 outside, a LOCAL_SET of x to x + 1 binds 6.
std::string bind_local(Dc::strings& strings, Load::game& game, const eval_env& eval,
                       const tp_local_decl& d) {
    if (const auto* l = d.get_if<Local::LOCAL_SET>()) {
        // The value is evaluated before the name here; the two text kinds below take the name
        // first.
        const std::int32_t v = eval_pe(strings, game, l->value, eval);
        const std::string name = eval_pe_str(eval.vars, l->variable);
        eval.vars.add_local_int32(name, v);
        return name;
    }
    if (const auto* l = d.get_if<Local::LOCAL_SPRINT>()) {
        const std::string name = eval_pe_str(eval.vars, l->variable);
        eval.vars.add_local_string(
            name, eval.vars.get_string(eval_pe_tlk_str(strings, eval.vars, game, l->value)));
        return name;
    }
    // The last remaining kind. If another kind were added without a branch of its own, std::get
    // would throw here.
    const auto& l = std::get<Local::LOCAL_TEXT_SPRINT>(*d);
    const std::string name = eval_pe_str(eval.vars, l.variable);
    eval.vars.add_local_string(name, eval.vars.get_string(eval_pe_str(eval.vars, l.value)));
    return name;
}

// The whole list is built before a caller visits anything, so files the loop body creates or
// deletes do not change it. A file matched by two sets appears twice.
std::vector<std::string> bash_for_files(const Var::store& vars, const std::vector<file_set>& sets) {
    std::vector<std::string> found;
    for (const file_set& set : sets) {
        // Folders are written as %MOD_FOLDER%/... in practice, so the folder and
        // the pattern have their references substituted.
        const std::string folder = vars.get_string(set.directory);
        const Regex::pattern pattern =
            Regex::compile(vars.get_string(set.pattern), true, set.exact_match.value_or(false));
        Case_ins::dir_ptr dir = Case_ins::unix_opendir(folder);
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string entry = e->d_name;
            const std::string path = folder + "/" + entry;
            // The pattern is tried on the bare entry name, not on the path. The file test also
            // drops "." and "..", which are folders.
            if (is_regular_file(path) && Regex::string_match(pattern, entry)) {
                // Upper-casing waits until the entry has been tested under its listed spelling,
                // and it covers the folder part too.
                found.push_back(Util::uppercase(path));
            }
        }
    }
    // Visited in the reverse of the order the listings gave them.
    std::reverse(found.begin(), found.end());
    // The reversal spans all sets, not each one: listings a1, a2 and then b1 are visited as b1,
    // a2, a1.
    return found;
}

// For "MOD/ITM/SW1.ITM" the directory is "MOD/ITM", the filespec the whole path, the file
// "SW1.ITM" and the res "SW1".
void set_bash_for_variables(Var::store& vars, const std::string& f) {
    const std::string file = after_last_slash(f);
    // The dot is sought in the file name alone, so dots in folder names do not count. The last one
    // decides: "A.B.ITM" gives the res "A.B".
    const std::size_t dot = file.rfind('.');
    vars.set_string("BASH_FOR_DIRECTORY", before_last_slash(f));
    vars.set_string("BASH_FOR_FILESPEC", f);
    vars.set_string("BASH_FOR_FILE", file);
    vars.set_string("BASH_FOR_RES", dot == std::string::npos ? file : file.substr(0, dot));
}

void readln(const engine_state& e, component_state* component, const tp_pe_string& variable,
            bool interactive) {
    if (interactive) {
        // The read_line hook is optional; without it the line comes from standard input.
        std::string line = e.read_line ? e.read_line() : read_stdin_line();
        e.vars().set_string(eval_pe_str(e.vars(), variable), line);
        // Without a component the variable is still set, but the reply is not recorded. The line
        // is moved into the record only after the variable has received it.
        if (component != nullptr) {
            component->readln_replies.push_front(
                readln_reply{pe_str_str(variable), std::move(line)});
        }
        return;
    }
    // A missing component and a used-up list of replies end the same way, before the variable is
    // touched.
    if (component == nullptr || component->readln_replies.empty()) {
        Util::log_and_print("Not enough backed up entries in your replies");
        throw Util::Failure("Missing READLN strings");
    }
    // Replies are matched by position alone: the variable stored with a reply is not compared with
    // the one being set. The answer must be read before the pop destroys it.
    e.vars().set_string(eval_pe_str(e.vars(), variable), component->readln_replies.front().answer);
    component->readln_replies.pop_front();
}

// The text is moved into each patch and back out, so if a patch throws, a caller that moved its
// text in no longer has it. An empty list returns the text unchanged.
std::string apply_patches(const patch_context& ctx, std::string contents,
                          const tp_patches& patches) {
    for (const tp_patch& p : patches) {
        contents = ctx.process_patch2(std::move(contents), p);
    }
    return contents;
}

// The condition is evaluated once, before either list runs, so patches that change its variables
// cannot switch branches midway.
std::string carry_out(const patch_context& ctx, std::string contents, const Pat::PATCH_IF& p) {
    const bool taken = is_true(eval_pe(ctx, p.condition));
    return apply_patches(ctx, std::move(contents), taken ? p.then_patches : p.else_patches);
}

// The condition is tested before each pass, so the body may not run at all. It is given the
// context and not contents, so the body has to change something reached through the context for
// the loop to end.
std::string carry_out(const patch_context& ctx, std::string contents, const Pat::WHILE& p) {
    while (is_true(eval_pe(ctx, p.condition))) {
        contents = apply_patches(ctx, std::move(contents), p.body);
    }
    return contents;
}

// The init patches run once even when the condition is false from the start. Init and step are
// ordinary patch lists, so they may change the text as well as variables.
std::string carry_out(const patch_context& ctx, std::string contents, const Pat::FOR& p) {
    contents = apply_patches(ctx, std::move(contents), p.init);
    while (is_true(eval_pe(ctx, p.condition))) {
        contents = apply_patches(ctx, std::move(contents), p.body);
        contents = apply_patches(ctx, std::move(contents), p.step);
    }
    return contents;
}

// The variable's name and all items are resolved before the first pass, so the body cannot change
// what is visited. Afterwards the variable keeps whatever the last pass left in it; with no items
// it is never set.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::PATCH_FOR_EACH& p) {
    const std::string name = eval_pe_str(ctx.vars(), p.variable);
    std::vector<std::string> items;
    items.reserve(p.items.size());
    for (const std::string& item : p.items) {
        items.push_back(ctx.vars().get_string(item));
    }
    for (const std::string& item : items) {
        ctx.vars().set_string(name, item);
        contents = apply_patches(ctx, std::move(contents), p.body);
    }
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::PATCH_BASH_FOR& p) {
    for (const std::string& f : bash_for_files(ctx.vars(), p.file_sets)) {
        // Set anew on each pass, so a nested loop that overwrites these variables affects only the
        // rest of the current pass. They are not restored after the loop.
        set_bash_for_variables(ctx.vars(), f);
        contents = apply_patches(ctx, std::move(contents), p.body);
    }
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::PATCH_INCLUDE& p) {
    return include_files(ctx, std::move(contents), p, false);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::PATCH_REINCLUDE& p) {
    return include_files(ctx, std::move(contents), p, true);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::LAUNCH_PATCH_MACRO& p) {
    const auto& macros = ctx.interp.state().patch_macros;
    const auto it = macros.find(ctx.vars().get_string(p.macro));
    if (it == macros.end()) {
        // The message shows the macro name as written, before variables are substituted.
        Util::failwith("Unknown macro: -%s-", p.macro.c_str());
    }
    // A copy: the body may define the macro anew while it runs.
    const patch_macro macro = it->second;
    // The lambda updates contents by reference, since with_macro_locals returns nothing. The
    // locals are removed whether the body finishes or throws.
    with_macro_locals(ctx.strings(), ctx.game, ctx.interp.evaluator(), macro.locals,
                      [&] { contents = apply_patches(ctx, std::move(contents), macro.body); });
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::INNER_ACTION& p) {
    const auto& run = ctx.interp.handlers().process_action;
    // Checked before the loop, so even an empty list of actions fails when no handler is set.
    if (!run) {
        missing_handler<Pat::INNER_ACTION>();
    }
    // The actions receive the game but not the text, which is returned as it came.
    for (const tp_action& a : p.actions) {
        run(ctx.game, a);
    }
    return contents;
}

// The patched buffer is dropped. What remains are the side effects, such as variables set through
// the interpreter, which the inner context shares with the outer one.
std::string carry_out(const patch_context& ctx, std::string contents, const Pat::INNER_PATCH& p) {
    const std::string shown = inner_patch_name("INNER_PATCH", p.buffer);
    const patch_context inner{ctx.interp, shown, ctx.game};
    apply_patches(inner, ctx.vars().get_string(p.buffer), p.patches);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::INNER_PATCH_FILE& p) {
    const std::string slashed = Arch::backslash_to_slash(p.file);
    const std::string name = ctx.vars().get_string(slashed);
    // A file the game does not have is skipped without an error, and none of the inner patches
    // run.
    if (!Load::file_exists_in_game(ctx.game, name)) {
        return contents;
    }
    const auto [base, ext] = Util::split(name);
    std::string text = Load::load_resource("INNER_PATCH_FILE", ctx.game, true, base, ext).contents;
    const std::string shown = inner_patch_name("INNER_PATCH_FILE", slashed);
    const patch_context inner{ctx.interp, shown, ctx.game};
    // The result is discarded and the loaded file is not written back, so this serves to read from
    // a file rather than to change it.
    apply_patches(inner, std::move(text), p.patches);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::INNER_PATCH_SAVE& p) {
    const std::string shown = inner_patch_name("INNER_PATCH_SAVE", p.buffer);
    const patch_context inner{ctx.interp, shown, ctx.game};
    std::string result = apply_patches(inner, ctx.vars().get_string(p.buffer), p.patches);
    // The patched text has its variable references substituted once more before it is stored. The
    // target name is used as written, without evaluation.
    ctx.vars().set_string(p.variable, ctx.vars().get_string(std::move(result)));
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::PATCH_READLN& p) {
    const auto& interactive = ctx.interp.handlers().interactive;
    // With no interactive handler set, the question is put to the player.
    readln(ctx.interp.state(), ctx.component(), p.variable, !interactive || interactive());
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::PATCH_PRINT& p) {
    const std::string text = ctx.strings().single_string_of_tlk_string(ctx.game, p.message);
    // Silence is lifted before printing so that the message shows even after PATCH_SILENT, and it
    // stays lifted afterwards.
    Util::set_silent_mode(false);
    Util::log_and_print_text("\n" + ctx.vars().get_string(text) + "\n");
    return contents;
}

std::string carry_out(const patch_context&, std::string contents, const Pat::PATCH_SILENT&) {
    // This outlasts the current patch list; PATCH_VERBOSE or a PATCH_PRINT ends it.
    Util::set_silent_mode(true);
    return contents;
}

std::string carry_out(const patch_context&, std::string contents, const Pat::PATCH_VERBOSE&) {
    Util::set_silent_mode(false);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::PATCH_RANDOM_SEED& p) {
    eval_state& state = ctx.interp.state().eval;
    const int_errors_off quiet(state);
    try {
        // The cast wraps negative seeds instead of rejecting them: -1 becomes 4294967295.
        seed_random(state, static_cast<std::uint32_t>(eval_pe(ctx, p.seed)));
    } catch (const Util::Error&) {
        // A seed expression that fails to evaluate is not an error for the mod: the generator is
        // seeded from the system instead.
        seed_random_from_system(state);
    }
    return contents;
}

}  // namespace Tp
