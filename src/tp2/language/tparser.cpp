/*
 * Turns tokens from a lexbuf into trees for three kinds of input: a whole file, a list of actions
 * or a list of patches. Each public parse function builds a fresh driver, runs one shared grammar
 * over it and moves the finished tree out of the driver. The grammar pulls its tokens through
 * yylex, which first sends a start token naming the kind of input. The driver methods and free
 * functions below build nodes; the driver also keeps state for the length of one parse, such as
 * the table of shared literals and the target that collects texts.
 */
#include "tp2/language/tparser.h"

#include <cstddef>
#include <string>
#include <utility>

#include "foundation/parsing.h"
#include "foundation/util.h"
#include "strings/dc.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tp2_parser.h"
#include "tp2/language/tparser_driver.h"

namespace Tparser {

namespace {

using grammar::parser;
using tk = Tlexer::token_kind;

// The bison code of every lexer token but EOF is its kind plus this; the
// tokens are declared in the lexer's order.
constexpr int code_offset = parser::token::TOK_STRING - static_cast<int>(tk::STRING);
// These checks pin the end token and sample the order at several places. A token added or moved in
// only one of the two lists shifts the codes after it, so to_symbol would hand the parser the
// wrong token.
static_assert(parser::token::TOK_END_OF_TEXT == 0);
static_assert(parser::token::TOK_WRITE_SHORT - code_offset == static_cast<int>(tk::WRITE_SHORT));
static_assert(parser::token::TOK_LPAREN - code_offset == static_cast<int>(tk::LPAREN));
static_assert(parser::token::TOK_ACTION_BASH_FOR - code_offset ==
              static_cast<int>(tk::ACTION_BASH_FOR));

// The member pointer picks which driver field holds the tree, and it must match the entry point,
// since the start token decides which field the grammar fills.
template <class T>
T run(Util::lexbuf& lb, entry_point entry, T driver::*result, Dc::text_target texts,
      bool modder_sets_mode = true) {
    driver drv(lb, entry, texts, modder_sets_mode);
    parser p(drv);
    Parsing::run(p);
    // The driver dies on return, so its result is moved out rather than copied.
    return std::move(drv.*result);
}

}  // namespace

namespace grammar {

// The bison token of a lexer token, with its value.
parser::symbol_type to_symbol(Tlexer::token t) {
    // The sum is meaningless for EOF_, which is why that kind has its own case.
    const int code = static_cast<int>(t.kind) + code_offset;
    switch (t.kind) {
        case tk::EOF_:
            return parser::make_END_OF_TEXT();
        case tk::STRING:
        case tk::SOUND:
            // The type of the value passed here must be the one the grammar declares for that
            // token: text, inlined file or number. Kinds that reach the default carry no value.
            return parser::symbol_type(code, std::move(t.text));
        case tk::INLINED_FILE:
            return parser::symbol_type(
                code, std::make_unique<inlined>(std::move(t.text), std::move(t.contents)));
        case tk::STRING_REF:
        case tk::TRANS_REF:
        case tk::FORCED_STRING_REF:
            return parser::symbol_type(code, t.number);
        default:
            return parser::symbol_type(code);
    }
}

// Hands out the entry point's start token, then the lexer's tokens.
parser::symbol_type yylex(driver& drv) {
    // The start token uses up no input; the first real token is read on the next call.
    if (!drv.started) {
        drv.started = true;
        switch (drv.entry) {
            case entry_point::file:
                return parser::make_START_FILE();
            case entry_point::action_file:
                return parser::make_START_ACTION_FILE();
            case entry_point::patch_file:
                return parser::make_START_PATCH_FILE();
        }
    }
    return to_symbol(Tlexer::initial(drv.lb));
}

}  // namespace grammar

Tp::tp_file tp_file(Util::lexbuf& lb, Dc::text_target texts) {
    return run(lb, entry_point::file, &driver::file, texts);
}

// Same grammar and result as tp_file, but a modder flag in the text leaves the global modder mode
// alone.
Tp::tp_file other_tp_file(Util::lexbuf& lb, Dc::text_target texts) {
    return run(lb, entry_point::file, &driver::file, texts, false);
}

Tp::tp_actions tph_file(Util::lexbuf& lb, Dc::text_target texts) {
    return run(lb, entry_point::action_file, &driver::actions, texts);
}

Tp::tp_patches tpp_file(Util::lexbuf& lb, Dc::text_target texts) {
    return run(lb, entry_point::patch_file, &driver::patches, texts);
}

tlk_ptr driver::local(std::string male, std::string male_sound) {
    // The copies must be made before the call below moves the male strings away. The female text
    // and sound then equal the male ones.
    std::string female = male;
    std::string female_sound = male_sound;
    return local(std::move(male), std::move(male_sound), std::move(female),
                 std::move(female_sound));
}

tlk_ptr driver::local(std::string male, std::string male_sound, std::string female,
                      std::string female_sound) {
    tlk_ptr s = tlk(Dlg::Local_string{
        {std::move(male), std::move(male_sound), std::move(female), std::move(female_sound)}});
    // Records the entry stored inside the new node, not the argument strings, which are empty or
    // unspecified after the moves.
    texts.record(std::get<Dlg::Local_string>(*s).lse);
    return s;
}

// Equal texts within one parse share one node, which value_of later recognises by identity.
Tp::tp_pe_string driver::literal(std::string text) {
    auto [it, added] = literals_.try_emplace(std::move(text));
    if (added) {
        // The text may have been moved into the table by now, so the node is built from the key.
        it->second.string = Tp::literal(it->first);
    }
    return it->second.string;
}

Tp::tp_pe driver::value_of(Tp::tp_pe_string s) {
    if (const auto* lit = s.get_if<Tp::Pe_str::Literal>()) {
        auto it = literals_.find(lit->text);
        // Equal text is not enough: only the very node handed out by literal() gets the shared
        // value. A literal built elsewhere falls through to a fresh String_value.
        if (it != literals_.end() && it->second.string.same_node(s)) {
            if (!it->second.value) {
                it->second.value = Tp::Pe::String_value{std::move(s)};
            }
            return it->second.value;
        }
    }
    return Tp::Pe::String_value{std::move(s)};
}

tlk_ptr driver::trans(int number) {
    return tlk(texts.resolve(Dlg::Trans_string{number}));
}

// Stores the inner text under the number first, then returns a plain reference to that number.
tlk_ptr driver::forced(int number, Dlg::tlk_string inner) {
    texts.set_string(number, inner);
    return tlk(Dlg::Tlk_index{number});
}

Tp::tp_action copy_action(copy_head head, std::vector<Tp::file_pair> pairs, Tp::tp_patches patches,
                          Tp::tp_when_list when) {
    Tp::tp_copy c;
    c.copy_existing = head.existing;
    c.copy_regexp = head.regexp;
    c.copy_glob = head.glob;
    c.copy_pairs = std::move(pairs);
    c.copy_patches = std::move(patches);
    c.copy_when = std::move(when);
    // A sign of 1 turns the backup off; any other sign keeps it. A sign of 2 therefore gives both
    // a backup and an inlined target.
    c.copy_backup = head.sign != 1;
    c.copy_to_inlined = head.sign == 2;
    return Tp::Act::COPY{std::move(c)};
}

namespace {

Load::script_style script_style_of(const std::string& text) {
    if (const auto style = Load::script_style_named(text)) {
        return *style;
    }
    // There is no return after this call, so it must not come back.
    Util::parse_error("unknown SCRIPT_STYLE");
}

}  // namespace

std::vector<Tp::tp_flag> driver::finish_flags(std::vector<raw_flag> flags) {
    // The list's own order of effects: from the last flag back to the first,
    // so a bad SCRIPT_STYLE after MODDER leaves modder mode as it was.
    std::vector<Tp::tp_flag> out(flags.size());
    // Slots are filled from the back. With a node, a modder flag and a script style, the style
    // goes to slot 2, the node to slot 1, and kept ends at 1. Modder flags take no slot.
    std::size_t kept = flags.size();
    for (std::size_t i = flags.size(); i-- > 0;) {
        raw_flag& f = flags[i];
        if (auto* node = std::get_if<Tp::tp_flag>(&f)) {
            out[--kept] = std::move(*node);
        } else if (std::holds_alternative<modder_flag>(f)) {
            if (modder_sets_mode) {
                Util::set_modder_mode(true);
            }
        } else {
            out[--kept] =
                Tp::Flag::SCRIPT_STYLE{script_style_of(std::get<script_style_flag>(f).text)};
        }
    }
    // Drops the unused slots at the front, one for each modder flag; the rest keep their written
    // order.
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept));
    return out;
}

