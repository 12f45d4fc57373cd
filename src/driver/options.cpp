/*
 * Builds the table that ties each command-line option to the setting it changes. Most entries
 * store a flag or a word for later use, while a few act at once by opening the log, setting a
 * variable or checking a script style. The entries keep pointers and references into the caller's
 * cells, options, output destination and variable store, so those four must outlive the table and
 * stay where they are. Repeated options gather in lists, some in command-line order and some
 * newest first, and the code that reads a list has to know which. The order of the entries also
 * shapes the help listing, since section headings are part of the help texts.
 */
#include "driver/options.h"

#include "dialogues/emit_options.h"
#include "driver/out.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "scripts/bcs_options.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/eval_options.h"

namespace Main {

namespace {

// Lists filled this way hold the newest word first: a followed by b gives b, a. A reader that
// needs command-line order must walk the list backwards. Each insertion shifts the whole list,
// which is fine for the few words of a command line.
template <class T>
void push_front(std::vector<T>& list, T value) {
    list.insert(list.begin(), std::move(value));
}

// Six options share this, and the list passed in decides between installing and uninstalling. The
// flag records that components were named explicitly; nothing here clears it, so one such option
// sets it for the run.
void force(std::vector<long long>& list, Tp::install_options& tp, long long component) {
    push_front(list, component);
    tp.specified_components = true;
}

// The --args family shares one counter: the n-th word becomes argv[n].
void store_arg(cells& c, Var::store& vars, const std::string& x) {
    // The size is read before the word is added, so numbering starts at 0. With --args a
    // --args-rest b c, the variables argv[0], argv[1] and argv[2] become a, b and c. Adding the
    // word first would shift them all up by one.
    vars.set_string(Util::sprintf("argv[%zu]", c.args.size()), x);
    // The stored words also serve as the counter, so the list must grow by exactly one for each
    // variable set.
    c.args.push_back(x);
}

}  // namespace

// A known name returns its style. There is no return after the error call at the end, so an
// unknown name has to leave by exception.
Load::script_style script_style_of_name(const std::string& name) {
    if (const auto style = Load::script_style_named(name)) {
        return *style;
    }
    // The command line is not a parsed text, so it gets a context of its own:
    // the located message then names the option and the word it rejected.
    Util::lexbuf lb;
    // The rejected word is at once the whole text and the current lexeme, as the command line
    // offers no surrounding text to quote.
    lb.text = name;
    lb.lexeme = name;
    // The guard is a named local so that it lasts until the exception leaves the function. An
    // unnamed temporary would be gone before the error was raised.
    Util::context_guard guard("--script-style", lb);
    Util::adj(lb);
    Util::parse_error("unknown SCRIPT_STYLE");
}

// Lookup takes the first entry with an exactly equal key, so a second entry under an existing key
// would not be found. Set and Clear point straight at a flag; the other kinds carry an action that
// receives the word or number, or nothing in the case of Unit.
Myarg::table option_table(cells& c, options& o, out_destination& out, Var::store& vars) {
    using namespace Myarg;
    // These are references to parts of the caller's options, not copies. Lambdas that capture them
    // by reference reach the caller's object itself and so stay valid after this function returns.
    Tp::install_options& tp = o.install;
    Dlg::emit_options& dlg = o.emit;
    table t;
    // General input.
    t.push_back({"--game", String{[&c](const std::string& x) { push_front(c.game_paths, x); }},
                 "X\tset main game directory to X"});
    t.push_back({"--nogame", Set{&c.nogame}, "\tdo not load any default game files"});
    // Search folders keep command-line order, unlike the game folders above, where the one named
    // last comes first.
    t.push_back({"--search", String{[&c](const std::string& x) { c.override_paths.push_back(x); }},
                 "X\tlook in X for input files (cumulative)"});
    // A single cell holds the path, so when the option is repeated the last word replaces the
    // earlier ones. The same goes for the other options that assign instead of adding to a list.
    t.push_back({"--tlkin", String{[&c](const std::string& x) { c.dialog_tlk_path = x; }},
                 "X\tuse X as DIALOG.TLK"});
    t.push_back({"--ftlkin", String{[&c](const std::string& x) { c.dialogf_tlk_path = x; }},
                 "X\tuse X as DIALOGF.TLK"});
    t.push_back({"--tlkmerge", String{[&c](const std::string& x) { c.tlkmerge.push_back(x); }},
                 "X\tmerge X into loaded DIALOG.TLK"});
    t.push_back({"--yes", Set{&tp.always_yes}, "\tanswer all TP2 questions with 'Yes'"});
    t.push_back(
        {"--uninstall", Set{&tp.always_uninstall}, "\tanswer all TP2 questions with 'Uninstall'"});
    t.push_back(
        {"--reinstall", Set{&tp.always_reinstall}, "\treinstall all installed TP2 components"});
    t.push_back({"--language", Int{[&tp](long long x) { tp.forced_language = x; }},
                 "X\tSet the language to X"});
    // Here the parser hands over a finished number, whereas the rest and list forms below convert
    // their words themselves.
    t.push_back({"--force-install", Int{[&c, &tp](long long x) { force(c.force_install, tp, x); }},
                 "\tX installs component X number (cumulative)"});
    t.push_back({"--force-uninstall",
                 Int{[&c, &tp](long long x) { force(c.force_uninstall, tp, x); }},
                 "\tX uninstalls component X number (cumulative)"});
    // The Rest and List forms read their words themselves, so a bad word is a
    // failure of the run rather than an option error.
    t.push_back({"--force-install-rest", Rest{[&c, &tp](const std::string& w) {
                     // The action gets one word at a time, so --force-install-rest 3 5 leaves 5, 3
                     // in the list. Words accepted before a bad one have already been stored when
                     // the failure is raised.
                     force(c.force_install, tp, Util::int_of_string(w));
                 }},
                 "\tX Y... installs component number X, Y... (cumulative)"});
    // The action matches that of the rest form. The kind alone differs, and through it the parser
    // knows which way of collecting words applies.
    t.push_back({"--force-install-list", List{[&c, &tp](const std::string& w) {
                     force(c.force_install, tp, Util::int_of_string(w));
                 }},
                 "\tX Y... installs component number X, Y... (cumulative)"});
    t.push_back({"--force-uninstall-rest", Rest{[&c, &tp](const std::string& w) {
                     force(c.force_uninstall, tp, Util::int_of_string(w));
                 }},
                 "\tX Y... uninstalls component number X, Y... (cumulative)"});
    t.push_back({"--force-uninstall-list", List{[&c, &tp](const std::string& w) {
                     force(c.force_uninstall, tp, Util::int_of_string(w));
                 }},
                 "\tX Y... uninstalls component number X, Y... (cumulative)"});
    t.push_back({"--process-script", String{[&c](const std::string& x) { c.process_script = x; }},
                 "\tX process installation script X"});
    t.push_back({"--skip-at-view", Set{&tp.skip_at_view}, "kills AT_* ~VIEW this~"});
    t.push_back({"--quick-log", Set{&tp.quick_log},
                 "Doesn't print the name of components in quenk.log (much faster)"});
    t.push_back({"--ask-every", Set{&tp.ask_every}, "\task about every TP2 component"});
    t.push_back({"--noautoupdate", Set{&c.noautoupdate}, "\tdo not auto-update Quenk setup files"});
    // The cell says that the messages are wanted, so the option clears it. It must start out true
    // for the option to have an effect.
    t.push_back({"--noselfupdatemsg", Clear{&c.selfupdate_msg},
                 "\tdo not print any self-updating messages"});
    t.push_back({"--update-all", Set{&c.update_all}, "\tauto-update all Quenk setup files"});
    t.push_back({"--args", String{[&c, &vars](const std::string& x) { store_arg(c, vars, x); }},
                 "\tX X will be stored in the %argv[x]% variable (cumulative)"});
    // All three forms of --args go through the same helper, so they can be mixed on one command
    // line and the numbering carries on from one to the next.
    t.push_back({"--args-rest", Rest{[&c, &vars](const std::string& x) { store_arg(c, vars, x); }},
                 "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"});
    t.push_back({"--args-list", List{[&c, &vars](const std::string& x) { store_arg(c, vars, x); }},
                 "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"});
    t.push_back({"--debug-presence", Set{&o.presence.debug_presence},
                 "\twhen compiling .BAF files check that files referenced do exist"});
    t.push_back({"--debug-vexil", Set{&o.flags.debug_vexil},
                 "\tenables random debugging information for the VexIL source (rarely of interest "
                 "to end-users"});
    t.push_back({"--debug-boiic", Set{&tp.debug_boiic},
                 "\tprints out which files have been changed by BUT_ONLY_IF_IT_CHANGES"});
    t.push_back({"--debug-change", Set{&tp.debug_change},
                 "\tprints a warning if a file is being COPY_EXISTED without receiving a change."});
    t.push_back({"--script-style",
                 String{[&c](const std::string& x) { c.script_style = script_style_of_name(x); }},
                 "X\tuse BCS/BAF style X (BG, PST, IWD1, IWD2)\n\nGeneral Output Options:\n"});

    // General output.
    t.push_back({"--backup", String{[&c](const std::string& x) { c.backup_dir = x; }},
                 "X\tbackup files to directory X before overwriting"});
    t.push_back({"--tlkout", String{[&c](const std::string& x) { c.tlkout = x; }},
                 "X\temit X as new DIALOG.TLK"});
    // The heading of the next section is the tail of this help text. An option added at the end of
    // a section has to take that tail over, or it will be listed under the wrong heading.
    t.push_back({"--ftlkout", String{[&c](const std::string& x) { c.ftlkout = x; }},
                 "X\temit X as new DIALOGF.TLK\n\nD Options:\n"});

    // D files.
    t.push_back({"--transin", String{[&c](const std::string& x) { c.tra_files.push_back(x); }},
                 "X\tuse translation file X (cumulative)"});
    t.push_back({"--testtrans", Set{&c.testtrans}, "\ttest all translations files"});
    t.push_back({"--noheader", Clear{&c.header}, "\tdo not emit .D header comments"});
    t.push_back({"--nofrom", Clear{&dlg.emit_from}, "\tdo not emit .D \"// from:\" comments"});
    t.push_back({"--full-from", Set{&c.full_from}, "\tGenerate complete \"// from:\" comments"});
    t.push_back({"--nocom", Clear{&dlg.comments}, "\tdo not emit ANY .D / .BAF comments"});
    t.push_back({"--transitive", Set{&c.transitive}, "\tFollow EXTERN links when making D files"});
    t.push_back({"--toplevel", Set{&c.toplevel}, "\tEmit top-level DLG states only"});
    t.push_back({"--text", Set{&dlg.emit_text}, "\temit string text with refs in comments"});
    // This and --append configure the same destination object and differ only in the first
    // argument, false here and true there.
    t.push_back({"--out", String{[&out](const std::string& x) { out.set(false, x); }},
                 "X\temit to file or directory X"});
    t.push_back({"--append", String{[&out](const std::string& x) { out.set(true, x); }},
                 "X\tappend to file or directory X"});
    t.push_back({"--traify", String{[&c](const std::string& x) { c.traify = x; }},
                 "X\tconvert .D file X to use TRAs (use with --out)"});
    // The number is shared: both --traify and --traify-tlk receive it. Given alone it starts
    // neither.
    t.push_back({"--traify#", Int{[&c](long long x) { c.traify_num = x; }},
                 "X\tstart --traify .TRA file at @X"});
    t.push_back({"--traify-comment", Set{&c.traify_comment},
                 "\toutput @1 /* ~Hello~ */ rather than @1 when traifying"});
    t.push_back({"--trbify", String{[&c](const std::string& x) { c.trbify = x; }},
                 "X\tconvert .TRA file X to a TRB (use with --out)"});
    // The two halves of the pair may come in any order, since the conversion waits until both
    // cells are filled.
    t.push_back({"--untraify-d", String{[&c](const std::string& x) { c.untraify_d = x; }},
                 "X\tconvert .D file X to use hardcoded strings..."});
    t.push_back({"--untraify-tra", String{[&c](const std::string& x) { c.untraify_tra = x; }},
                 "X\t...from TRA file X"});
    t.push_back({"--extract-kits", Int{[&c](long long x) { c.extract_kits = x; }},
                 "X\textract all kits starting with kit #X"});
    t.push_back({"--forceify", String{[&c](const std::string& x) { c.forceify = x; }},
                 "X\tconvert .D file X to use forced strrefs (use with --dout)"});
    t.push_back(
        {"--transref", Set{&dlg.emit_transref}, "\temit string reference numbers in TRA files"});
    t.push_back(
        {"--trans", Set{&c.trans}, "\temit coupled .D and .TRA files\n\nTLK String Options:\n"});

    // TLK strings.
    t.push_back({"--traify-tlk", Set{&c.traify_tlk},
                 "\temit a .TRA file for the given .TLK file (see --textout, --min, --traify#)"});
    // Files are stored newest first, and the operation that builds the table reverses them, so
    // both ends have to change together.
    t.push_back({"--make-tlk", String{[&c](const std::string& x) { push_front(c.make_tlk, x); }},
                 "X\tmake a .TLK file from .TRA file X (cumulative, see --tlkout)"});
    // No reversal follows for this list: --string 5 --string 9 hands 9, 5 to the display.
    t.push_back({"--string", Int{[&c](long long x) { push_front(c.strings, x); }},
                 "X\tdisplay string reference #X (cumulative)"});
    // These words have two readers, the string search and --traify-tlk, and a non-empty list is
    // enough to start the search.
    t.push_back({"--strfind", String{[&c](const std::string& x) { push_front(c.strfind, x); }},
                 "X\tdisplay strings that contain X (cumulative, regexp allowed)"});
    t.push_back({"--strapp", String{[&c](const std::string& x) { push_front(c.strapp, x); }},
                 "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"});

    // BIFF archives.
    t.push_back({"--list-biffs", Set{&c.list_biffs}, "\tenumerate all BIFF files in CHITIN.KEY"});
    t.push_back(
        {"--list-files", Set{&c.list_files}, "\tenumerate all resource files in CHITIN.KEY"});
    // The name is put in upper case before it is stored, so data.bif is kept as DATA.BIF. The
    // neighbouring lists keep their words as typed.
    t.push_back({"--biff",
                 String{[&c](const std::string& x) { push_front(c.biffs, Util::uppercase(x)); }},
                 "X\tenumerate contents of BIFF file X (cumulative)"});
    t.push_back({"--biff-type", String{[&c](const std::string& x) { push_front(c.biff_type, x); }},
                 "X\texamine all BIFF resources of extension X ... (cumulative)"});
    t.push_back({"--biff-str", String{[&c](const std::string& x) { push_front(c.biff_str, x); }},
                 "X\t... and list those containing X (cumulative, regexp allowed)"});
    t.push_back({"--biff-name", Int{[&c](long long x) { c.content_name_offset = x; }},
                 "X\tassume matching items have a strref name at offset X"});
    // This only supplies a value to the contents search. The search itself is started by
    // --biff-type or --biff-str.
    t.push_back({"--biff-value", Int{[&c](long long x) { c.biff_value = x; }},
                 "X\t... or list those containing value X ..."});
    t.push_back(
        {"--biff-value-at", Int{[&c](long long x) { c.biff_value_at = x; }}, "X\t... at offset X"});
    t.push_back({"--biff-get", String{[&c](const std::string& x) { push_front(c.biff_get, x); }},
                 "X\textract resource X from game BIFFs (cumulative, regexp allowed)"});
    // The single, rest and list forms fill one list, so resources named in different ways are
    // extracted by the same operation.
    t.push_back({"--biff-get-rest", Rest{[&c](const std::string& x) { push_front(c.biff_get, x); }},
                 "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"});
    t.push_back({"--biff-get-list", List{[&c](const std::string& x) { push_front(c.biff_get, x); }},
                 "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"});
    t.push_back({"--make-biff", String{[&c](const std::string& x) { c.make_biff = x; }},
                 "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY"});
    t.push_back({"--remove-biff", String{[&c](const std::string& x) { c.remove_biff = x; }},
                 "X\tremove references to biff X and its resources, update CHITIN.KEY"});
    // This entry exists for its help text, which is the heading of the section below, and its
    // action does nothing. It must stay directly ahead of the options it introduces.
    t.push_back({"", Unit{[] {}}, "\nARE/ITM/SPL/CRE Options:\n"});

    // ARE/ITM/SPL/CRE.
    t.push_back({"--automate", String{[&c](const std::string& x) { push_front(c.automate, x); }},
                 "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE/EFF/STO files in X"});
    t.push_back({"--automate-min", Int{[&c](long long x) { c.automate_min = x; }},
                 "X\tminimum strref # for --automate (default is SoA)"});
    t.push_back({"--list-eff",
                 String{[&c](const std::string& x) { push_front(c.effect_files, x); }},
                 "X\tlist effects in resource X"});
    t.push_back({"", Unit{[] {}}, "\nComparison Options:\n"});

    // Comparisons.
    t.push_back({"--cmp-from", String{[&c](const std::string& x) { c.cmp_from = x; }},
                 "X\temit WRITE_BYTEs to turn this file ..."});
    // One half of a comparison pair sets only its own cell. The comparison runs once both are
    // present, and the same holds for the pairs that follow.
    t.push_back(
        {"--cmp-to", String{[&c](const std::string& x) { c.cmp_to = x; }}, "X\t... into this one"});
    t.push_back({"--dcmp-from", String{[&c](const std::string& x) { c.dcmp_from = x; }},
                 "X\temit REPLACEs to turn this DLG file ..."});
    t.push_back({"--dcmp-to", String{[&c](const std::string& x) { c.dcmp_to = x; }},
                 "X\t... into this one"});
    t.push_back({"--tcmp-from", String{[&c](const std::string& x) { c.tcmp_from = x; }},
                 "X\tcompare this TRA file (or directory of TRA files)..."});
    t.push_back({"--tcmp-to", String{[&c](const std::string& x) { c.tcmp_to = x; }},
                 "X\t... with this one (or this directory)"});
    t.push_back({"--bcmp-from", String{[&c](const std::string& x) { c.bcmp_from = x; }},
                 "X\temit APPLY_BCS_PATCH to turn this BCS file..."});
    t.push_back({"--bcmp-to", String{[&c](const std::string& x) { c.bcmp_to = x; }},
                 "X\t... into this one"});
    t.push_back({"--bcmp-orig", String{[&c](const std::string& x) { c.bcmp_orig = x; }},
                 "X\toriginal file to apply ..."});
    t.push_back({"--bcmp-patch", String{[&c](const std::string& x) { c.bcmp_patch = x; }},
                 "X\t... this patch to"});
    t.push_back({"--tlkcmp-from", String{[&c](const std::string& x) { c.tlkcmp_from = x; }},
                 "X\temit STRING_SETs to convert this TLK file ..."});
    t.push_back({"--tlkcmp-to", String{[&c](const std::string& x) { c.tlkcmp_to = x; }},
                 "X\t... into this one"});
    t.push_back(
        {"--tlkcmp-use-strings", Set{&c.tlkcmp_use_strings}, "\tmodifies --tlkcmp behavior"});
    // The bounds are shared by --traify-tlk, the TLK comparison and the string display, so one
    // pair of values applies to all of these that run together.
    t.push_back({"--min", Int{[&c](long long x) { c.min = x; }},
                 "X\tlower range for some commands (like --tlkcmp)"});
    t.push_back({"--max", Int{[&c](long long x) { c.max = x; }},
                 "X\tupper range for some commands (like --string)"});
    t.push_back({"", Unit{[] {}}, "\nLog Options:\n"});

    // Log.
    t.push_back({"--log",
                 String{[&o](const std::string& x) { Util::init_log(x, o.flags.log_append); }},
                 "X\tlog output and details to X"});
    // The append flag is read at the moment the log is opened. So --logapp --autolog appends,
    // while --autolog --logapp opens the log with the flag as it stood before. The same holds for
    // --log.
    t.push_back({"--autolog", Unit{[&o] { Util::init_log("QSETUP.DEBUG", o.flags.log_append); }},
                 "\tlog output and details to QSETUP.DEBUG"});
    t.push_back({"--logapp", Set{&o.flags.log_append}, "\tappend to log instead of overwriting"});
    // A Set can change just one flag, and two places need to know: the cell and the variable
    // store. Hence a Unit action that updates both together.
    t.push_back({"--debug-assign", Unit{[&c, &vars] {
                     c.debug_assign = true;
                     vars.set_debug_assign(true);
                 }},
                 "\tPrint out all values assigned to TP2 variables"});
    t.push_back({"--debug-value", Set{&o.eval.debug_value}, "\tPrint out all value expressions"});
    t.push_back({"--continue", Set{&tp.continue_on_error}, "\tcontinue despite TP2 action errors"});
    // The heading closes the table with no entries after it, because the parser answers -help and
    // --help itself.
    t.push_back({"", Unit{[] {}}, "\nHelp Options:\n"});
    return t;
}

}  // namespace Main
