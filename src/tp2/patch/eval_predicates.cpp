// The predicates of values that look outside the variable store: files on
// disk, the game's KEY and resources, GAME_IS and STATE_WHICH_SAYS.
#include <dirent.h>
#include <nettle/md5.h>

#include <cstdio>
#include <utility>

#include "dialogues/tra_load.h"
#include "foundation/case_ins.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/key.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/eval_internal.h"

namespace Tp {

namespace {

// Puts the allowed-missing list back on every way out.
class ok_missing_scope {
public:
    // One exchange installs the temporary list and hands the previous one to saved_, so scopes
    // nested on the same game restore their lists in reverse order.
    ok_missing_scope(Load::game& game, std::vector<std::string> during)
        : game_(game), saved_(std::exchange(game.ok_missing_list, std::move(during))) {}
    ~ok_missing_scope() { game_.ok_missing_list = std::move(saved_); }
    ok_missing_scope(const ok_missing_scope&) = delete;
    ok_missing_scope& operator=(const ok_missing_scope&) = delete;

private:
    Load::game& game_;
    std::vector<std::string> saved_;
};

// A pushed copy of the translation table, popped on every way out.
class trans_scope {
public:
    explicit trans_scope(Dc::strings& strings) : strings_(strings) { strings_.push_copy_trans(); }
    ~trans_scope() {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // That matters here because looksingle reports success by throwing FoundInt, which unwinds
        // through this scope.
        try {
            strings_.pop_trans();
        } catch (const Util::Error&) {
            // the stack was emptied under us; there is nothing left to pop
        }
    }
    trans_scope(const trans_scope&) = delete;
    trans_scope& operator=(const trans_scope&) = delete;

private:
    Dc::strings& strings_;
};

// Each GAME_IS word: the files its game has, and those it must lack (the
// files of the games that extend or convert it).
struct game_rule {
    // Upper case, because eval_game_is converts the player's words to upper case and game_is_rule
    // compares them exactly.
    std::vector<const char*> words;
    // Needs at least one name: game_is_rule starts its rule from has.front().
    std::vector<const char*> has;
    std::vector<const char*> lacks;
};
const std::vector<game_rule>& game_rules() {
    static const std::vector<game_rule> rules = {
        {{"BG1"}, {"beregost.mve"}, {"durlag.mve"}},
        {{"TOTSC"}, {"durlag.mve"}, {}},
        {{"BG2", "SOA"}, {"flythr01.mve"}, {"saradush.mve", "_eregost.mve"}},
        {{"TOB"}, {"saradush.mve"}, {"_eregost.mve"}},
        {{"IWD", "IWD1"}, {"avalanch.mve"}, {"howdrag.mve"}},
        {{"HOW"}, {"howdrag.mve"}, {}},
        {{"IWD2"}, {"subrace.ids"}, {}},
        {{"PST"}, {"faction.ids"}, {}},
        {{"TUTU"}, {"_eregost.mve"}, {"_durlag.mve"}},
        {{"TUTU_TOTSC", "TUTU+TOTSC"}, {"_durlag.mve"}, {}},
    };
    return rules;
}

// The string numbers STATE_WHICH_SAYS looks for; {-3} when the text is not in
// the game at all.
std::vector<int> strings_sought(Dc::strings& strings, Load::game& game, const eval_env& env,
                                const Pe::STATE_WHICH_SAYS& v) {
    if (v.text) {
        try {
            // Literal text gives exactly one number. Not_found becomes the marker -3, which
            // eval_state_which_says returns as its own result instead of searching the dialogue.
            return {static_cast<int>(
                strings.resolve_tlk_string_internal(false, true, game, *v.text).index)};
        } catch (const Util::Not_found&) {
            return {-3};
        }
    }
    const Pe::state_tra& t = *v.translation;
    try {
        std::vector<std::string> candidates;
        // A "%s" stands for every subdirectory of the folder before it. With "lang/%s/x.tra" the
        // folder is "lang/" and the rest "/x.tra", so a subdirectory "french" gives the candidate
        // "lang/french/x.tra". Without "%s" the name is the only candidate.
        std::size_t at = t.tra_file.find("%s");
        if (at == std::string::npos) {
            candidates.push_back(t.tra_file);
        } else {
            if (t.tra_file.find("%s", at + 2) != std::string::npos) {
                Util::log_and_print("Can't use more than one %%s in STATE_WHICH_SAYS ... IN\n");
                throw Util::Failure("STATE_WHICH_SAYS %s/%s");
            }
            const std::string folder = t.tra_file.substr(0, at);
            const std::string rest = t.tra_file.substr(at + 2);
            for (const std::string& e : readdir(*game.paths, folder, *game.flags)) {
                candidates.push_back(folder + e + rest);
            }
        }
        if (game.flags->debug_vexil) {
            for (const std::string& c : candidates) {
                Util::log_and_print("%s\n", c.c_str());
            }
        }
        // Goes through detail::eval, so this inner number adds no timer or trace line. The result
        // may be an empty list, when no candidate yields the string; that differs from {-3}, and
        // the caller fails on it.
        long long n = detail::eval(strings, game, env, t.number);
        return lookforit(strings, game, candidates, n);
    } catch (const Util::Not_found&) {
        return {-3};
    }
}

}  // namespace

// Names matching the archive pattern are looked up in the KEY data and the disk is not consulted;
// other names are looked up on disk. The unescaped dot after "data" matches any character, so
// either kind of slash fits there.
bool zarn_file_exists(Case_ins::resolver& paths, const Key::key& key, const std::string& name) {
    static const Regex::pattern archive = Regex::regexp_case_fold("data.25.*\\.bif");
    if (Regex::string_match(archive, name)) {
        std::string path = name;
        // Backslash, slash and colon all become the separator used for archive names, so the
        // lookup does not depend on how the mod wrote the path.
        for (char& c : path) {
            if (c == '\\' || c == '/' || c == ':') {
                c = Key::biff_path_separator;
            }
        }
        return Key::bif_exists_in_key(key, path);
    }
    // A negative size means there is no such file; an empty file has size 0 and counts as
    // existing.
    return Util::file_size(paths, name) >= 0;
}

tp_pe game_is_rule(const std::string& word) {
    for (const game_rule& r : game_rules()) {
        for (const char* w : r.words) {
            if (word != w) {
                continue;
            }
            tp_pe rule = Pe::FILE_EXISTS_IN_GAME{literal(r.has.front())};
            for (std::size_t i = 1; i < r.has.size(); ++i) {
                rule = Pe::AND{rule, Pe::FILE_EXISTS_IN_GAME{literal(r.has[i])}};
            }
            for (const char* f : r.lacks) {
                rule = Pe::AND{rule, Pe::NOT{Pe::FILE_EXISTS_IN_GAME{literal(f)}}};
            }
            return rule;
        }
    }
    Util::failwith("No rule to identify %s", word.c_str());
}

// Returns the names of the subdirectories only, without the folder in front and in the order the
// system lists them. The folder is joined to each name as it stands, so it has to end in a
// separator unless it is empty, which means the current directory.
std::vector<std::string> readdir(Case_ins::resolver& paths, const std::string& folder,
                                 const Util::flags& flags) {
    std::vector<std::string> out;
    const std::string where = folder.empty() ? std::string(".") : folder;
    Case_ins::dir_ptr d = Case_ins::unix_opendir(paths.resolve(where));
    // The leading :: picks the C library's function; without it the name would find this function
    // instead.
    while (const dirent* e = ::readdir(d.get())) {
        std::string name = e->d_name;
        if (flags.debug_vexil) {
            Util::log_and_print("%s-\n", name.c_str());
        }
        if (name != "." && name != ".." && Util::is_directory(paths, folder + name)) {
            out.push_back(std::move(name));
        }
    }
    return out;
}

// Looks up string n with one translation file loaded. The outcome is inverted from the usual: a
// normal return means the string was not found, and a FoundInt exception carries the number when
// it was. The file is loaded onto a pushed copy of the translations, so its strings do not reach
// the next candidate.
void looksingle(Dc::strings& strings, Load::game& game, const std::string& tra_file, long long n) {
    trans_scope scope(strings);
    if (game.flags->debug_vexil) {
        Util::log_and_print("looking in %s\n", tra_file.c_str());
    }
    Dc::handle_tra_filename(*game.paths, strings, tra_file);
    long long found;
    try {
        // Only the lookup stands inside the try. An error while loading the file, one line up,
        // reaches the caller, whereas a string that cannot be resolved just ends this candidate.
        found = strings.resolve_tlk_string_internal(false, false, game, Dlg::Trans_string{n}).index;
    } catch (const Util::Error& e) {
        if (game.flags->debug_vexil) {
            Util::log_and_print("%s\n", e.printable().c_str());
        }
        return;
    }
    if (game.flags->debug_vexil) {
        Util::log_and_print("\n%d - %s\n", static_cast<int>(found),
                            strings.pretty_print_no_quote(game.dialog, found).c_str());
    }
    // Thrown outside the try above, so that handler cannot swallow it; lookforit catches it.
    throw FoundInt(static_cast<int>(found));
}

std::vector<int> lookforit(Dc::strings& strings, Load::game& game,
                           const std::vector<std::string>& candidates, long long n) {
    std::vector<int> found;
    for (const std::string& c : candidates) {
        if (game.flags->debug_vexil) {
            Util::log_and_print("in lookforit \n");
        }
        try {
            looksingle(strings, game, c, n);
        } catch (const FoundInt& f) {
            // One number per candidate that has the string, in candidate order. Duplicates stay
            // when two translations resolve to the same number; the state search copes with them.
            found.push_back(f.value);
        }
    }
    return found;
}

namespace detail {

std::int32_t eval_game_is(Dc::strings& strings, Load::game& game, const eval_env& env,
                          const std::string& games) {
    // The words are alternatives and the first that holds ends the search, so an unknown word
    // after it is not looked up and causes no failure. Empty pieces, as from a leading blank, are
    // skipped.
    for (const std::string& w : Regex::split(Regex::regexp("[ \t]+"), games)) {
        if (!w.empty() && eval(strings, game, env, game_is_rule(Util::uppercase(w))) != 0) {
            return 1;
        }
    }
    return 0;
}

// Returns the index of the one state whose text is among the numbers sought, -1 when no state has
// it, -2 when several do and -3 when the text is not in the game.
std::int32_t eval_state_which_says(Dc::strings& strings, Load::game& game, const eval_env& env,
                                   const Pe::STATE_WHICH_SAYS& v) {
    const std::vector<int> sought = strings_sought(strings, game, env, v);
    if (sought.empty()) {
        Util::log_and_print("Couldn't find any suitable string in STATE_WHICH_SAYS\n");
        throw Util::Failure("resolve");
    }
    if (sought == std::vector<int>{-3}) {
        return -3;
    }
    if (game.flags->debug_vexil) {
        Util::log_and_print("Looking for these: \n");
        for (int n : sought) {
            Util::log_and_print("%d\n", n);
        }
    }
    auto [base, ext] = Util::split(v.dialogue_file);
    Load::resource r = Load::load_resource("STATE_WHICH_SAYS", game, true, base, ext);
    if (game.flags->debug_vexil) {
        Util::log_and_print("%s \n", r.path.c_str());
    }
    const std::string& d = r.contents;
    // The header holds the number of states at offset 8 and the offset of their table at 12. Both
    // are widened to long long so that count * 16 below cannot overflow an int.
    const long long count = Util::int32_of_str_off(d, 8);
    const long long table = Util::int32_of_str_off(d, 12);
    // Every state must lie inside the file before any is read.
    if (count > 0 && !Util::in_range(d.size(), table, count * 16)) {
        Util::failwith("STATE_WHICH_SAYS: the %lld states of [%s] lie outside its %zu bytes", count,
                       v.dialogue_file.c_str(), d.size());
    }
    int matches = 0;
    std::int32_t last = -1;
    for (long long i = 0; i < count; ++i) {
        // A state record is 16 bytes long and starts with its text number.
        const int text = Util::int32_of_str_off(d, table + i * 16);
        for (int n : sought) {
            if (n == text) {
                ++matches;
                last = static_cast<std::int32_t>(i);
                if (game.flags->debug_vexil) {
                    Util::log_and_print("Found number %d at state %d\n", n, static_cast<int>(i));
                }
                // Stops after the first hit so that a state counts once even if sought repeats a
                // number. With {5, 5} and only state 2 using text 5, matches is 1 and the result
                // is 2, not -2.
                break;
            }
        }
    }
    if (matches == 0) {
        return -1;
    }
    return matches > 1 ? -2 : last;
}

std::int32_t eval_file_exists_in_game(Load::game& game, const std::string& name) {
    return if_true(Load::file_exists_in_game(game, name));
}

std::int32_t eval_file_is_in_compressed_bif(Load::game& game, const Var::store& vars,
                                            const tp_pe_string& file) {
    const std::string written = eval_pe_str(vars, file);
    try {
        // Expands variables a second time, on the already evaluated name, while the message below
        // shows the name before this step. The handler covers the split and the KEY lookup alike,
        // so either error gives that one message.
        auto [base, ext] = Util::split(vars.get_string(written));
        return if_true(Load::find_in_key(game, base, ext).biff->compressed);
    } catch (const Util::Error&) {
        Util::failwith("couldn't find file %s in a biff", written.c_str());
    }
}

std::int32_t eval_file_md5(Case_ins::resolver& paths, const std::string& name,
                           const std::string& digest) {
    // A missing file is a logged warning and a false answer, so a mod can test for a file that may
    // be absent.
    if (Util::file_size(paths, name) < 0) {
        Util::log_only("WARNING: File [%s] not found for MD5 checksum.\n", name.c_str());
        return 0;
    }
    // Streamed: the file may be a whole archive.
    Case_ins::file_ptr f = Case_ins::perv_open_in_bin(name);
    md5_ctx ctx;
    md5_init(&ctx);
    std::string buffer(Util::copy_buffer_size, '\0');
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0) {
        md5_update(&ctx, got, reinterpret_cast<const std::uint8_t*>(buffer.data()));
    }
    // fread returns 0 both at the end and on an error. Without this test a failed read would give
    // the checksum of only part of the file.
    if (std::ferror(f.get())) {
        Util::raise_sys_error(name);
    }
    std::uint8_t raw[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, raw);
    std::string hex;
    for (std::uint8_t b : raw) {
        // Two digits per byte, so 0x0a gives "0a" and the text keeps its full length of 32. The
        // comparison below ignores letter case on both sides.
        hex += Util::sprintf("%02x", b);
    }
    Util::log_only("File [%s] has MD5 checksum [%s]\n", name.c_str(), hex.c_str());
    return if_true(Util::uppercase(hex) == Util::uppercase(digest));
}

std::int32_t eval_file_contains(Case_ins::resolver& paths, const std::string& name,
                                const std::string& regexp) {
    // Nothing is caught here, so an error from loading the file reaches the caller. The evaluated
    // variant below answers 0 for Not_found instead.
    const std::string contents = Util::load_file(paths, name);
    return if_true(Regex::search_forward(Regex::regexp_case_fold(regexp), contents).has_value());
}

std::int32_t eval_file_contains_evaluated(Load::game& game, const std::string& name,
                                          const std::string& regexp) {
    // While the scope lasts, this name is the sole entry of the allowed-missing list; the caller's
    // entries do not apply until it ends.
    ok_missing_scope scope(game, {Util::uppercase(name)});
    try {
        std::string contents;
        // A file on disk takes precedence; the game's resource of that name is loaded only when
        // there is none.
        if (Util::file_exists(*game.paths, name)) {
            contents = Util::load_file(*game.paths, name);
        } else {
            auto [base, ext] = Util::split(name);
            contents = Load::load_resource("FILE_CONTAINS_EVALUATED", game, true, base, ext,
                                           Load::if_absent::quiet)
                           .contents;
        }
        // Empty contents answer 0 before the expression is tried, even for one that would match an
        // empty text.
        if (contents.empty()) {
            return 0;
        }
        return if_true(
            Regex::search_forward(Regex::regexp_case_fold(regexp), contents).has_value());
    } catch (const Util::Not_found&) {
        return 0;
    }
}

}  // namespace detail

}  // namespace Tp
