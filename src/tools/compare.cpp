/*
 * Compares dialogues, scripts and translation files, and makes or applies script patches.
 * Dialogues, scripts and patches to apply are loaded through load_named(), while translation files
 * go through parse_tra(). compare_tras() takes two files, or two folders that it breaks into pairs
 * of files, and compare_tra_files() does the work for each pair. Script and translation commands
 * catch their failures and print them, so the caller gets no exception to tell it; compare_dlgs()
 * lets failures pass.
 */
#include "tools/compare.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dialogues/dlexer.h"
#include "dialogues/dlg_emit.h"
#include "dialogues/dparser.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "strings/dc.h"
#include "tools/output.h"
#include "tools/reprint.h"
#include "xdiff/diff.h"

namespace Main {

namespace {

// Context lines around each change of a script patch: enough for the patch to
// find its place again in a script that others have extended.
constexpr int bcs_patch_context = 20;

// The file named on the command line, as a game resource (overrides first) or,
// when the name is a path, read directly.
Load::resource load_named(const char* who, Load::game& g, const std::string& file) {
    auto [name, ext] = Util::split(file);
    return Load::load_resource(who, g, true, name, ext);
}

// from is null when no origins are to be recorded.
Dlg::dlg load_named_dlg(Load::game& g, const std::string& file, Dlg::origins* from) {
    Load::resource res = load_named("DLG compare command", g, file);
    // A path names the dialogue by its last part, as the game would.
    return Dlg::load_dlg(Util::leaf_name(Util::split(file).first), res.contents, from);
}

// A path that cannot be looked up counts as not regular. compare_tras() then tries it as a folder
// and reports the error from there.
bool is_regular_file(const std::string& path) {
    struct stat sb;
    return ::stat(Util::slashes(path).c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

Dc::trans_pairs parse_tra(Case_ins::resolver& paths, const std::string& file) {
    Dc::trans_pairs pairs = Util::parse_file<Dc::trans_pairs>(
        paths, file, "parsing .TRA files",
        [](Util::lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb, {}); });
    // The cast makes the argument match %d in the format.
    Util::log_or_print("[%s] parsed (%d translation strings)\n", file.c_str(),
                       static_cast<int>(pairs.size()));
    return pairs;
}

void compare_tra_files(const Dc::strings& strings, Load::game& g, const std::string& x,
                       const std::string& y, const output& out) {
    try {
        Dc::trans_pairs from = parse_tra(*g.paths, x);
        Dc::trans_pairs to = parse_tra(*g.paths, y);
        // Only the numbers are compared. An @5 present in both files with different texts is not
        // listed.
        std::unordered_set<long long> in_to;
        for (const auto& [n, _] : to) {
            in_to.insert(n);
        }
        // Gathered in full before anything is written, so a text that cannot be resolved leaves no
        // half list in the output.
        std::vector<std::pair<long long, std::string>> missing;
        for (const auto& [n, text] : from) {
            if (in_to.count(n) == 0) {
                // Resolved against the game only for entries that will be printed. A number that
                // occurs twice in from gives two lines.
                missing.emplace_back(n, strings.single_string_of_tlk_string(g, text));
            }
        }
        // Sorts by number as an integer, so @2 comes before @10, and by text where numbers are
        // equal.
        std::sort(missing.begin(), missing.end());
        if (missing.empty()) {
            out.print("\n// All Strings in [%s] are also in [%s]\n", x.c_str(), y.c_str());
            return;
        }
        out.print("\n// Strings in [%s] that are not in [%s]:\n", x.c_str(), y.c_str());
        for (const auto& [n, text] : missing) {
            // Joined rather than formatted, so a NUL in a text is kept.
            out.write(Util::sprintf("@%-7lld = ~", n) + text + "~\n");
        }
        out.write("\n\n");
    } catch (const std::exception& e) {
        const std::string text = Util::printable(e);
        // Takes the place of the list in the generated output; the line below tells the user at
        // the screen as well.
        out.write("\nThe ENTIRE FILE [" + y + "] is missing:\n\t" + text + "\n");
        print_stdout("Skipping [" + x + "] and [" + y + "] : " + text + "\n");
    }
}

// The names in the folder, sorted so the comparisons come in the same order
// on every system.
std::vector<std::string> folder_entries(const std::string& folder) {
    // The deleter closes the folder on each way out, also when adding a name throws. unique_ptr
    // does not call it for a null handle.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Util::slashes(folder).c_str()), ::closedir);
    if (!dir) {
        Util::raise_sys_error(folder);
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir.get())) {
        // The entries . and .. stay in the list; compare_tras() drops them with its test for
        // regular files.
        names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void compare_dlgs(Load::game& g, Bcs::ids_cache& ids, const std::string& a, const std::string& b,
                  const Dlg::emit_options& emit, const Var::store& vars, Dlg::origins& origins) {
    // Both dialogues record into the caller's one object. With emit_from off nothing is recorded
    // while loading, yet dlg_compare() still gets the object.
    Dlg::origins* recorded = emit.emit_from ? &origins : nullptr;
    Dlg::dlg first = load_named_dlg(g, a, recorded);
    Dlg::dlg second = load_named_dlg(g, b, recorded);
    // The comparison is collected here and printed at the end, so a failure part way prints
    // nothing of it.
    std::string buffer;
    Dlg::dlg_compare(emit, vars, buffer, first, second, g.dialog, g.dialogf ? &*g.dialogf : nullptr,
                     reprint_d_action_for(g, ids), &origins);
    print_stdout(buffer);
}

void compare_bcs(Load::game& g, const std::string& a, const std::string& b, const output& out) {
    try {
        Load::resource from = load_named("BCS patch command", g, a);
        Load::resource to = load_named("BCS patch command", g, b);
        // Built from b as typed, folder included: new/foo.bcs gives new/foo.bcs.patch.
        const std::string patch = b + ".patch";
        // Made before the TP2 lines are printed, so these do not name a patch whose making has
        // failed. The direction is from a to b.
        Diff::create_patch(*g.paths, out.backup, from.contents, to.contents, patch,
                           bcs_patch_context);
        out.print("// TP2 patch to turn %s into %s.  For example using:\n", a.c_str(), b.c_str());
        out.print("COPY_EXISTING ~%s~ ~override/%s~\n", a.c_str(), a.c_str());
        out.print("\tAPPLY_BCS_PATCH ~%s~\n", patch.c_str());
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
        // One bad chunk is enough to reject the whole patch, and no file is saved.
        if (r.failed > 0) {
            Util::log_and_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch.c_str(),
                                r.failed);
            // Caught by the handler below, so the user sees two messages: the number of bad chunks
            // here, then both file names.
            throw Util::Failure("Cannot Apply Patch");
        }
        // Only a warning: the resulting text is still saved if it differs from the original.
        if (r.already_applied > 0) {
            Util::log_and_print("WARNING: %d chunks in patch file %s already applied.\n",
                                r.already_applied, patch.c_str());
        }
        // The texts themselves decide, not the chunk counts. When they are equal, no new file is
        // written.
        if (r.text == o.contents) {
            Util::log_and_print("File %s unchanged by patch %s.\n", orig.c_str(), patch.c_str());
            return;
        }
        // The original is left alone: foo.bcs is saved as foo.bcs.new.
        const std::string out = orig + ".new";
        Util::log_and_print("Saving new file to %s\n", out.c_str());
        // Written beside and renamed into place, so a failed write leaves no
        // partial script behind.
        Util::write_file_atomically(*g.paths, out, r.text);
    } catch (const std::exception& e) {
        print_stdout(Util::sprintf("Failed to patch file [%s] with patch [%s] : %s\n", orig.c_str(),
                                   patch.c_str(), Util::printable(e).c_str()));
    }
}

void compare_tras(const Dc::strings& strings, Load::game& g, const std::string& a,
                  const std::string& b, const output& out) {
    // Only a is tested. When it is a file, b is taken to be one too, and trouble with b shows up
    // in compare_tra_files().
    if (is_regular_file(a)) {
        compare_tra_files(strings, g, a, b, out);
        return;
    }
    std::vector<std::string> names;
    try {
        names = folder_entries(a);
    } catch (const std::exception& e) {
        print_stdout("Skipping [" + a + "] and [" + b + "] : " + Util::printable(e) + "\n");
        return;
    }
    for (const std::string& e : names) {
        // The names come from folder a alone, so a file found only in b is not mentioned.
        const std::string x = a + "/" + e;
        struct stat sb;
        if (::stat(Util::slashes(x).c_str(), &sb) != 0) {
            break;
        }
        // Leaves out sub-folders along with . and .., so the comparison stays on one level.
        if (S_ISREG(sb.st_mode)) {
            // Files are paired by name: a/setup.tra goes with b/setup.tra. A failure in one pair
            // is reported inside the call and the next pair follows.
            compare_tra_files(strings, g, x, b + "/" + e, out);
        }
    }
}

}  // namespace Main
