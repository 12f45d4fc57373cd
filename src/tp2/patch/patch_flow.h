#pragma once
// The patches that give patching its structure: conditions and loops over
// patch lists, loops over texts and folder listings, included patch files,
// patch macros with locals, actions run from inside a patch, patches applied
// to another text or game file, READLN answers, messages, silence and the
// random seed.
//
// Applying a list of patches to a text folds it through process_patch2, each
// patch getting its READ pass and the result of one feeding the next; so a
// loop's body sees what the previous iteration wrote. Loops have no bound of
// their own: a loop that never ends is its mod's doing.

#include <string>
#include <vector>

#include "foundation/var.h"
#include "tp2/patch/patch.h"

namespace Tp {

std::string carry_out(const patch_context&, std::string, const Pat::PATCH_IF&);
std::string carry_out(const patch_context&, std::string, const Pat::WHILE&);
std::string carry_out(const patch_context&, std::string, const Pat::FOR&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_FOR_EACH&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_BASH_FOR&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_INCLUDE&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_REINCLUDE&);
std::string carry_out(const patch_context&, std::string, const Pat::LAUNCH_PATCH_MACRO&);
std::string carry_out(const patch_context&, std::string, const Pat::INNER_ACTION&);
std::string carry_out(const patch_context&, std::string, const Pat::INNER_PATCH&);
std::string carry_out(const patch_context&, std::string, const Pat::INNER_PATCH_FILE&);
std::string carry_out(const patch_context&, std::string, const Pat::INNER_PATCH_SAVE&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_READLN&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_PRINT&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_SILENT&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_VERBOSE&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_RANDOM_SEED&);

// The pieces the action interpreter's loops, macros and questions share with
// the patch side, so that both behave alike.

// The name inner patches show in their messages: the keyword, a blank and the
// text as a quoted literal.
std::string inner_patch_name(const char* keyword, const std::string& text);
// Binds one local declaration of a macro above any binding of its name and
// returns the name; local_name gives that name again for the removal.
std::string bind_local(Dc::strings& strings, Load::game& game, const eval_env& eval,
                       const tp_local_decl& d);
std::string local_name(const Var::store& vars, const tp_local_decl& d);

// Runs body with a macro's locals bound in order, then removes them in
// declaration order (each removal uncovers what the local hid). A failure
// removes the locals bound so far, newest first, so they do not hide the
// values they covered for the rest of the run.
template <class F>
void with_macro_locals(Dc::strings& strings, Load::game& game, const eval_env& eval,
                       const tp_locals& locals, F&& body) {
    std::vector<std::string> bound;
    bound.reserve(locals.size());
    try {
        for (const tp_local_decl& d : locals) {
            bound.push_back(bind_local(strings, game, eval, d));
        }
        body();
    } catch (...) {
        for (auto n = bound.rbegin(); n != bound.rend(); ++n) {
            eval.vars.remove_local(*n);
        }
        throw;
    }
    for (const tp_local_decl& d : locals) {
        eval.vars.remove_local(local_name(eval.vars, d));
    }
}
// The files a BASH_FOR loop visits, in visiting order (the reverse of the
// listings' order), upper-cased; and the four BASH_FOR_* variables for one.
std::vector<std::string> bash_for_files(const Var::store& vars, const std::vector<file_set>& sets);
void set_bash_for_variables(Var::store& vars, const std::string& file);
// READLN: interactive, reads a line into the variable and puts the reply in
// front of the component's replies; otherwise takes the first remaining reply
// of the component (null: none), or fails with "Missing READLN strings". The
// line comes from engine.read_line.
void readln(const engine_state& engine, component_state* component, const tp_pe_string& variable,
            bool interactive);

// The patches applied in order to contents, under the context's file name.
std::string apply_patches(const patch_context& ctx, std::string contents,
                          const tp_patches& patches);

}  // namespace Tp
