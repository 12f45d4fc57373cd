// The run-order table: every operation the command line can ask for, with
// the condition under which it runs and whether it writes files, in the fixed
// order of the run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogues/d_files.h"
#include "dialogues/dc_compile.h"
#include "dialogues/tra_load.h"
#include "driver/main.h"
#include "driver/out.h"
#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tools/automate.h"
#include "tools/biff_tools.h"
#include "tools/compare.h"
#include "tools/convert.h"
#include "tools/kit.h"
#include "tools/output.h"
#include "tools/string_tools.h"
#include "tools/tp2_queue.h"
#include "tools/tra_tools.h"
#include "tp2/install/tp_install.h"

namespace Main {

namespace {

// The output destination as a tool sees it, with the run's "--backup" writer
// and flags.
output output_of(run& r) {
    // The run keeps ownership of the backup writer and lends a plain pointer to it, so the result
    // must not outlive the run. Each operation asks for its own output at the moment it starts.
    return tool_output(r.out, r.backup.get(), r.opts.flags);
}

// The tlkout writability check; a file that cannot be written asks for the
// pause at exit.
void check_tlkout(Case_ins::resolver& paths, const std::string& f, bool& pause_at_exit) {
    // A negative size ends the check quietly: nothing is printed, no failure is raised and the
    // pause flag stays as it was.
    if (Util::file_size(paths, f) < 0) {
        return;
    }
    // Resolving the path is inside the block too, so a failure there gets the same advice and the
    // same pause as a refused write.
    try {
        // The file the save will replace, in whatever letter case it has.
        std::string p = paths.resolve(f);
        // Asking for access opens nothing, so the file's content and times stay untouched. A
        // directory can also grant write access, which is why the file type is tested separately
        // below.
        if (::access(p.c_str(), W_OK) != 0) {
            Util::raise_sys_error(p);
        }
        Util::log_or_print("[%s] claims to be writeable.\n", f.c_str());
        struct stat sb;
        // The order matters: sb is filled in by a successful stat, and the short circuit keeps its
        // mode from being read after a failed one. Links are followed, so a link to a regular file
        // passes.
        if (::stat(p.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
            throw Util::Failure(f + " is a not a regular file");
        }
        Util::log_or_print("[%s] claims to be a regular file.\n", f.c_str());
    } catch (...) {
        Util::log_and_print(
            "\nERROR: The file [%s] cannot be written to.\r\nPerhaps it is in use by another "
            "process (close ShadowKeeper, all Infinity\r\nEngine games and editors, etc.). It may "
            "also be naturally read-only: use\r\nWindows Explorer and right-click on the file to "
            "pull up its properties.\r\nMake sure that the \"read-only\" box is NOT checked. "
            "Please fix this\r\nproblem and try again.\n",
            f.c_str());
        // The flag belongs to the caller and has to be set before the rethrow, because nothing
        // after that statement runs.
        pause_at_exit = true;
        // A bare throw passes on the same exception with its own type, so callers can still tell a
        // system error from a Failure.
        throw;
    }
}

// What the texts of the files the command line names resolve against from
// the TRA list through the D files: the run's strings in the game.
Dc::text_target texts_of(run& r) {
    // The game pointer is dereferenced without a test, so the run must have its game loaded before
    // an operation calls this.
    return Dc::text_target(r.strings, *r.game);
}

// The TRA list, loaded into the current translation table in command-line
// order.
void load_tra_list(run& r) {
    for (const std::string& f : r.c.tra_files) {
        Dc::handle_tra_filename(*r.paths, r.strings, f, texts_of(r));
    }
}

// The D files, the newest named first, compiled together into the output
// folder once the TRA list is loaded.
void compile_d_files(run& r) {
    Load::game& g = *r.game;
    // One compilation gathers the D files of the whole run. A separate one for each file would
    // compile them apart instead of together.
    Dc::compilation c(r.session.engine.chain_labels);
    for (const std::string& f : r.c.d_files) {
        Dc::handle_d_filename(c, g, r.ids, texts_of(r), f);
    }
    // Emission waits until the loop has handled every file. An exception from any of them leaves
    // the function before this point, so no DLG output comes from a partly read set. With no D
    // files the call is still made, on an empty compilation.
    Dc::emit_dlg_files(c, r.backup.get(), r.strings, g, r.out.dir);
}

// The saving of the string tables handed to the installer.
Tp::string_saving saving_of(run& r) {
    return string_saving(r.tables, r.strings, r.backup.get());
}

// The operations that write files whenever they run.
bool always_writes(const run&) {
    // The parameter is there to fit the table's predicate signature and is ignored. An operation
    // whose writing depends on the run needs a predicate of its own, as number 29 has.
    return true;
}

// An entry holds its number, the condition, the action and, optionally, a predicate telling
// whether it writes. Conditions see a const run and so can be asked at any time, while actions may
// change it. The lambdas capture nothing, which lets one table serve whatever run is passed in.
std::vector<operation> make_operations() {
    std::vector<operation> ops;
    ops.push_back({1, [](const run& r) { return !r.c.automate.empty(); },
                   [](run& r) {
                       Automate::automate(*r.game, r.c.automate, r.c.automate_min, output_of(r));
                   }});
    ops.push_back({2, [](const run& r) { return r.c.forceify.has_value(); },
                   [](run& r) { forceify(*r.game, r.ids, *r.c.forceify); }});
    // The list holds the newest file first; the tables read in command-line order.
    ops.push_back({3, [](const run& r) { return !r.c.make_tlk.empty(); },
                   [](run& r) {
                       // The option pushes to the front, so naming a.tra and then b.tra stores
                       // b.tra, a.tra. Walking the list backwards restores a.tra, b.tra.
                       std::vector<std::string> files(r.c.make_tlk.rbegin(), r.c.make_tlk.rend());
                       make_tlk(r.strings, *r.game, files);
                   }});
    ops.push_back({4, [](const run& r) { return r.c.traify_tlk; },
                   [](run& r) {
                       // The search list is shared with operation 13. Giving search strings
                       // together with this option therefore limits what is passed here and also
                       // starts the string search later in the same run.
                       traify_tlk(*r.game, r.c.strfind, r.c.min, r.c.max, r.c.traify_num,
                                  output_of(r));
                   }});
    // The number is both the switch and the first kit to extract, so zero or a negative value
    // leaves the operation off.
    ops.push_back({5, [](const run& r) { return r.c.extract_kits > 0; },
                   [](run& r) { Kit::extract(*r.game, output_of(r), r.c.extract_kits); },
                   always_writes});
    // Both file names are needed, here and in the other paired operations. With one of them
    // missing the condition is false and the dereferences in the action are never reached.
    ops.push_back(
        {6, [](const run& r) { return r.c.cmp_from && r.c.cmp_to; },
         [](run& r) { compare_bytes(*r.paths, *r.c.cmp_from, *r.c.cmp_to, output_of(r)); }});
    ops.push_back({7, [](const run& r) { return r.c.dcmp_from && r.c.dcmp_to; },
                   [](run& r) {
                       compare_dlgs(*r.game, r.ids, *r.c.dcmp_from, *r.c.dcmp_to, r.opts.emit,
                                    r.vars, r.origins);
                   }});
    ops.push_back(
        {8, [](const run& r) { return r.c.bcmp_from && r.c.bcmp_to; },
         [](run& r) { compare_bcs(*r.game, *r.c.bcmp_from, *r.c.bcmp_to, output_of(r)); }});
    ops.push_back({9, [](const run& r) { return r.c.bcmp_orig && r.c.bcmp_patch; },
                   [](run& r) { apply_bcs_patch(*r.game, *r.c.bcmp_orig, *r.c.bcmp_patch); },
                   always_writes});
    // This entry is added ahead of number 10 but runs after it, because the numbers decide the
    // order once the table is sorted.
    ops.push_back({11, [](const run& r) { return r.c.tcmp_from && r.c.tcmp_to; },
                   [](run& r) {
                       compare_tras(r.strings, *r.game, *r.c.tcmp_from, *r.c.tcmp_to, output_of(r));
                   }});
    ops.push_back({10, [](const run& r) { return r.c.tlkcmp_from && r.c.tlkcmp_to; },
                   [](run& r) {
                       compare_tlks(*r.game, *r.c.tlkcmp_from, *r.c.tlkcmp_to, r.c.min, r.c.max,
                                    r.c.tlkcmp_use_strings, output_of(r));
                   }});
    ops.push_back({12, [](const run& r) { return !r.c.strings.empty(); },
                   [](run& r) { show_strings(*r.game, r.c.strings, r.c.min, r.c.max); }});
    ops.push_back({13, [](const run& r) { return !r.c.strfind.empty(); },
                   [](run& r) { find_strings(*r.game, r.c.strfind); }});
    ops.push_back(
        {14, [](const run& r) { return r.c.list_biffs; }, [](run& r) { list_biffs(*r.game); }});
    ops.push_back(
        {15, [](const run& r) { return r.c.list_files; }, [](run& r) { list_files(*r.game); }});
    ops.push_back({16, [](const run& r) { return !r.c.biffs.empty(); },
                   [](run& r) { list_biff_contents(*r.game, r.c.biffs); }});
    // Either list is enough to start the search. The value and its offset are merely passed along,
    // so giving them alone starts nothing.
    ops.push_back({17, [](const run& r) { return !r.c.biff_type.empty() || !r.c.biff_str.empty(); },
                   [](run& r) {
                       search_contents(*r.game, r.c.biff_type, r.c.biff_str, r.c.biff_value,
                                       r.c.biff_value_at, r.c.content_name_offset);
                   }});
    ops.push_back({18, [](const run& r) { return !r.c.biff_get.empty(); },
                   [](run& r) { biff_get(*r.game, r.c.biff_get, output_of(r)); }, always_writes});
    ops.push_back({19, [](const run& r) { return r.c.make_biff.has_value(); },
                   [](run& r) { make_biff(*r.game, *r.c.make_biff, r.backup.get()); },
                   always_writes});
    ops.push_back({20, [](const run& r) { return r.c.remove_biff.has_value(); },
                   [](run& r) { remove_biff(*r.game, *r.c.remove_biff, r.backup.get()); },
                   always_writes});
    ops.push_back({21, [](const run& r) { return !r.c.strapp.empty(); },
                   [](run& r) { append_strings(r.strings, *r.game, r.c.strapp); }});
    ops.push_back({22, [](const run& r) { return !r.c.dlg_files.empty(); },
                   [](run& r) {
                       // Designated initialisers must follow the order in which the fields are
                       // declared, so reordering d_output_options means reordering this list too.
                       const d_output_options o{.trans = r.c.trans,
                                                .header = r.c.header,
                                                .transitive = r.c.transitive,
                                                .toplevel = r.c.toplevel,
                                                .full_from = r.c.full_from,
                                                .creator = r.program_path,
                                                .emit = r.opts.emit};
                       dlg_to_d(*r.game, r.ids, r.c.dlg_files, o, r.vars, output_of(r), r.origins);
                   },
                   always_writes});
    // This runs on every command line, and with no TRA files the loop simply does nothing. Its
    // number must stay below those of the translation test, the conversions and the BAF and D
    // compilers, which work on the strings it loads into.
    ops.push_back({23, [](const run&) { return true; }, [](run& r) { load_tra_list(r); }});
    ops.push_back({24, [](const run& r) { return r.c.testtrans; },
                   [](run& r) { r.strings.test_trans(print_stdout, *r.game); }});
    ops.push_back(
        {25, [](const run& r) { return r.c.trbify.has_value(); },
         [](run& r) { trbify(*r.paths, *r.c.trbify, texts_of(r), output_of(r), r.opts.flags); },
         always_writes});
    ops.push_back({26, [](const run& r) { return r.c.untraify_d && r.c.untraify_tra; },
                   [](run& r) {
                       untraify(*r.paths, *r.c.untraify_d, *r.c.untraify_tra, texts_of(r),
                                output_of(r), r.opts.flags);
                   },
                   always_writes});
    ops.push_back({27, [](const run& r) { return r.c.traify.has_value(); },
                   [](run& r) {
                       traify(*r.game, r.ids, *r.c.traify, r.c.traify_num, r.c.traify_comment,
                              output_of(r), r.opts.flags);
                   },
                   always_writes});
    ops.push_back({28, [](const run& r) { return !r.c.baf_files.empty(); },
                   [](run& r) {
                       compile_baf_files(*r.game, r.ids, texts_of(r), r.c.baf_files,
                                         r.opts.presence, output_of(r));
                   },
                   always_writes});
    // Running and writing are answered separately here. The step runs every time, but counts as
    // writing only when a D file was named; always_writes would make even a plain listing run look
    // like one that changes files.
    ops.push_back({29, [](const run&) { return true; }, [](run& r) { compile_d_files(r); },
                   [](const run& r) { return !r.c.d_files.empty(); }});
    // At number 30 the check comes before the installers at 31 and 32, so an unwritable target
    // raises its failure before they begin.
    ops.push_back({30, [](const run& r) { return r.c.tlkout.has_value(); },
                   [](run& r) { check_tlkout(*r.paths, *r.c.tlkout, r.pause_at_exit); }});
    // The pause flag goes in by reference, so the installer can ask for a pause at exit just as
    // the writability check does.
    ops.push_back({31, [](const run& r) { return !r.c.tp2_files.empty(); },
                   [](run& r) {
                       install_tp2_files(r.session, *r.game, r.c.tp2_files, r.c.force_install,
                                         r.c.force_uninstall, r.opts.tp(), saving_of(r),
                                         r.pause_at_exit, Tp::handle_tp);
                   },
                   always_writes});
    ops.push_back({32, [](const run& r) { return !r.c.process_script.empty(); },
                   [](run& r) {
                       process_script(r.session, *r.game, r.c.process_script, r.opts.tp(),
                                      saving_of(r), r.pause_at_exit, Tp::handle_tp);
                   },
                   always_writes});
    ops.push_back({33, [](const run& r) { return !r.c.effect_files.empty(); },
                   [](run& r) { list_effects(*r.game, r.c.effect_files, output_of(r)); }});
    ops.push_back({34, [](const run& r) { return !r.c.bcs_files.empty(); },
                   [](run& r) {
                       decompile_bcs_files(*r.game, r.ids, r.c.bcs_files, r.opts.emit.comments,
                                           output_of(r));
                   },
                   always_writes});
    return ops;
}

}  // namespace

// This only asks the predicates and starts no action, so it can be called before the operations
// run. With --traify alone, entry 27 answers true. With --list-biffs alone, entry 14 has no
// writing predicate and entry 29 finds no D files, so the answer is false.
bool writes_game_files(const run& r) {
    // The two string table outputs are tested by hand because the table doesn't report them:
    // operation 30 only checks its target and has no writing predicate, and the other output has
    // no entry.
    if (r.c.tlkout || r.c.ftlkout) {
        return true;
    }
    for (const operation& op : operations()) {
        // The first test skips entries that were given no writing predicate, and must stay ahead
        // of the call to it.
        if (op.writes && op.when(r) && op.writes(r)) {
            return true;
        }
    }
    return false;
}

// The table is built on the first call and then shared, so the returned reference stays valid for
// later callers. Initialisation of a local static happens once even if several threads arrive
// together.
const std::vector<operation>& operations() {
    // Sorted by number, so the fixed order holds whatever order the
    // operations were added to the table in.
    static const std::vector<operation> ops = [] {
        std::vector<operation> v = make_operations();
        // Only 10 and 11 are added out of order, and the sort swaps them. Should two entries ever
        // share a number, the stable sort would keep them in the order they were added.
        std::stable_sort(v.begin(), v.end(), [](const operation& a, const operation& b) {
            return a.number < b.number;
        });
        return v;
    }();
    return ops;
}

}  // namespace Main