Tp::text_list upper_texts(Tp::text_list texts) {
    for (std::string& t : texts) {
        t = Util::uppercase(t);
    }
    return texts;
}

Tp::tp_patch assignment(Tp::tp_pe_string target, assign_op op, Tp::tp_pe value) {
    using namespace Tp;
    // The target is needed twice, as the left operand and as the variable to set, so it is copied
    // here and moved only at the end. For example, x += 2 becomes a SET of x to PLUS of x and 2.
    // The value is already a whole tree, so x *= 1 + 2 multiplies by 3.
    tp_pe left = Pe::String_value{target};
    tp_pe v;
    switch (op) {
        case assign_op::plus:
            v = Pe::PLUS{std::move(left), std::move(value)};
            break;
        case assign_op::minus:
            v = Pe::MINUS{std::move(left), std::move(value)};
            break;
        case assign_op::times:
            v = Pe::TIMES{std::move(left), std::move(value)};
            break;
        case assign_op::divide:
            v = Pe::DIVIDE{std::move(left), std::move(value)};
            break;
        case assign_op::bor:
            v = Pe::BOR{std::move(left), std::move(value)};
            break;
        case assign_op::band:
            v = Pe::BAND{std::move(left), std::move(value)};
            break;
        case assign_op::blsl:
            v = Pe::BLSL{std::move(left), std::move(value)};
            break;
        case assign_op::blsr:
            v = Pe::BLSR{std::move(left), std::move(value)};
            break;
        case assign_op::bxor:
            v = Pe::BXOR{std::move(left), std::move(value)};
            break;
    }
    return Pat::SET{std::move(target), std::move(v)};
}

// Replaces the last extension or adds one. A dot counts only after the last slash: a/foo.d gives
// a/foo.dlg, while v1.0/foo gives v1.0/foo.dlg.
std::string dialogue_file(const std::string& text) {
    const std::size_t slash = text.rfind('/');
    const std::size_t dot = text.rfind('.');
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? text.substr(0, dot) : text) + ".dlg";
}

// Splits on spaces and tabs, with runs of them counting as one gap. A lone $ stands for an empty
// word, so "a  $ b" gives "a", "" and "b".
Tp::text_list kit_words(const std::string& text) {
    Tp::text_list out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const std::size_t from = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        // After trailing blanks nothing is left to read, and no word is added.
        if (i > from) {
            std::string word = text.substr(from, i - from);
            out.push_back(word == "$" ? std::string() : std::move(word));
        }
    }
    return out;
}

std::string backup_dir(std::string text) {
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

}  // namespace Tparser
