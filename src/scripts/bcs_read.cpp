/*
 * Parses compiled script text into a Bcs::script. bcs_file sets up a driver over the input and
 * runs the grammar's parser, which asks yylex for tokens and leaves the finished script in the
 * driver's result. The driver's other methods build objects from number lists and fill in an
 * omitted action integer. Damaged objects end in a parse error, while the omitted integer is
 * reported and replaced by 0.
 */
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "scripts/bcslexer.h"
#include "scripts/bcsparser.h"
#include "scripts/bcsparser_parser.h"

namespace Bcsparser {

namespace grammar {

// Reads one token from the driver's buffer and rewraps it as the parser's own symbol type. Only
// INTEGER and STRING carry a value.
parser::symbol_type yylex(driver& drv) {
    using K = Bcslexer::token_kind;
    Bcslexer::token t = Bcslexer::initial(drv.lb);
    switch (t.kind) {
        case K::EOF_:
            return parser::make_END();
        case K::SC:
            return parser::make_SC();
        case K::CR:
            return parser::make_CR();
        case K::CO:
            return parser::make_CO();
        case K::TR:
            return parser::make_TR();
        case K::RS:
            return parser::make_RS();
        case K::RE:
            return parser::make_RE();
        case K::AC:
            return parser::make_AC();
        case K::OB:
            return parser::make_OB();
        case K::INTEGER:
            return parser::make_INTEGER(t.number);
        case K::STRING:
            return parser::make_STRING(std::move(t.text));
        case K::LPAREN:
            return parser::make_LPAREN();
        case K::RPAREN:
            return parser::make_RPAREN();
        case K::LBRACKET:
            return parser::make_LBRACKET();
        case K::RBRACKET:
            return parser::make_RBRACKET();
        case K::PERIOD:
            return parser::make_PERIOD();
        case K::COMMA:
            return parser::make_COMMA();
        case K::NOT:
            return parser::make_NOT();
    }
    // The switch has no default, so a compiler can warn when a new token kind lacks a case. A kind
    // outside the list ends the input.
    return parser::make_END();
}

}  // namespace grammar

// Swallows the Parse_error so that parsing goes on after the message. driver::object calls
// Util::parse_error directly, because there the error must reach the caller.
void report(const std::string& message) {
    try {
        Util::parse_error(message);
    } catch (const Parsing::Parse_error&) {
    }
}

std::int32_t driver::omitted_int() {
    report("non-optional ACTION parameter omitted, defaulting to 0");
    return 0;
}

Bcs::object_param driver::object(const std::vector<std::int32_t>& n, const Bcs::rect& r,
                                 std::string name, const std::vector<std::int32_t>& after) {
    Bcs::object_param o;
    o.rectangle = r;
    o.name = std::move(name);
    // The length of n alone picks the layout, matching what write_object emits: 7, 8 or 9 fields
    // followed by 5 identifiers make 12, 13 or 14. Only the 13 layout looks at after.
    switch (n.size()) {
        case 12:
            o.ea = n[0];
            o.general = n[1];
            o.race = n[2];
            o.klass = n[3];
            o.specific = n[4];
            o.gender = n[5];
            o.align = n[6];
            for (int i = 0; i < 5; ++i) {
                o.identifiers[i] = n[7 + i];
            }
            break;
        case 13:
            // The IWD2 layout keeps AVCLASS and CLASSMSK after the name; an
            // object without them is damaged, not defaulted.
            if (after.size() < 2) {
                Util::parse_error(Util::sprintf("OB list has 13 entries but %d after the name",
                                                int(after.size())));
            }
            o.ea = n[0];
            o.general = n[1];
            o.race = n[2];
            o.subrace = n[3];
            o.specific = n[4];
            o.gender = n[5];
            o.align = n[6];
            o.klass = n[7];
            for (int i = 0; i < 5; ++i) {
                o.identifiers[i] = n[8 + i];
            }
            o.avclass = after[0];
            o.classmsk = after[1];
            break;
        case 14:
            o.ea = n[0];
            o.faction = n[1];
            o.team = n[2];
            o.general = n[3];
            o.race = n[4];
            o.klass = n[5];
            o.specific = n[6];
            o.gender = n[7];
            o.align = n[8];
            for (int i = 0; i < 5; ++i) {
                o.identifiers[i] = n[9 + i];
            }
            break;
        default:
            Util::parse_error(Util::sprintf("OB list has %d entries", int(n.size())));
    }
    return o;
}

Bcs::script bcs_file(Util::lexbuf& lb) {
    driver drv(lb);
    grammar::parser p(drv);
    Parsing::run(p);
    // A member of a local is not moved on return by itself, so std::move avoids copying the whole
    // script.
    return std::move(drv.result);
}

}  // namespace Bcsparser
