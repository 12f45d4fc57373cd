#include "driver/compare.h"

#include <exception>

#include "driver/biff_tools.h"
#include "driver/out.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "xdiff/diff.h"

namespace Main {

namespace {

// Context lines around each change of a script patch: enough for the patch to
// find its place again in a script that others have extended.
constexpr int bcs_patch_context = 20;

std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file named on the command line, as a game resource (overrides first) or,
// when the name is a path, read directly.
Load::resource load_named(const char* who, Load::game& g, const std::string& file) {
    auto [name, ext] = Util::split(file);
    return Load::load_resource(who, g, true, name, ext);
}

Dlg::dlg load_named_dlg(Load::game& g, const std::string& file) {
    Load::resource res = load_named("DLG compare command", g, file);
    // A path names the dialogue by its last part, as the game would.
    return Dlg::load_dlg(base_name(Util::split(file).first), res.contents);
}

}  // namespace

void compare_dlgs(Load::game& g, const std::string& a, const std::string& b,
                  const Dlg::action_rewriter& reprint) {
    Dlg::dlg first = load_named_dlg(g, a);
    Dlg::dlg second = load_named_dlg(g, b);
    std::string buffer;
    Dlg::dlg_compare(buffer, first, second, g.dialog, g.dialogf ? &*g.dialogf : nullptr, reprint);
    print_stdout(buffer);
}

void compare_bcs(Load::game& g, const std::string& a, const std::string& b) {
    try {
        Load::resource from = load_named("BCS patch command", g, a);
        Load::resource to = load_named("BCS patch command", g, b);
        const std::string patch = b + ".patch";
        Diff::create_patch(from.contents, to.contents, patch, bcs_patch_context);
        print_theout("// TP2 patch to turn %s into %s.  For example using:\n", a.c_str(),
                     b.c_str());
        print_theout("COPY_EXISTING ~%s~ ~override/%s~\n", a.c_str(), a.c_str());
        print_theout("\tAPPLY_BCS_PATCH ~%s~\n", patch.c_str());
    } catch (const std::exception& e) {
        print_stdout(Util::sprintf("Failed to create patch for [%s] to [%s] : %s\n", a.c_str(),
                                   b.c_str(), Util::printable(e).c_str()));
    }
}

void apply_bcs_patch(Load::game& g, const std::string& orig, const std::string& patch) {
    try {
        Load::resource o = load_named("BCS patch compare command", g, orig);
        Load::resource p = load_named("BCS patch compare command", g, patch);
        Diff::patch_outcome r = Diff::do_patch(o.contents, p.contents, true);
        if (r.failed > 0) {
            Util::log_and_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch.c_str(),
                                r.failed);
            throw Util::Failure("Cannot Apply Patch");
        }
        if (r.already_applied > 0) {
            Util::log_and_print("WARNING: %d chunks in patch file %s already applied.\n",
                                r.already_applied, patch.c_str());
        }
        if (r.text == o.contents) {
            Util::log_and_print("File %s unchanged by patch %s.\n", orig.c_str(), patch.c_str());
            return;
        }
        const std::string out = orig + ".new";
        Util::log_and_print("Saving new file to %s\n", out.c_str());
        // Written beside and renamed into place, so a failed write leaves no
        // partial script behind.
        Util::write_file_atomically(out, r.text);
    } catch (const std::exception& e) {
        print_stdout(Util::sprintf("Failed to patch file [%s] with patch [%s] : %s\n", orig.c_str(),
                                   patch.c_str(), Util::printable(e).c_str()));
    }
}

}  // namespace Main
