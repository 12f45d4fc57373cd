#include "tp2/install/action_compile.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dialogues/d_files.h"
#include "dialogues/dc_compile.h"
#include "dialogues/tra_load.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/key.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "scripts/bcs_ids.h"
#include "scripts/script_files.h"
#include "strings/dc.h"
#include "tp2/install/action_copy.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_read.h"

namespace Tp {

namespace {

// A copy of the top translation table for the guard's lifetime, so the TRA
// files loaded meanwhile serve only the action that loaded them.
class trans_copy {
public:
    explicit trans_copy(Dc::strings& strings) : strings_(strings) { strings_.push_copy_trans(); }
    ~trans_copy() {
        try {
            strings_.pop_trans();
        } catch (...) {
            // Only an emptied stack fails, and our push is still on it.
        }
    }
    trans_copy(const trans_copy&) = delete;
    trans_copy& operator=(const trans_copy&) = delete;

private:
    Dc::strings& strings_;
};

// Puts a name in front of the allowed-missing list for a lookup and gives the
// list back as it was afterwards.
class allowed_missing {
public:
    allowed_missing(Load::game& game, const std::string& name)
        : game_(game), saved_(game.ok_missing_list) {
        game.ok_missing_list.insert(game.ok_missing_list.begin(), name);
    }
    ~allowed_missing() { game_.ok_missing_list = std::move(saved_); }
    allowed_missing(const allowed_missing&) = delete;
    allowed_missing& operator=(const allowed_missing&) = delete;

private:
    Load::game& game_;
    std::vector<std::string> saved_;
};

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// A TRA name of USING or AUTO_TRA: with a language, "%s" stands for its
// folder.
std::string with_language(const tp_run& run, const std::string& name) {
    return run.language == nullptr ? name : replace_all(name, "%s", run.language->lang_dir);
}

// USING files, into the top translation table.
void load_using(tp_run& run, const text_list& tras) {
    for (const std::string& name : tras) {
        Dc::handle_tra_filename(
            *run.game.paths, run.strings(),
            run.language == nullptr ? name : with_language(run, run.vars().get_string(name)));
    }
}

// Runs of carriage returns and line feeds end lines; empty lines vanish.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(i));
            break;
        }
        if (end > i) {
            lines.emplace_back(text.substr(i, end - i));
        }
        i = text.find_first_not_of("\r\n", end);
        if (i == std::string_view::npos) {
            break;
        }
    }
    return lines;
}

// Runs of blanks and tabs separate the words.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = text.find_first_not_of(" \t");
    while (i != std::string_view::npos) {
        const std::size_t end = text.find_first_of(" \t", i);
        words.emplace_back(text.substr(i, end == std::string_view::npos ? end : end - i));
        i = end == std::string_view::npos ? end : text.find_first_not_of(" \t", end);
    }
    return words;
}

// The text with every run of carriage returns and line feeds made one CR LF.
std::string one_break_per_run(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) {
                ++i;
            }
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A table cell left-aligned in 20 characters (a longer one is kept whole).
void add_cell(std::string& out, const std::string& cell) {
    out += cell;
    if (cell.size() < 20) {
        out.append(20 - cell.size(), ' ');
    }
}

// Writes a game file whole through the backed-up writer. An IDS file written
// here is forgotten by name as written, so scripts compiled after it read it.
void save_game_file(const tp_run& run, const std::string& path, std::string_view bytes) {
    forget_ids_if_written(run.ids(), run.game, path);
    Stats::timer t("saving files");
    Util::out_file out = Util::open_for_writing(*run.game.paths, run.writer(), path, true);
    out.write(bytes);
    out.commit();
}

// What a condition of APPEND or APPEND_COL found; the messages differ.
enum class verdict { if_found, if_missing, unless_found, unless_missing, eval_zero, eval_true };
using verdict_report = std::function<void(verdict, const std::string& regexp, long value)>;

