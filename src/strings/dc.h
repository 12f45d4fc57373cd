#pragma once
// Translatable strings, below the script, dialogue and TP2 grammars so that
// each resolves its texts by a direct call: the stack of translation tables
// that TRA files fill, the resolution of #N, ~text~ and @N to a string
// reference, the queue of new texts that the end of the run appends to the
// string tables, forced strings (!N text) that overwrite a reference, and the
// text lookups that the tools print.
//
// New references: every distinct new text (all four fields of its entry)
// resolved in the run takes next_strref and joins strings_to_add, in that
// order, so appending the queue to a table of the starting next_strref entries
// gives each text its reference.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resources/lse.h"
#include "resources/tlk.h"
#include "strings/local_strings.h"
#include "strings/new_strings.h"
#include "strings/tlk_string.h"

namespace Load {
struct game;
}

namespace Dc {

// Translation number to its text value; one binding per number, the latest.
using trans_table = std::unordered_map<long long, Dlg::tlk_string>;
using trans_pairs = std::vector<std::pair<long long, Dlg::tlk_string>>;

// Where the new strings of the run stood, so that a component that fails can
// take back the texts it alone gave numbers to.
struct strings_mark {
    long long next_strref = 0;
};

// What resolution reads of a game: its dialog table, the table's text search
// and the female table when there is one.
struct string_tables {
    const Tlk::table& dialog;
    const Tlk::text_index& dialog_search;
    const Tlk::table* dialogf;
};

// Prints "SET_STRING %d out of range 0 -- %d\n" and fails unless 0 <= n < size.
void check_set_string_range(const Tlk::table& dialog, long long n);

// The strings of one run: the driver's run owns it (Main::run::strings) and
// hands it down; the installer's patch engine holds it for every TP2 file
// (Tp::engine_state::strings). Tests make their own.
class strings {
public:
    strings() = default;
    strings(strings&&) = default;
    strings& operator=(strings&&) = default;
    // A copy's references would point into the original's table.
    strings(const strings&) = delete;
    strings& operator=(const strings&) = delete;

    // The top table is the last; only it is consulted.
    std::vector<trans_table> trans_strings = std::vector<trans_table>(1);
    long long next_strref = 0;
    // Texts given new references in this run, in order of reference; the
    // queue is those not yet appended to the game's tables.
    new_strings strings_to_add;

    // The translation stack.
    void push_trans();
    // A copy of the top table (of an empty one when the stack is empty).
    void push_copy_trans();
    // Fails on an empty stack.
    void pop_trans();
    // Binds each pair in the top table, in order, so a later pair wins.
    void add_trans_strings(const trans_pairs& pairs);

    // The value that @n stands for in the top table, following @ chains to
    // the first value that is not a translation number. An unbound number
    // prints "ERROR: No translation provided for @%d\n" when report_missing
    // is set; a chain that comes back to a number it has passed always prints
    // its loop; both then fail with Not_found.
    const Dlg::tlk_string& translation_of(long long n, bool report_missing) const;

    strings_mark mark_strings() const;
    // Forgets every new text numbered from the mark on and sets next_strref
    // back to it. Texts already appended to the game's tables (a save on the
    // way) are cut from them again, and the tables marked modified.
    void drop_strings_since(const strings_mark& mark, Load::game& game);

    // The reference queued for a new text in this run; when there is none and
    // may_add is set, the text takes next_strref and joins the queue;
    // otherwise Not_found. Does not look in the game's tables.
    long long queued_strref(const Tlk::lse& l, bool may_add);

    // A translatable string to a Tlk_index: #N unchanged; ~text~ the text's
    // reference in the game, else its reference among the new texts of the
    // run (given one when may_add); @N the value in the top table resolved the
    // same way. Not_found when none applies.
    Dlg::Tlk_index resolve_tlk_string_internal(bool may_add, bool report_missing, Load::game& game,
                                               const Dlg::tlk_string& text);
    Dlg::Tlk_index resolve_tlk_string(Load::game& game, const Dlg::tlk_string& text) {
        return resolve_tlk_string_internal(true, true, game, text);
    }
    std::optional<Dlg::Tlk_index> resolve_tlk_string_opt(
        Load::game& game, const std::optional<Dlg::tlk_string>& text);

    // The resolution above on the tables of a game.
    Dlg::Tlk_index resolve_in(const string_tables& g, bool may_add, bool report_missing,
                              const Dlg::tlk_string& text);
    // The (male, female) entries that a forced string writes: ~text~
    // converted, @N its translation converted, #M (only with allow_reference)
    // the game's entries M.
    std::pair<Tlk::tlk_entry, Tlk::tlk_entry> entries_of(const string_tables& g,
                                                         const Dlg::tlk_string& text,
                                                         bool allow_reference) const;
    std::string single_string_in(const string_tables& g, const Dlg::tlk_string& text) const;
    void test_trans_in(const std::function<void(const std::string&)>& out, const string_tables& g);

    // The text to show: #N the entry quoted with its sound, ~text~ its male
    // text, @N the text of its translation.
    std::string single_string_of_tlk_string(Load::game& game, const Dlg::tlk_string& text) const;
    // Entry n unquoted; past the table, the male text queued under n in this
    // run; else the invalid-number text.
    std::string pretty_print_no_quote(const Tlk::table& dialog, long long n) const;

    // Overwrites string n of the game with the text, recording the old
    // entries in the game's str_sets first. #M texts are allowed only with
    // allow_reference.
    void set_string(Load::game& game, long long n, const Dlg::tlk_string& text,
                    bool allow_reference) const;

    // For every binding of the top table, in increasing number, resolves its
    // value and, when it is a reference of the game's dialog table, hands out
    // "@N is #R\n".
    void test_trans(const std::function<void(const std::string&)>& out, Load::game& game);

private:
    const Dlg::tlk_string* bound(long long n) const;
};

// What the texts a parse reads resolve against: the run's strings and a game,
// or nothing. The TRA, D, BAF and TP2 parsers take one; with a target @N and
// ~text~ become string references as they are read and !N text writes string
// N, without one they stay as read and !N fails. Either way each literal
// ~text~ the parse builds goes to the target's recording, if it has one.
class text_target {
public:
    // Texts stay as read.
    text_target() = default;
    // Texts stay as read; their literals are recorded.
    explicit text_target(Dlg::recording& recorded) : recorded_(&recorded) {}
    text_target(strings& s, Load::game& game, Dlg::recording* recorded = nullptr)
        : strings_(&s), game_(&game), recorded_(recorded) {}

    // Whether texts resolve; a recording alone does not count.
    explicit operator bool() const { return strings_ != nullptr; }
    bool records() const { return recorded_ != nullptr; }
    // The literal text into the recording; nothing without one.
    void record(const Tlk::lse& l) const {
        if (recorded_ != nullptr) {
            recorded_->record(l);
        }
    }
    // The text resolved against the target, or unchanged without one.
    Dlg::tlk_string resolve(const Dlg::tlk_string& text) const;
    // set_string with references allowed; without a target, fails with
    // "cannot set strings at this point: no game loaded".
    void set_string(long long n, const Dlg::tlk_string& text) const;

private:
    strings* strings_ = nullptr;
    Load::game* game_ = nullptr;
    Dlg::recording* recorded_ = nullptr;
};

}  // namespace Dc
