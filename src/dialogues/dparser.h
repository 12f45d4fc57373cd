#pragma once
// The parser of D files, TRA files and the installation log (grammar d.y,
// lexer dlexer.h). One parse owns a driver: its input, the dialogue that GOTO
// targets and == speakers refer to, and the actions made inside state lists
// (APPENDI and CHAIN2 blocks), which follow the file's statements.
//
// Trigger and action texts of a D file are checked and normalised through the
// BAF grammar (one parser for all the texts of the file) and the script
// printer on the game the caller hands in: each is parsed as a trigger or
// action list in a warning-only context and printed back without comments.
// Any failure (a parse error, no game, an unknown name) prints
// "WARNING: cannot verify trigger ~%s~: %s\n" (or action) and keeps the text
// as written.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dialogues/checked_texts.h"
#include "dialogues/d_action.h"
#include "dialogues/dc_compile.h"
#include "dialogues/dlexer.h"
#include "dialogues/dparser_types.h"
#include "foundation/context.h"
#include "foundation/parsing.h"
#include "scripts/bafparser.h"
#include "strings/dc.h"

namespace Load {
struct game;
}

namespace Dparser {

using lexer = Dlexer::token (*)(Util::lexbuf&);

// The three entry points. The caller has pushed the buffer's parse context;
// errors are reported in the located form and end the parse with
// Parsing::Parse_error.
// ids: the IDS maps those checks read, handed with the game (with either
// missing, the texts are kept as written).
// texts: what @N, !N text and the texts of trigger and action texts resolve
// against (with none, @N stays a translation number and !N fails), and the
// recording the ~texts~ read go to (those of trigger and action texts too).
// unresolved: what a ~text~ of a trigger or action text that no string
// reference can be found for gives, as in the BAF compiler.
// joins: the compilation the file's statements are for, whose checked texts
// the parse consults and adds to and whose counters make its labels; null:
// the parse keeps its own.
std::vector<Dc::d_action> d_file(
    lexer lex, Util::lexbuf& lb, Load::game* game, Bcs::ids_cache* ids, Dc::text_target texts,
    Bafparser::unresolved_text unresolved = Bafparser::unresolved_text::fail,
    Dc::compilation* joins = nullptr);
Dc::trans_pairs tra_file(lexer lex, Util::lexbuf& lb, Dc::text_target texts);
std::vector<log_line> log_file(lexer lex, Util::lexbuf& lb);

struct driver {
    driver(lexer lex, Util::lexbuf& lb, entry start) : lex(lex), lb(lb), start(start) {}

    lexer lex;
    Util::lexbuf& lb;
    entry start;
    bool started = false;
    // The game trigger and action texts are checked against; none: they are
    // kept as written, with a warning.
    Load::game* game = nullptr;
    Bcs::ids_cache* ids = nullptr;  // the maps of those checks
    Dc::text_target texts;
    Bafparser::unresolved_text unresolved = Bafparser::unresolved_text::fail;
    // The compilation the parse is for, whose checked texts and label
    // counters it uses; null: the parse's own.
    Dc::compilation* joins = nullptr;
    checked_texts& checked() { return joins != nullptr ? joins->checked : own_checked_; }
    Dc::label_counters& labels() { return joins != nullptr ? joins->labels() : own_labels_; }

    std::optional<std::string> current_unit;
    std::vector<Dc::d_action> extra_actions;  // oldest first; the file gets them newest first

    std::vector<Dc::d_action> actions;
    Dc::trans_pairs tra;
    std::vector<log_line> log;

    // The current unit, or the parse error "No current unit (use BEGIN)".
    std::string unit();
    void set_unit(const std::string& name) { current_unit = name; }

    // The parser of the trigger and action texts, made on the first (none
    // without a game).
    Bafparser::text_parser* scripts();
    std::string verify_trigger_list(std::string_view text);
    std::string verify_action_list(std::string_view text);
    // The buffer the checks read their texts from, and the name of its context.
    struct text_buffer {
        Util::lexbuf lb;
        std::string name;
        bool busy = false;
    };
    long long integer(const std::string& text);

