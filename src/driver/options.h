#pragma once
// The run's option cells and the option table that fills them. Most options
// only record a value here; the run acts on it later, in its fixed order. A few
// act at once: --log and --autolog open the log, --out and --append set the
// output destination, and the rest set cells of the modules that read them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogues/emit_options.h"
#include "driver/myarg.h"
#include "foundation/util.h"
#include "resources/script_style.h"
#include "scripts/bcs_options.h"
#include "tp2/install/tp_handlers.h"
#include "tp2/patch/eval_options.h"

namespace Var {
class store;
}

namespace Main {

// One cell per option, created fresh for each run. Lists marked "newest first"
// take each occurrence at the front; the others keep command-line order.
struct cells {
    bool nogame = false;
    bool noautoupdate = false;  // accepted; nothing reads it
    bool update_all = false;
    bool testtrans = false;
    bool full_from = false;
    bool transitive = false;
    bool toplevel = false;
    bool traify_comment = false;
    bool trans = false;
    bool traify_tlk = false;
    bool list_biffs = false;
    bool list_files = false;
    bool tlkcmp_use_strings = false;
    bool header = true;          // cleared by --noheader
    bool selfupdate_msg = true;  // cleared by --noselfupdatemsg; nothing reads it

    std::optional<std::string> tlkout;
    std::optional<std::string> ftlkout;
    std::optional<std::string> traify;
    std::optional<std::string> trbify;
    std::optional<std::string> untraify_d;
    std::optional<std::string> untraify_tra;
    std::optional<std::string> forceify;
    std::optional<std::string> make_biff;
    std::optional<std::string> remove_biff;
    std::optional<std::string> cmp_from, cmp_to;
    std::optional<std::string> dcmp_from, dcmp_to;
    std::optional<std::string> tcmp_from, tcmp_to;
    std::optional<std::string> bcmp_from, bcmp_to;
    std::optional<std::string> bcmp_orig, bcmp_patch;
    std::optional<std::string> tlkcmp_from, tlkcmp_to;

    std::optional<long long> min;
    std::optional<long long> max;
    long long traify_num = 0;  // --traify#
    long long extract_kits = 0;
    long long automate_min = 62169;
    long long biff_value = 0;
    long long biff_value_at = 0;

    std::string process_script;
    Load::script_style script_style = Load::script_style::NONE;  // NONE: not given

    std::vector<std::string> make_tlk;   // newest first
    std::vector<long long> strings;      // --string, newest first
    std::vector<std::string> strfind;    // newest first
    std::vector<std::string> strapp;     // newest first
    std::vector<std::string> biffs;      // --biff, upper-cased, newest first
    std::vector<std::string> biff_type;  // newest first
    std::vector<std::string> biff_str;   // newest first
    std::vector<std::string> biff_get;   // the --biff-get family, newest first
    std::vector<std::string> automate;   // newest first
    std::vector<std::string> tlkmerge;
    std::vector<long long> force_install;    // all three forms, newest first
    std::vector<long long> force_uninstall;  // all three forms, newest first

    // File arguments sorted by extension, shared with the options named.
    std::vector<std::string> baf_files;
    std::vector<std::string> bcs_files;
    std::vector<std::string> d_files;  // newest first
    // (NAME, "DLG") in command-line order, converted newest first: a game's
    // thousands are not each put at the front.
    std::vector<std::pair<std::string, std::string>> dlg_files;
    std::vector<std::string> effect_files;  // --list-eff at the front, EFF/ITM/SPL at the end
    std::vector<std::string> tp2_files;
    std::vector<std::string> tra_files;  // --transin and TRA/TRB arguments

    // Values for the game's lookup (the Load::where the run loads with) and
    // its search; and the backup and tracing settings, set in their modules too.
    std::vector<std::string> game_paths;           // --game: last named first
    std::vector<std::string> override_paths;       // --search
    std::optional<std::string> dialog_tlk_path;    // --tlkin or a .tlk argument
    std::optional<std::string> dialogf_tlk_path;   // --ftlkin
    std::optional<long long> content_name_offset;  // --biff-name, for --biff-str's matches
    std::optional<std::string> backup_dir;         // --backup: the run's backup writer's folder
    bool debug_assign = false;                     // --debug-assign, also set in Var
    std::vector<std::string> args;  // the --args family: args[n] is also the variable argv[n]
};

// The options of the run that the layers below read: each layer's own part,
// handed to its readers by const reference.
struct options {
    Util::flags flags;
    Bcs::presence_options presence;
    Dlg::emit_options emit;
    Tp::install_options install;
    Tp::eval_options eval;
    // The parts a TP2 file reads, for the installer.
    Tp::tp_options tp() const { return {install, eval, presence}; }
};

struct out_destination;

// The table in listing order; its actions record into c and o, --out and
// --append set out, and the --args values and --debug-assign go into the run's
// variables vars.
Myarg::table option_table(cells& c, options& o, out_destination& out, Var::store& vars);

// The style a --script-style name selects; any other name is a PARSE error
// "unknown SCRIPT_STYLE".
Load::script_style script_style_of_name(const std::string& name);

}  // namespace Main