// The conditions in order on the contents; false at the first that fails.
bool conditions_hold(tp_run& run, const tp_when_list& when, const std::string& contents,
                     const verdict_report& report) {
    for (const tp_when& w : when) {
        if (const auto* c = w.get_if<When::IF>()) {
            const bool found =
                Regex::search_forward(Regex::regexp_case_fold(c->regexp), contents).has_value();
            report(found ? verdict::if_found : verdict::if_missing, c->regexp, 0);
            if (!found) {
                return false;
            }
        } else if (const auto* c = w.get_if<When::UNLESS>()) {
            const bool found =
                Regex::search_forward(Regex::regexp_case_fold(c->regexp), contents).has_value();
            report(found ? verdict::unless_found : verdict::unless_missing, c->regexp, 0);
            if (found) {
                return false;
            }
        } else if (const auto* c = w.get_if<When::IF_SIZE_IS>()) {
            if (static_cast<long long>(contents.size()) != c->size) {
                return false;
            }
        } else if (const auto* c = w.get_if<When::IF_EVAL>()) {
            const long v = eval_pe(run, c->condition);
            report(v == 0 ? verdict::eval_zero : verdict::eval_true, "", v);
            if (v == 0) {
                return false;
            }
        }
    }
    return true;
}

// A game resource by its file name: name and extension of the upper-cased
// name.
std::string load_game_text(tp_run& run, const char* who, const std::string& file) {
    auto [name, ext] = Util::split(Util::uppercase(file));
    return Load::load_resource(who, run.game, true, name, ext).contents;
}

// COMPILE of one file. A D file's statements are queued in c; a BAF file is
// compiled into override/<base>.bcs; other files are passed over.
void handle_one_d_file(tp_run& run, const Act::COMPILE& a, Dc::compilation& c,
                       const std::string& file) {
    trans_copy table(run.strings());
    try {
        const std::string base = Util::split(copy_steps::last_component(file)).first;
        // Read with no text target, as USING files are: a TRA text @N then
        // stays a reference, resolved when the D or BAF text uses it (the
        // file's own later entries included).
        for (const tp_flag& f : run.tp.flags) {
            if (const auto* t = f.get_if<Flag::AUTO_TRA>()) {
                Dc::handle_tra_filename(*run.game.paths, run.strings(),
                                        with_language(run, t->directory) + "/" + base + ".TRA");
            }
        }
        // The texts of the D and BAF files resolve against the game as they
        // are read.
        const Dc::text_target texts(run.strings(), run.game);
        const std::string ext =
            Util::uppercase(Util::split(copy_steps::last_component(file)).second);
        std::string name = file;
        std::string text;
        // Files other than D and BAF are passed over unread, so a large or
        // binary file in a compiled folder costs nothing and fails nothing.
        if (a.evaluate && (ext == "BAF" || ext == "D")) {
            text = run.vars().get_string(Util::load_file(*run.game.paths, file));
            name = "qj#_compile_eval_buffer" + file;
            Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name.c_str(),
                                  static_cast<int>(text.size()));
            run.game.paths->inlined_files()[name] = text;
        }
        if (ext == "BAF") {
            if (!a.evaluate) {
                Bcs::compile_baf_filename(run.writer(), run.game, run.ids(), texts,
                                          run.handlers.options.presence, name);
            } else {
                // The in-memory name's base would carry the prefix when the
                // file stands in no folder, so the script is named here.
                try {
                    const Bcs::script s =
                        Bcs::handle_script_buffer(run.game, run.ids(), texts, name, text);
                    std::string bytes;
                    Bcs::out_target out(bytes);
                    Bcs::save_bcs(run.game, run.handlers.options.presence, out, s);
                    save_game_file(run, "override/" + base + ".bcs", bytes);
                } catch (const std::exception& e) {
                    Util::log_and_print("ERROR: error compiling [%s]: %s\n", name.c_str(),
                                        Util::printable(e).c_str());
                    throw;
                }
            }
        } else if (ext == "D") {
            Dc::handle_d_filename(c, run.game, run.ids(), texts, name);
        }
    } catch (const std::exception&) {
        Util::log_and_print("ERROR: compiling [%s]!\n", file.c_str());
        throw;
    }
}