    Dlg::tlk_string local(std::string_view male, std::string_view male_sound,
                          std::string_view female, std::string_view female_sound);
    // The same text and sound for both.
    Dlg::tlk_string local(std::string_view text, std::string_view sound);
    Dlg::tlk_string trans_ref(long long n);
    Dlg::tlk_string forced(long long n, const Dlg::tlk_string& text);

    std::vector<Dlg::state> process_say_list(std::optional<long long> weight, std::string trigger,
                                             std::string label, std::vector<Dlg::tlk_string> says,
                                             std::vector<Dlg::trans_ptr> transitions);
    Dlg::trans_ptr apply_trans_features(std::optional<std::string> trigger,
                                        std::optional<Dlg::tlk_string> reply,
                                        std::vector<feature>&& features, Dlg::trans_next next);

    std::vector<Dc::chain_line> spoken_by(const std::string& speaker, bool if_file_exists,
                                          const std::vector<chain_line_src>& lines);
    static std::vector<chain_line_src> chain_cons(chain_line_src first,
                                                  std::vector<chain_line_src> rest);
    static std::vector<Dc::chain_line> branch(const std::string& trigger,
                                              std::vector<Dc::chain_line> inner,
                                              std::vector<Dc::chain_line> after);
    void chain2(const std::string& dlg, const std::string& label,
                const std::vector<std::pair<std::string, Dlg::tlk_string>>& texts,
                const std::string& exit_dlg, const std::string& exit_label);
    Dc::d_action chain3(const header& h, std::optional<std::string> trigger,
                        std::optional<long long> weight, bool if_file_exists,
                        std::vector<Dc::chain_line> lines, std::vector<Dlg::trans_ptr> ending,
                        std::optional<std::string> variable, bool keep_first_do = false,
                        bool all_suffixes = false);

    static std::vector<log_line> log_entries(log_line first, std::vector<log_line> rest_reversed);
    void finish_d_file(std::vector<Dc::d_action> statements);

    template <class T>
    static std::vector<T> cons(T&& first, std::vector<T>&& rest) {
        rest.insert(rest.begin(), std::move(first));
        return std::move(rest);
    }
    template <class T>
    static std::vector<T> concat(std::vector<T>&& a, std::vector<T>&& b) {
        a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
        return std::move(a);
    }

    // The pool of the grammar's values of type T.
    template <class T>
    Parsing::pool<T>& pool_of() {
        return std::get<Parsing::pool<T>>(pools_);
    }

private:
    std::unique_ptr<Bafparser::text_parser> scripts_;
    text_buffer text_buffer_;
    checked_texts own_checked_;
    Dc::label_counters own_labels_;
    std::tuple<Parsing::pool<std::string>, Parsing::pool<std::vector<std::string>>,
               Parsing::pool<std::vector<long long>>, Parsing::pool<std::vector<Dc::d_action>>,
               Parsing::pool<Dc::d_action>, Parsing::pool<header>,
               Parsing::pool<std::pair<std::optional<long long>, std::optional<std::string>>>,
               Parsing::pool<std::vector<Dlg::state>>, Parsing::pool<std::vector<Dlg::tlk_string>>,
               Parsing::pool<std::vector<std::pair<std::string, Dlg::tlk_string>>>,
               Parsing::pool<std::vector<Dlg::trans_ptr>>, Parsing::pool<Dlg::trans_ptr>,
               Parsing::pool<std::optional<std::string>>, Parsing::pool<std::vector<feature>>,
               Parsing::pool<feature>, Parsing::pool<Dlg::trans_next>,
               Parsing::pool<std::vector<chain_line_src>>,
               Parsing::pool<std::vector<Dc::chain_line>>, Parsing::pool<Dlg::tlk_string>,
               Parsing::pool<Dc::trans_pairs>, Parsing::pool<std::vector<log_line>>,
               Parsing::pool<log_tail>>
        pools_;
};

}  // namespace Dparser
