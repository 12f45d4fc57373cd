/*
 * Turns the text of a D file, a TRA file or an installation log into values the rest of the
 * program can use. One call of run sets up a driver and a grammar parser on it; the parser draws
 * its tokens through yylex, while the driver's methods build states, transitions and chains and
 * keep the results until run moves the wanted one out. Trigger and action texts take a side path
 * through verify, which first looks for an earlier result in checked_texts and otherwise parses
 * and reprints the text in a context of its own. The driver's settings must be in place before the
 * parser runs, since its script parser is made from them on first use.
 */
#include "dialogues/dparser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "dialogues/d_parser.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs_ids.h"
#include "scripts/bcs_print.h"

namespace Dparser {

namespace grammar {

// The value is reset on every call, so a token without a payload carries nothing over from the one
// before. Texts travel as a slot index in i, numbers directly in n.
int yylex(grammar_value* value, driver& drv) {
    using T = parser::token;
    *value = grammar_value{};
    // The first call reads no input: it returns a made-up token naming the entry point, which is
    // how one grammar can serve three kinds of file. Real tokens start with the second call.
    if (!drv.started) {
        drv.started = true;
        switch (drv.start) {
            case entry::d_file:
                return T::TOK_START_D_FILE;
            case entry::tra_file:
                return T::TOK_START_TRA_FILE;
            case entry::log_file:
                return T::TOK_START_LOG_FILE;
        }
    }
    Dlexer::token t = drv.lex(drv.lb);
    switch (t.kind) {
// Pairs a lexer kind with the parser token of the same name, so a keyword added to the list needs
// that name on both sides.
#define QUENK_D_CASE(name)         \
    case Dlexer::token_kind::name: \
        return T::TOK_##name;
        QUENK_D_KEYWORD_TOKENS(QUENK_D_CASE)
        QUENK_D_CASE(EQUALS)
        QUENK_D_CASE(EQUALSEQUALS)
        QUENK_D_CASE(PLUS)
        QUENK_D_CASE(STRING_CONCAT)
#undef QUENK_D_CASE
        case Dlexer::token_kind::EOF_:
            return T::TOK_EOF;
        case Dlexer::token_kind::STRING:
        case Dlexer::token_kind::SOUND: {
            // Into a slot whose buffer an earlier text left behind: the rules
            // that only read a text release its slot instead of taking it.
            Parsing::pool<std::string>& texts = drv.pool_of<std::string>();
            // Only the slot's index goes into the value; the characters are copied into the
            // driver's pool and stay there until a rule takes or releases the slot.
            value->i = texts.fresh();
            texts[value->i].assign(t.text);
            return t.kind == Dlexer::token_kind::STRING ? T::TOK_STRING : T::TOK_SOUND;
        }
        case Dlexer::token_kind::STRING_REF:
            value->n = t.number;
            return T::TOK_STRING_REF;
        case Dlexer::token_kind::TRANS_REF:
            value->n = t.number;
            return T::TOK_TRANS_REF;
        case Dlexer::token_kind::FORCED_STRING_REF:
            value->n = t.number;
            return T::TOK_FORCED_STRING_REF;
    }
    return T::TOK_EOF;
}

}  // namespace grammar

namespace {

// The text the script printer gives for a trigger or action list, without
// comments.
template <class T>
std::string reprinted(std::vector<T> (Bafparser::text_parser::*entry)(Util::lexbuf&),
                      Util::lexbuf& lb, Bafparser::text_parser* scripts) {
    // Raised inside verify's try block, so a missing game becomes a warning for this one text and
    // does not end the parse.
    if (scripts == nullptr) {
        Util::parse_error("no game loaded");
    }
    std::vector<T> list = (scripts->*entry)(lb);
    std::string out;
    Bcs::out_target target(out);
    Bcs::print_script_text(scripts->maps(), target, &list, false);
    return out;
}

}  // namespace

// The stored results hold for one set of conditions only: game, directory, IDS maps and their
// generation, script style and two mode switches. If one of them differs, both tables are emptied,
// the new conditions are noted and the answer is null. A result points into a table and does not
// outlive a clear, so the caller should copy it at once.
const std::string* checked_texts::find(bool action, std::string_view text, const Load::game& g,
                                       const Bcs::ids_cache& ids) {
    if (game_ != &g || dir_ != g.game_dir || ids_ != &ids || generation_ != ids.generation() ||
        style_ != g.script_style || modder_ != Util::modder_mode() ||
        vexil_ != g.flags->debug_vexil) {
        clear();
        game_ = &g;
        dir_ = g.game_dir;
        ids_ = &ids;
        generation_ = ids.generation();
        style_ = g.script_style;
        modder_ = Util::modder_mode();
        vexil_ = g.flags->debug_vexil;
        return nullptr;
    }
    // Triggers and actions have separate tables because the same text is parsed by a different
    // entry for each.
    const auto& table = texts_[action ? 1 : 0];
    auto it = table.find(text);
    return it == table.end() ? nullptr : &it->second;
}

// Files the result under the conditions noted by the last find, without comparing them again, so a
// find for the same game and maps has to come first.
void checked_texts::add(bool action, std::string_view text, const std::string& printed) {
    auto& table = texts_[action ? 1 : 0];
    // A bound on what a long COMPILE keeps.
    if (table.size() >= limit) {
        // Only the full table is emptied, not the other one. The cost is that its texts are parsed
        // again when they next turn up.
        table.clear();
    }
    table.emplace(std::string(text), printed);
}

// With game_ null no game can match, so the next find takes up its conditions afresh.
void checked_texts::clear() {
    texts_[0].clear();
    texts_[1].clear();
    game_ = nullptr;
}

namespace {

// Parses the text with a BAF entry inside a warning-only context that starts
// at the current token; any failure keeps the text as written. The text is
// read from the driver's own buffer, filled again for every text, so a check
// allocates no buffer of its own (a nested check, should one happen, gets a
// fresh one).
template <class T>
std::string verify(std::vector<T> (Bafparser::text_parser::*entry)(Util::lexbuf&), const char* what,
                   std::string_view text, Bafparser::text_parser* scripts, driver::text_buffer& buf,
                   checked_texts& checked) {
    const bool action = std::is_same_v<T, Bcs::action>;
    if (scripts != nullptr) {
        // Looked up before any context or buffer is set up, so a known text costs no more than a
        // copy.
        if (const std::string* known =
                checked.find(action, text, scripts->game(), scripts->maps().cache())) {
            return *known;
        }
    }
    const Util::parse_context& cur = Util::the_context();
    const int line = cur.line;
    // Column where the current token began. With col 40 and delta 12 the new context starts at
    // column 28, while its name below still says column 40. Both numbers are copied before
    // push_context changes which context is current.
    const int col = cur.col - cur.delta;
    // "%s list near line %d, column %d of %s", put together without the
    // formatter: a D file has a trigger or action text every few lines.
    std::string& name = buf.name;
    name.assign(what);
    name += " list near line ";
    char digits[16];
    // to_chars writes no terminating null, so the append takes the range up to the returned
    // pointer.
    name.append(digits, std::to_chars(digits, digits + sizeof digits, cur.line).ptr);
    name += ", column ";
    name.append(digits, std::to_chars(digits, digits + sizeof digits, cur.col).ptr);
    name += " of ";
    name += cur.filename.c_str();
    std::unique_ptr<Util::lexbuf> own;
    Util::lexbuf* lb = &buf.lb;
    if (buf.busy) {
        own = std::make_unique<Util::lexbuf>();
        lb = own.get();
    }
    // The buffer may still hold the previous text's position and lexeme; without these resets
    // reading would start somewhere inside the new text.
    lb->text.assign(text);
    lb->pos = 0;
    lb->mark = 0;
    lb->lexeme.clear();
    // The context a buffer over a text from inside the current one gets: it
    // starts where the current token began and only warns.
    Util::push_context(name, *lb);
    Util::context_guard guard;
    {
        Util::parse_context& c = Util::the_context();
        c.line = line;
        c.col = col;
        c.delta = 0;
        c.warn_only = true;
    }
    const bool was_busy = buf.busy;
    buf.busy = true;
    // Puts back the earlier value, not plain false, on return and on exception alike. An outer
    // check goes from false to true; a nested one finds true and leaves true, so the outer text
    // stays protected until its own check ends.
    struct unbusy {
        driver::text_buffer& b;
        bool was;
        ~unbusy() { b.busy = was; }
    } restore{buf, was_busy};
    const std::uint64_t said = Util::messages_asked();
    try {
        std::string out = reprinted(entry, *lb, scripts);
        // A result is kept only if reading it asked for no message and read no texts. A later hit
        // skips the parse, and would otherwise swallow those warnings and the handling of those
        // texts.
        if (Util::messages_asked() == said && scripts->last_read_no_texts()) {
            checked.add(action, text, out);
        }
        return out;
    } catch (const Util::Error&) {
        // The description of the failure is taken first, before anything else is logged. Nothing
        // is added to the tables here, so the same failing text warns again each time it occurs.
        const std::string why = Util::printable_current();
        // A string_view need not end in a null, which %s requires, hence the copy.
        const std::string as_written(text);
        Util::log_and_print("WARNING: cannot verify %s ~%s~: %s\n", what, as_written.c_str(),
                            why.c_str());
        return as_written;
    }
}

// A second REPLY, DO or JOURNAL: reported in modder mode, never fatal.
void only_one(const char* what) {
    if (!Util::modder_mode()) {
        return;
    }
    // parse_error reports and then throws; catching the exception here leaves just the report, and
    // the transition goes on being built.
    try {
        Util::parse_error(
            Util::sprintf("You may only have one %s per transition.  Recovering.", what));
    } catch (const Parsing::Parse_error&) {
    }
}

// The pointer to member result chooses which of the driver's results is returned. A failed parse
// leaves by exception, so a partly filled result never reaches the caller.
template <class T>
T run(lexer lex, Util::lexbuf& lb, entry start, T driver::*result, Dc::text_target texts = {},
      Load::game* game = nullptr, Bcs::ids_cache* ids = nullptr,
      Bafparser::unresolved_text unresolved = Bafparser::unresolved_text::fail,
      Dc::compilation* joins = nullptr) {
    driver drv(lex, lb, start);
    drv.texts = texts;
    drv.game = game;
    drv.ids = ids;
    drv.unresolved = unresolved;
    drv.joins = joins;
    grammar::parser p(drv);
    Parsing::run(p);
    // The explicit move is needed because a member of a local object would otherwise be copied on
    // return.
    return std::move(drv.*result);
}

}  // namespace

std::string driver::unit() {
    if (!current_unit) {
        Util::parse_error("No current unit (use BEGIN)");
    }
    return *current_unit;
}

// Needs both the game and the maps; with either missing it gives null. The parser is built once
// from the texts and unresolved settings of that moment, so changing them afterwards has no effect
// on it.
Bafparser::text_parser* driver::scripts() {
    if (game == nullptr || ids == nullptr) {
        return nullptr;
    }
    if (!scripts_) {
        scripts_ = std::make_unique<Bafparser::text_parser>(*game, *ids, texts, unresolved);
    }
    return scripts_.get();
}

// This and verify_action_list differ in the BAF entry and in the word used in warnings; the
// entry's list type also decides which table of checked texts is used.
std::string driver::verify_trigger_list(std::string_view text) {
    return verify(&Bafparser::text_parser::trigger_list, "trigger", text, scripts(), text_buffer_,
                  checked());
}

std::string driver::verify_action_list(std::string_view text) {
    return verify(&Bafparser::text_parser::action_list, "action", text, scripts(), text_buffer_,
                  checked());
}

long long driver::integer(const std::string& text) {
    return Util::my_int_of_string(text);
}

// Looks up no string reference: the result carries the four texts themselves, packed, and a copy
// goes to the recording if there is one.
Dlg::tlk_string driver::local(std::string_view male, std::string_view male_sound,
                              std::string_view female, std::string_view female_sound) {
    if (texts.records()) {
        texts.record(Tlk::lse{std::string(male), std::string(male_sound), std::string(female),
                              std::string(female_sound)});
    }
    return Dlg::Local_string{Dlg::packed_lse(male, male_sound, female, female_sound)};
}

// The recording therefore receives a filled female form even when only one text was given.
Dlg::tlk_string driver::local(std::string_view text, std::string_view sound) {
    return local(text, sound, text, sound);
}

Dlg::tlk_string driver::trans_ref(long long n) {
    return texts.resolve(Dlg::Trans_string{n});
}

// The text is stored under number n by way of texts; what the caller gets back is the bare number.
Dlg::tlk_string driver::forced(long long n, const Dlg::tlk_string& text) {
    texts.set_string(n, text);
    return Dlg::Tlk_index{n};
}

// IF [WEIGHT #w] ~trigger~ [THEN] [BEGIN] label SAY text [= text ...] transitions END:
// several texts make a chain of states under fresh labels, the last holding
// the block's transitions.
std::vector<Dlg::state> driver::process_say_list(std::optional<long long> weight,
                                                 std::string trigger, std::string label,
                                                 std::vector<Dlg::tlk_string> says,
                                                 std::vector<Dlg::trans_ptr> transitions) {
    // says must hold at least one text, since front() is used below.
    std::vector<Dlg::state> states;
    states.reserve(says.size());
    for (std::size_t i = 0; i < says.size(); ++i) {
        if (i + 1 < says.size()) {
            // With label a and three texts the states are a, f1 and f2, where f1 and f2 are fresh
            // labels: a leads to f1, f1 to f2, and f2 gets the transitions. The current unit is
            // asked for only when such a link is made, so a single text does not need one here.
            std::string next = labels().chain_label();
            states.push_back(Dlg::make_state(std::move(says[i]), label, unit(), next));
            label = std::move(next);
        } else {
            states.push_back(
                Dlg::make_state_trans(std::move(says[i]), label, std::move(transitions)));
        }
    }
    // Only the first state is guarded and weighted; the others are reached through the links.
    states.front().trigger = std::move(trigger);
    states.front().weight = weight;
    return states;
}

// A reply passed in as an argument counts as the first one, so a reply feature on top of it is
// already a second. Features are applied in vector order.
Dlg::trans_ptr driver::apply_trans_features(std::optional<std::string> trigger,
                                            std::optional<Dlg::tlk_string> reply,
                                            std::vector<feature>&& features, Dlg::trans_next next) {
    Dlg::trans_ptr t = Dlg::make_trans_of_next(std::move(next));
    t->trigger = std::move(trigger);
    t->reply = std::move(reply);
    // Each feature is used once: its texts move into the transition.
    for (feature& f : features) {
        switch (f.kind) {
            case feature::reply:
                if (t->reply) {
                    only_one("REPLY");
                }
                // The later reply replaces the earlier one; journal and flags below behave the
                // same way, flags without a message.
                t->reply = std::move(f.text);
                break;
            case feature::action:
                if (t->action) {
                    only_one("DO");
                    // Actions are joined, not replaced, and the later feature's text goes in
                    // front: A() followed by B() in the vector gives B()A(), with no separator
                    // added.
                    t->action = f.action_text + *t->action;
                } else {
                    t->action = std::move(f.action_text);
                }
                break;
            case feature::journal:
                if (t->journal) {
                    only_one("JOURNAL");
                }
                // A journal feature must hold a text, as it is dereferenced here.
                t->journal.emplace(f.journal_kind, std::move(*f.text));
                break;
            case feature::flags:
                t->flags = f.flags_value;
                break;
        }
    }
    return t;
}

// Copies the lines and leaves the source as it was, so one group can be given to several speakers.
// Each copy draws a new line number, in the order of the calls.
std::vector<Dc::chain_line> driver::spoken_by(const std::string& speaker, bool if_file_exists,
                                              const std::vector<chain_line_src>& lines) {
    std::vector<Dc::chain_line> out;
    out.reserve(lines.size());
    for (const chain_line_src& l : lines) {
        out.push_back(Dc::chain_line{speaker, l.condition, l.action, l.text,
                                     labels().next_line_number(), if_file_exists});
    }
    return out;
}

// A line's condition also guards every later line of its group.
std::vector<chain_line_src> driver::chain_cons(chain_line_src first,
                                               std::vector<chain_line_src> rest) {
    // With first guarded by A and a rest of two lines, one unguarded and one guarded by B, the
    // conditions become A, A, and A, newline, B. If first has no condition, the rest is unchanged.
    if (first.condition) {
        for (chain_line_src& l : rest) {
            l.condition = l.condition ? *first.condition + "\n" + *l.condition : *first.condition;
        }
    }
    // first is moved only now, because the loop above still reads its condition.
    rest.insert(rest.begin(), std::move(first));
    return rest;
}

// Guards the inner lines only: under trigger T a line with condition C gets "T C" and one without
// gets T. The lines of after follow with their conditions untouched.
std::vector<Dc::chain_line> driver::branch(const std::string& trigger,
                                           std::vector<Dc::chain_line> inner,
                                           std::vector<Dc::chain_line> after) {
    for (Dc::chain_line& l : inner) {
        l.condition = l.condition ? trigger + " " + *l.condition : trigger;
    }
    return concat(std::move(inner), std::move(after));
}

// CHAIN2: the speaker turns between the block's dialogue and the current unit
// after every text followed by ==.
void driver::chain2(const std::string& dlg, const std::string& label,
                    const std::vector<std::pair<std::string, Dlg::tlk_string>>& texts,
                    const std::string& exit_dlg, const std::string& exit_label) {
    Dc::chain_info c{dlg, label, {}, exit_dlg, exit_label};
    bool ours = true;
    for (const auto& [sep, text] : texts) {
        // The separator belongs to the text before it, so the turn changes after the line is
        // added. Texts a, b, c with == after a alone are spoken by dlg, the current unit, and the
        // current unit again.
        c.lines.emplace_back(ours ? dlg : unit(), text);
        if (sep == "==") {
            ours = !ours;
        }
    }
    // Not returned as a statement but set aside, until finish_d_file places it behind the file's
    // own statements.
    extra_actions.push_back(Dc::Chain{std::move(c)});
}

// Only gathers the parts into one value and hands it back, in contrast to chain2; no labels or
// line numbers are made here.
Dc::d_action driver::chain3(const header& h, std::optional<std::string> trigger,
                            std::optional<long long> weight, bool if_file_exists,
                            std::vector<Dc::chain_line> lines, std::vector<Dlg::trans_ptr> ending,
                            std::optional<std::string> variable, bool keep_first_do,
                            bool all_suffixes) {
    Dc::chain3_info c;
    c.trigger = std::move(trigger);
    c.weight = weight;
    c.dlg = h.dlg;
    c.if_file_exists = if_file_exists;
    c.label = h.label;
    c.lines = std::move(lines);
    c.ending = std::move(ending);
    c.variable = std::move(variable);
    c.keep_first_do = keep_first_do;
    c.all_suffixes = all_suffixes;
    return Dc::Chain3{std::move(c)};
}

// Appending and reversing once avoids shifting the vector for each entry: first a with rest c, b
// becomes c, b, a and then a, b, c.
std::vector<log_line> driver::log_entries(log_line first, std::vector<log_line> rest_reversed) {
    rest_reversed.push_back(std::move(first));
    std::reverse(rest_reversed.begin(), rest_reversed.end());
    return rest_reversed;
}

// Statements s1, s2 with set-aside actions made in the order x1, x2 give s1, s2, x2, x1.
void driver::finish_d_file(std::vector<Dc::d_action> statements) {
    actions = std::move(statements);
    actions.insert(actions.end(), std::make_move_iterator(extra_actions.rbegin()),
                   std::make_move_iterator(extra_actions.rend()));
    // The elements have been moved from, so the emptied shells are dropped.
    extra_actions.clear();
}

// Of the three entry points this is the one that passes on a game and maps, so it alone can have
// trigger and action texts checked. Its result is the list put together by finish_d_file.
std::vector<Dc::d_action> d_file(lexer lex, Util::lexbuf& lb, Load::game* game, Bcs::ids_cache* ids,
                                 Dc::text_target texts, Bafparser::unresolved_text unresolved,
                                 Dc::compilation* joins) {
    return run(lex, lb, entry::d_file, &driver::actions, texts, game, ids, unresolved, joins);
}

Dc::trans_pairs tra_file(lexer lex, Util::lexbuf& lb, Dc::text_target texts) {
    return run(lex, lb, entry::tra_file, &driver::tra, texts);
}

std::vector<log_line> log_file(lexer lex, Util::lexbuf& lb) {
    return run(lex, lb, entry::log_file, &driver::log);
}

}  // namespace Dparser