// A name of COMPILE: a folder stands for its entries that are not folders.
std::vector<std::string> compile_files_of(Case_ins::resolver& paths, const std::string& name) {
    if (!Util::is_directory(paths, name)) {
        return {name};
    }
    std::vector<std::string> files;
    // The listing is reversed; the files are compiled in the order the folder
    // gives them.
    const std::vector<std::string> entries = Util::list_of_files_in_directory(paths, name);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::string path = name + "/" + *it;
        if (!Util::is_directory(paths, path)) {
            files.push_back(path);
        }
    }
    return files;
}

// The blocks EXTEND adds: the BAF file, patched and compiled. Any failure
// leaves them empty after its messages, and the script is extended by nothing.
Bcs::script new_blocks(tp_run& run, const std::string& baf, const std::string& target,
                       const tp_patches& patches) {
    try {
        std::string text = Util::load_file(*run.game.paths, baf);
        for (const tp_patch& p : patches) {
            process_patch1(baf, run.strings(), run.game, run.patches.evaluator(), text, p);
        }
        try {
            text = run.patch(baf, std::move(text), patches);
        } catch (const std::exception&) {
            Util::log_and_print("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n",
                                baf.c_str(), target.c_str());
            throw;
        }
        return Bcs::handle_script_buffer(run.game, run.ids(),
                                         Dc::text_target(run.strings(), run.game), baf, text);
    } catch (const std::exception&) {
        return {};
    }
}

// Adds the blocks to the script t of the game, before or after its own.
void extend_one(tp_run& run, const std::string& t, const std::string& baf, const Bcs::script& added,
                bool top) {
    auto [name, ext] = Util::split(Util::uppercase(t));
    std::string old_text;
    bool found = true;
    {
        allowed_missing allow(run.game, t);
        try {
            Load::resource r =
                Load::load_resource("EXTEND_TOP/EXTEND_BOTTOM", run.game, true, name, ext);
            old_text = std::move(r.contents);
            found = r.path != "(resource not found)";
        } catch (const Util::Not_found&) {
            found = false;
        }
        // Any other failure (an archive that cannot be read) fails the action:
        // treated as empty, it would replace the game's script by the new
        // blocks alone.
    }
    if (!found) {
        Util::log_only("[%s] not found, treating as empty.\n", t.c_str());
    }
    Bcs::script script;
    if (!old_text.empty()) {
        script = Bcs::handle_script_buffer(run.game, run.ids(), {}, t, old_text);
    }
    script.insert(top ? script.begin() : script.end(), added.begin(), added.end());
    // Marshalled before the file is opened, so a script the writer gives up
    // on leaves the old file alone.
    std::string bytes;
    Bcs::out_target out(bytes);
    Bcs::save_bcs(run.game, run.handlers.options.presence, out, script);
    save_game_file(run, "override/" + t, bytes);
    Util::log_or_print("Extended script [%s] with [%s]\n", t.c_str(), baf.c_str());
}

template <class Node>
void extend(tp_run& run, const Node& a, bool top) {
    const std::string target = run.vars().get_string(a.regexp ? a.script : Util::slashes(a.script));
    const std::string baf = Util::slashes(run.vars().get_string(a.source_file));
    text_list tras;
    for (const std::string& f : a.tra_files) {
        tras.push_back(Util::slashes(f));
    }
    Util::log_and_print("Extending game scripts ...\n");
    std::vector<std::string> targets;
    if (a.regexp) {
        const Regex::pattern p = Regex::regexp_case_fold(target);
        const std::vector<std::string> names = Key::list_of_key_resources(run.game.key);
        std::unordered_set<std::string> seen;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (!Regex::string_match(p, *it)) {
                continue;
            }
            // A resource the KEY lists twice is still extended once.
            if (seen.insert(Util::uppercase(*it)).second) {
                targets.push_back(*it);
            }
        }
    }
    if (targets.empty()) {
        targets.push_back(target);
    }
    trans_copy table(run.strings());
    load_using(run, tras);
    const Bcs::script added = new_blocks(run, baf, target, a.patches);
    for (const std::string& t : targets) {
        extend_one(run, t, baf, added, top);
    }
}

}  // namespace

void run_action(tp_run& run, const Act::COMPILE& a) {
    text_list files;
    for (const std::string& f : a.files) {
        files.push_back(Util::slashes(f));
    }
    text_list tras;
    for (const std::string& f : a.tra_files) {
        tras.push_back(Util::slashes(f));
    }
    std::vector<std::string> expanded;
    for (const std::string& f : files) {
        for (std::string& one : compile_files_of(*run.game.paths, f)) {
            expanded.push_back(std::move(one));
        }
    }
    int dialogues = 0;
    int scripts = 0;
    for (const std::string& f : expanded) {
        const std::string ext = Util::uppercase(Util::split(copy_steps::last_component(f)).second);
        dialogues += ext == "D" ? 1 : 0;
        scripts += ext == "BAF" ? 1 : 0;
    }
    std::string line = "Compiling ";
    if (dialogues > 0) {
        line += Util::sprintf("%d dialogue file%s ", dialogues, dialogues > 1 ? "s" : "");
    }
    if (dialogues > 0 && scripts > 0) {
        line += "and ";
    }
    if (scripts > 0) {
        line += Util::sprintf("%d script%s ", scripts, scripts > 1 ? "s" : "");
    }
    Util::log_and_print("%s...\n", line.c_str());

    trans_copy table(run.strings());
    // The statements queued by the files before a failing one go with it,
    // never to be compiled by the next COMPILE.
    Dc::compilation c(run.session().engine.chain_labels);
    load_using(run, tras);
    for (const std::string& f : expanded) {
        handle_one_d_file(run, a, c, f);
    }
    Util::log_or_print("Processing %d dialogues/scripts ...\n", static_cast<int>(files.size()));
    Dc::emit_dlg_files(c, run.writer(), run.strings(), run.game, "override");
}

void run_action(tp_run& run, const Act::EXTEND_TOP& a) {
    extend(run, a, true);
}

void run_action(tp_run& run, const Act::EXTEND_BOTTOM& a) {
    extend(run, a, false);
}

void run_action(tp_run& run, const Act::APPEND& a) {
    std::string file = Util::slashes(a.file);
    // A name written as an IDS file forgets the maps before anything else, as
    // mods expect; the save below forgets them by the name substituted too.
    if (Util::lowercase(file).ends_with("ids")) {
        Bcs::clear_ids_map(run.ids(), run.game);
    }
    Util::log_and_print("Appending to files ...\n");
    file = run.vars().get_string(file);
    const std::string text = run.vars().get_string(a.text);
    const std::string contents =
        a.in_game ? load_game_text(run, "APPEND", file) : Util::load_file(*run.game.paths, file);
    const char* t = text.c_str();
    const char* f = file.c_str();
    const bool go = conditions_hold(
        run, a.when, contents, [t, f](verdict v, const std::string& regexp, long value) {
            const char* r = regexp.c_str();
            switch (v) {
                case verdict::if_found:
                    Util::log_only("Appending [%.10s...] to [%s] because it DOES contain [%s]\n", t,
                                   f, r);
                    break;
                case verdict::if_missing:
                    Util::log_only(
                        "Not appending [%.10s...] to [%s] because it does NOT contain [%s]\n", t, f,
                        r);
                    break;
                case verdict::unless_found:
                    Util::log_only(
                        "Not appending [%.10s...] to [%s] because it DOES contains [%s]\n", t, f,
                        r);
                    break;
                case verdict::unless_missing:
                    Util::log_only(
                        "Appending [%.10s...] to [%s] because it does NOT contain [%s]\n", t, f, r);
                    break;
                case verdict::eval_zero:
                    Util::log_only(
                        "Not appending [%.10s] to [%s] because condition evaluates to %ld\n", t, f,
                        value);
                    break;
                case verdict::eval_true:
                    Util::log_only("Appending [%.10s] to [%s] because condition evaluates to %ld\n",
                                   t, f, value);
                    break;
            }
        });
    if (!go) {
        return;
    }
    std::string out = one_break_per_run(contents + "\r\n");
    out += text;
    out += "\r\n";
    save_game_file(run, a.in_game ? "override/" + file : file, out);
    Util::log_or_print("Appended text to [%s]\n", file.c_str());
}

void run_action(tp_run& run, const Act::APPEND_COL& a) {
    const std::string file = Util::slashes(a.file);
    std::vector<std::string> items = words_of(run.vars().get_string(a.text));
    for (std::string& item : items) {
        if (item == "$") {
            item.clear();
        }
    }
    // The blank items in front are counted, not made, until the lines match.
    const long long blanks = a.leading_blanks > 0 ? a.leading_blanks : 0;
    Util::log_and_print("Appending to files column-wise ...\n");
    const std::string contents = load_game_text(run, "APPEND_COLUMN", file);
    if (contents.empty()) {
        Util::log_or_print("[%s]: empty or does not exist\n", file.c_str());
        return;
    }
    const char* f = file.c_str();
    const bool go = conditions_hold(
        run, a.when, contents, [f](verdict v, const std::string& regexp, long value) {
            const char* r = regexp.c_str();
            switch (v) {
                case verdict::if_found:
                    Util::log_only("Appending cols to [%s] because it DOES contain [%s]\n", f, r);
                    break;
                case verdict::if_missing:
                    Util::log_only("Not appending cols to [%s] because it does NOT contain [%s]\n",
                                   f, r);
                    break;
                case verdict::unless_found:
                    Util::log_only("Not appending cols to [%s] because it DOES contains [%s]\n", f,
                                   r);
                    break;
                case verdict::unless_missing:
                    Util::log_only("Appending cols to [%s] because it does NOT contain [%s]\n", f,
                                   r);
                    break;
                case verdict::eval_zero:
                    Util::log_only(
                        "Not appending cols to [%s] because condition evaluates to %ld\n", f,
                        value);
                    break;
                case verdict::eval_true:
                    Util::log_only("Appending cols to [%s] because condition evaluates to %ld\n", f,
                                   value);
                    break;
            }
        });
    if (!go) {
        return;
    }
    const std::vector<std::string> lines = lines_of(contents);
    const long long given = blanks + static_cast<long long>(items.size());
    if (static_cast<long long>(lines.size()) != given) {
        Util::log_and_print(
            "Cannot append column-wise because there are %lld lines in %s but I was only given "
            "%lld things to append\n",
            static_cast<long long>(lines.size()), f, given);
        throw Util::Failure("cannot append column-wise to " + file);
    }
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        out += lines[k];
        out += ' ';
        if (static_cast<long long>(k) >= blanks) {
            out += items[k - static_cast<std::size_t>(blanks)];
        }
        out += "\r\n";
    }
    save_game_file(run, "override/" + file, out);
    Util::log_or_print("Appended text to [%s] column-wise\n", f);
}

void run_action(tp_run& run, const Act::SET_COL& a) {
    Util::log_and_print_modder("Setting game text column-wise ...\n");
    const std::string contents = load_game_text(run, "SET_COLUMN", a.file);
    if (contents.empty()) {
        Util::log_or_print("[%s]: empty or does not exist\n", a.file.c_str());
        return;
    }
    const std::vector<std::string> lines = lines_of(contents);
    if (lines.size() != a.entries.size()) {
        Util::log_and_print(
            "Cannot set column-wise because there are %d lines in %s but I was only given %d "
            "things to append\n",
            static_cast<int>(lines.size()), a.file.c_str(), static_cast<int>(a.entries.size()));
        throw Util::Failure("cannot set column-wise to " + a.file);
    }
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string& x = a.entries[k];
        // The column-header line has no row label, so its cells start one
        // column further on.
        long long counter = k == 2 ? 1 : 0;
        for (const std::string& cell : words_of(lines[k])) {
            if (counter == a.column) {
                add_cell(out, x);
            }
            add_cell(out, cell);
            ++counter;
        }
        if (counter <= a.column) {
            add_cell(out, x);
        }
        out += "\r\n";
    }
    save_game_file(run, "override/" + a.file, out);
    Util::log_or_print("Set text in [%s] column-wise\n", a.file.c_str());
}

}  // namespace Tp
