/*
 * Turns script, trigger and action records back into source text on an out_target.
 * print_script_text finds out which shape it was given and sends each record through trigger_line
 * or action_line. These pick a prototype with best, lay out the record's fields as a typed list
 * and let print_args take values from it formal by formal. The prototype has to be known before
 * the list is built, because it decides how joined strings are split. A number without a prototype
 * stops the printing, while an unknown symbol or an unreadable resource falls back to the plain
 * number or name.
 */
#include "scripts/bcs_print.h"

#include <algorithm>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "resources/resref.h"
#include "resources/tlk.h"
#include "scripts/bafparser.h"
#include "scripts/bcs_ids.h"

namespace Bcs {

namespace {

using K = Ids::arg_kind;

int string_formals(const Ids::ids_entry& e) {
    return static_cast<int>(
        std::count_if(e.args.begin(), e.args.end(),
                      [](const Ids::formal_arg& f) { return f.kind == K::string; }));
}

// Without string formals both strings must be empty. One formal needs str1 and leaves str2
// unchecked, and two or more need both strings to be filled.
bool fits(const Ids::ids_entry& e, const std::string& str1, const std::string& str2) {
    const int n = string_formals(e);
    if (n == 0) {
        return str1.empty() && str2.empty();
    }
    if (n == 1) {
        return !str1.empty();
    }
    return !str1.empty() && !str2.empty();
}

// With str1 "a" and an empty str2, a prototype with two string formals is passed over and one with
// a single string formal is taken. The result refers to an entry reached through maps, so use it
// only while maps is alive.
const Ids::ids_entry& best(ids_memo& maps, const char* file, const char* what, std::int32_t id,
                           const std::string& str1, const std::string& str2) {
    const std::vector<const Ids::ids_entry*> candidates = maps.get(file).every_of_int(id);
    if (candidates.empty()) {
        // The cast through uint32_t keeps a negative id at eight hex digits: -1 prints as
        // 0xffffffff even where long has 64 bits.
        Util::log_and_print("Cannot resolve %s 0x%lx\n", what,
                            static_cast<unsigned long>(static_cast<std::uint32_t>(id)));
        throw Util::Not_found();
    }
    for (const Ids::ids_entry* e : candidates) {
        if (fits(*e, str1, str2)) {
            return *e;
        }
    }
    return *candidates.front();
}

// Holds mostly references, strref included, so it must not outlive the print_script_text call that
// fills it.
struct printer_state {
    ids_memo& maps;
    Load::game& game;
    out_target& out;
    bool comments;
    const strref_printer& strref;
};

// sym_of_int on the remembered maps.
std::string sym_of(printer_state& p, std::string_view file, std::int32_t number) {
    // Both a number without an entry and a lookup that ends in Util::Error lead to the decimal
    // form below, so a missing symbol does not stop the printing as a missing prototype does in
    // best.
    try {
        if (const Ids::ids_entry* e = p.maps.get(file).of_int(number)) {
            return e->symbol;
        }
    } catch (const Util::Error&) {
    }
    return Util::sprintf("%ld", static_cast<long>(number));
}

// The bracket fields of the style with their IDS files.
std::vector<std::pair<std::int32_t, const char*>> bracket_fields(Load::script_style style,
                                                                 const object_param& o) {
    // The position of a field in the bracket is its meaning, so the order here must stay the same
    // as in ids_file_of_object_position. IWD2, for example, puts CLASS after ALIGNMNT, not after
    // RACE.
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            return {{o.ea, "EA"},       {o.general, "GENERAL"},   {o.race, "RACE"},
                    {o.klass, "CLASS"}, {o.specific, "SPECIFIC"}, {o.gender, "GENDER"},
                    {o.align, "ALIGN"}};
        case Load::script_style::IWD2:
            return {{o.ea, "EA"},
                    {o.general, "GENERAL"},
                    {o.race, "RACE"},
                    {o.subrace, "SUBRACE"},
                    {o.specific, "SPECIFIC"},
                    {o.gender, "GENDER"},
                    {o.align, "ALIGNMNT"},
                    {o.klass, "CLASS"},
                    {o.avclass, "AVCLASS"},
                    {o.classmsk, "CLASSMSK"}};
        case Load::script_style::PST:
            return {{o.ea, "EA"},
                    {o.faction, "FACTION"},
                    {o.team, "TEAM"},
                    {o.general, "GENERAL"},
                    {o.race, "RACE"},
                    {o.klass, "CLASS"},
                    {o.specific, "SPECIFIC"},
                    {o.gender, "GENDER"},
                    {o.align, "ALIGN"}};
        case Load::script_style::NONE:
            break;
    }
    throw Util::Failure("No scripting style specified.");
}

// Only IWD2 objects show their rectangle, and an empty one is left out. print_object calls this
// before closing its parentheses, so the rectangle lands next to the innermost part.
void print_rect(printer_state& p, const object_param& o) {
    if (p.game.script_style == Load::script_style::IWD2 && o.rectangle != empty_rect()) {
        p.out.printf("[%ld.%ld.%ld.%ld]", long(o.rectangle.x1), long(o.rectangle.y1),
                     long(o.rectangle.x2), long(o.rectangle.y2));
    }
}

// Object functions from identifier 5 inwards, each applied to what follows
// it: LastAttackerOf(Myself), LastSeenBy([PC]). The innermost part is the
// bracket, else the name, else [ANYONE] when there is no function at all;
// the innermost function stands bare when nothing but a rectangle follows.
void print_object(printer_state& p, const object_param& o) {
    const auto fields = bracket_fields(p.game.script_style, o);
    std::vector<std::int32_t> functions;
    // The innermost function is stored first, so walking down from 4 yields the outermost first.
    // Identifiers {1, 20, 0, 0, 0} give functions {20, 1}, printed as the symbol of 20 applied to
    // that of 1.
    for (int i = 4; i >= 0; --i) {
        if (o.identifiers[i] != 0) {
            functions.push_back(o.identifiers[i]);
        }
    }
    // Trailing zero fields are dropped but inner ones must stay as 0 to hold their place. Values
    // 2, 0, 3, 0, 0, 0, 0 give used = 3 and a bracket of three parts with 0 in the middle.
    std::size_t used = fields.size();
    while (used > 0 && fields[used - 1].first == 0) {
        --used;
    }
    std::string inner;
    if (used > 0) {
        inner = "[";
        for (std::size_t i = 0; i < used; ++i) {
            if (i > 0) {
                inner += ".";
            }
            inner += fields[i].first == 0 ? std::string("0")
                                          : sym_of(p, fields[i].second, fields[i].first);
        }
        inner += "]";
    } else if (!o.name.empty()) {
        inner = "\"" + o.name + "\"";
    } else if (functions.empty()) {
        inner = "[ANYONE]";
    }
    // Counts the parentheses really opened, since the last function opens none when inner is
    // empty. Two functions without an inner part open one, and the loop at the end closes just
    // that one.
    std::size_t open = 0;
    for (std::size_t i = 0; i < functions.size(); ++i) {
        p.out.add(sym_of(p, "OBJECT", functions[i]));
        if (i + 1 < functions.size() || !inner.empty()) {
            p.out.add("(");
            ++open;
        }
    }
    p.out.add(inner);
    print_rect(p, o);
    for (std::size_t i = 0; i < open; ++i) {
        p.out.add(")");
    }
}

// Values are taken by kind, so the cell's order matters only among values of the same kind. The
// cell is passed by mutable reference because taking values may change it, so each line needs a
// freshly built one.
void print_args(printer_state& p, const Ids::ids_entry& entry, arg_list& cell) {
    bool first = true;
    for (const Ids::formal_arg& f : entry.args) {
        // No argument compiles into an action formal, so the compiler's lines
        // stop before one and take the missing argument's values from there on.
        if (f.kind == K::action) {
            break;
        }
        // The comma goes in front of each argument but the first. As the stop at an action formal
        // comes earlier, no comma is left dangling there.
        if (!first) {
            p.out.add(",");
        }
        first = false;
        // A prototype may take more values of a kind than the line's fields
        // hold (four strings where the style joins no scope to a name). The
        // compiler gave every formal past them the value it gives a missing
        // argument, so that value is printed, and the text compiles back to
        // the same line.
        arg_value v = Bafparser::get_next_of_type(cell, f.kind);
        if (const auto* n = std::get_if<std::int32_t>(&v)) {
            // An IDS file on the formal wins over the string reference printer. Without either, or
            // when no printer was given, the integer is printed in decimal.
            if (!f.ids_file.empty()) {
                p.out.add(sym_of(p, f.ids_file, *n));
            } else if (p.strref && formal_arg_is_strref(f)) {
                p.out.add(p.strref(*n));
            } else {
                p.out.printf("%ld", long(*n));
            }
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            // The text goes out as it is, without escapes.
            p.out.add("\"");
            p.out.add(*s);
            p.out.add("\"");
        } else if (const auto* o = std::get_if<object_param>(&v)) {
            print_object(p, *o);
        } else {
            const point& pt = std::get<point>(v);
            p.out.printf("[%ld.%ld]", long(pt.first), long(pt.second));
        }
    }
}

void comment(printer_state& p, const std::string& text) {
    p.out.add("  // ");
    p.out.add(text);
}

// or_count is null for plain trigger lists, which are not indented. The lookup comes first, so an
// unknown number throws before any part of the trigger itself is written.
void trigger_line(printer_state& p, const trigger& t, int* or_count) {
    const Ids::ids_entry& entry = best(p.maps, "TRIGGER", "trigger", t.id, t.str1, t.str2);
    if (t.negated) {
        p.out.add("!");
    }
    p.out.add(entry.symbol);
    p.out.add("(");
    arg_list cell = trigger_to_arg_list(p.game.script_style, t, entry);
    print_args(p, entry, cell);
    p.out.add(")");
    if (p.comments) {
        // The symbols are compared with exact case here, unlike the OR test below. An object's
        // name gets a comment only when none of the earlier names matched.
        if (entry.symbol == "Dead") {
            comment(p, name_of_res(p.game, t.str1, "CRE", 12));
        } else if (entry.symbol == "HasItem" || entry.symbol == "PartyHasItem") {
            comment(p, name_of_res(p.game, t.str1, "ITM", 12));
        } else if (!t.object.name.empty()) {
            comment(p, name_of_res(p.game, t.object.name, "CRE", 12));
        }
    }
    p.out.add("\n");
    // The first integer of OR is the number of triggers it covers. It is added after the OR line
    // itself is out, so the deeper indent starts with the next trigger.
    if (or_count != nullptr && Util::uppercase(entry.symbol) == "OR") {
        *or_count += t.int1;
    }
}

bool among(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

void action_comments(printer_state& p, const action& a, const Ids::ids_entry& entry) {
    const std::string& name = entry.symbol;
    // This comment does not exclude the ones below, so one action may get both. The text is looked
    // up by int1, the first integer that action_to_arg_list hands out.
    if (std::any_of(entry.args.begin(), entry.args.end(), formal_arg_is_strref)) {
        comment(p, Tlk::one_line_pretty_print(p.game.dialog, a.int1));
    }
    // The last argument is the byte offset of the string reference in the resource: 8 for SPL, 12
    // for CRE and ITM.
    if (among(name, {"AddSpecialAbility", "ApplySpellRES", "ForceSpellRES", "ReallyForceSpellRES",
                     "SpellRES"})) {
        comment(p, name_of_res(p.game, a.str1, "SPL", 8));
    } else if (among(name,
                     {"CreateCreature", "CreateCreatureObject", "CreateCreatureObjectDoor",
                      "CreateCreatureObjectOffScreen", "CreateCreatureOffScreen", "CutSceneId"})) {
        comment(p, name_of_res(p.game, a.str1, "CRE", 12));
    } else if (among(name,
                     {"CreateItem", "DestroyItem", "GiveItem", "GiveItemCreate", "UseItem"})) {
        comment(p, name_of_res(p.game, a.str1, "ITM", 12));
    } else if (name == "MarkSpellAndObject") {
        // str1 is read as a row of four-character numbers, and a shorter tail is ignored. With ten
        // characters the steps at 0 and 4 run, and the one at 8 stops because 12 is more than 10.
        for (std::size_t i = 0; i + 4 <= a.str1.size(); i += 4) {
            std::string symbol = "???";
            std::int32_t n = 0;
            if (Util::int32_of_string_opt(a.str1.substr(i, 4), n)) {
                try {
                    if (const Ids::ids_entry* e = p.maps.get("SPELL").of_int(n)) {
                        symbol = e->symbol;
                    }
                } catch (const Util::Error&) {
                }
            }
            // Each symbol starts a comment line of its own, so the newline comes first;
            // action_line adds the one that ends the last.
            p.out.add("\n      // ");
            p.out.add(symbol);
        }
    }
}

// An action with an actor is wrapped as ActionOverride(actor,action(...)), which takes a second
// closing parenthesis. The actor is written before the prototype lookup, so an unknown action
// number leaves that opening part in the target.
void action_line(printer_state& p, const action& a) {
    const bool actor = non_empty_object(a.actor);
    if (actor) {
        p.out.add("ActionOverride(");
        print_object(p, a.actor);
        p.out.add(",");
    }
    const Ids::ids_entry& entry = best(p.maps, "ACTION", "action", a.id, a.str1, a.str2);
    p.out.add(entry.symbol);
    p.out.add("(");
    arg_list cell = action_to_arg_list(p.game.script_style, a, entry);
    print_args(p, entry, cell);
    p.out.add(")");
    if (actor) {
        p.out.add(")");
    }
    if (p.comments) {
        action_comments(p, a, entry);
    }
    p.out.add("\n");
}

}  // namespace

void print_script_text(Load::game& game, ids_cache& ids, out_target& out, const script_text& what,
                       bool comments, const strref_printer& printer) {
    // One memo serves the whole text, so the lines share its maps.
    ids_memo maps(ids, game);
    print_script_text(maps, out, what, comments, printer);
}

// The pointer held in what is dereferenced without a test, so it must not be null, whichever
// alternative is set.
void print_script_text(ids_memo& maps, out_target& out, const script_text& what, bool comments,
                       const strref_printer& printer) {
    printer_state p{maps, maps.game(), out, comments, printer};
    if (const auto* triggers = std::get_if<const std::vector<trigger>*>(&what)) {
        for (const trigger& t : **triggers) {
            trigger_line(p, t, nullptr);
        }
        return;
    }
    if (const auto* actions = std::get_if<const std::vector<action>*>(&what)) {
        for (const action& a : **actions) {
            action_line(p, a);
        }
        return;
    }
    // The other two alternatives have returned by now, so this get cannot fail on the type.
    for (const condition_response& cr : *std::get<const script*>(what)) {
        out.add("IF\n");
        // Starts again for each block, so an OR that claims more triggers than follow it does not
        // indent the next block.
        int or_count = 0;
        for (const trigger& t : cr.triggers) {
            // The count is lowered before trigger_line can raise it. For OR(2), A, B, C the
            // indents are 2, 4, 4 and 2 blanks.
            if (or_count > 0) {
                out.add("    ");
                --or_count;
            } else {
                out.add("  ");
            }
            trigger_line(p, t, &or_count);
        }
        out.add("THEN\n");
        for (const response& r : cr.responses) {
            out.printf("  RESPONSE #%d\n", r.weight);
            for (const action& a : r.actions) {
                out.add("    ");
                action_line(p, a);
            }
        }
        out.add("END\n\n");
    }
}

// Returns a copy, because the memo that best looks in is local and ends with this call.
Ids::ids_entry best_ids_of_trigger(Load::game& game, ids_cache& ids, const trigger& t) {
    ids_memo maps(ids, game);
    return best(maps, "TRIGGER", "trigger", t.id, t.str1, t.str2);
}

Ids::ids_entry best_ids_of_action(Load::game& game, ids_cache& ids, const action& a) {
    ids_memo maps(ids, game);
    return best(maps, "ACTION", "action", a.id, a.str1, a.str2);
}

// Among the strings, the name comes before its scope, the order in which print_args hands them to
// the formals. In cases 1 and 3 just str1 is split and str2 takes no part; in case 2 each string
// yields a pair.
arg_list trigger_to_arg_list(Load::script_style style, const trigger& t,
                             const Ids::ids_entry& entry) {
    arg_list l{{K::integer, t.int1}, {K::integer, t.int2}, {K::integer, t.int3}, {K::point, t.pt}};
    switch (is_concat_string(style, entry)) {
        case 1:
        case 3: {
            auto [name, scope] = split6(t.str1);
            l.emplace_back(K::string, std::move(name));
            l.emplace_back(K::string, std::move(scope));
            break;
        }
        case 2: {
            auto [name1, scope1] = split6(t.str1);
            auto [name2, scope2] = split6(t.str2);
            l.emplace_back(K::string, std::move(name1));
            l.emplace_back(K::string, std::move(scope1));
            l.emplace_back(K::string, std::move(name2));
            l.emplace_back(K::string, std::move(scope2));
            break;
        }
        default:
            l.emplace_back(K::string, t.str1);
            l.emplace_back(K::string, t.str2);
            break;
    }
    l.emplace_back(K::object, t.object);
    return l;
}

// The actor is not in the list, as action_line prints it in ActionOverride. Objects run obj2, obj3
// and integers int1, int2, int3; this order decides which formal gets which.
arg_list action_to_arg_list(Load::script_style style, const action& a,
                            const Ids::ids_entry& entry) {
    arg_list l{{K::object, a.obj2}, {K::object, a.obj3},  {K::integer, a.int1},
               {K::point, a.pt},    {K::integer, a.int2}, {K::integer, a.int3}};
    switch (is_concat_string(style, entry)) {
        // str2 follows the split pair as a third string, so a prototype with three string formals
        // still receives it.
        case 1: {
            auto [name, scope] = split6(a.str1);
            l.emplace_back(K::string, std::move(name));
            l.emplace_back(K::string, std::move(scope));
            l.emplace_back(K::string, a.str2);
            break;
        }
        case 2: {
            auto [name1, scope1] = split6(a.str1);
            auto [name2, scope2] = split6(a.str2);
            l.emplace_back(K::string, std::move(name1));
            l.emplace_back(K::string, std::move(scope1));
            l.emplace_back(K::string, std::move(name2));
            l.emplace_back(K::string, std::move(scope2));
            break;
        }
        case 3: {
            // The second string is "scope:name" only for a prototype that
            // takes the two apart (a third string formal), as the compiler
            // joins them; one with nothing before a colon is all name.
            l.emplace_back(K::string, a.str1);
            const std::size_t colon = a.str2.find(':');
            // With three string formals, "AREA:door" becomes "door" and then "AREA". With two, the
            // same text stays whole.
            if (string_formals(entry) < 3 || colon == std::string::npos || colon == 0) {
                l.emplace_back(K::string, a.str2);
                break;
            }
            auto [name, scope] = splitc(a.str2);
            l.emplace_back(K::string, std::move(name));
            l.emplace_back(K::string, std::move(scope));
            break;
        }
        default:
            l.emplace_back(K::string, a.str1);
            l.emplace_back(K::string, a.str2);
            break;
    }
    return l;
}

bool formal_arg_is_strref(const Ids::formal_arg& formal) {
    const std::string up = Util::uppercase(formal.name);
    return up == "STRREF" || up == "STRINGREF";
}

std::pair<std::string, std::string> split6(const std::string& s) {
    // Six characters or fewer are all scope and leave the name empty.
    if (s.size() <= 6) {
        return {std::string(), s};
    }
    std::size_t from = 6;
    // A colon right after the scope is a separator, not part of the name: "GLOBAL:foo" and
    // "GLOBALfoo" both give "foo" and "GLOBAL". For "GLOBAL:" from equals the size, which substr
    // accepts and answers with an empty name.
    if (s[6] == ':') {
        ++from;
    }
    return {s.substr(from), s.substr(0, 6)};
}

// Splits at the first colon, so later ones stay in the name: "a:b:c" gives "b:c" and "a".
// action_to_arg_list looks for the colon beforehand and does not reach the throw.
std::pair<std::string, std::string> splitc(const std::string& s) {
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) {
        throw Util::Not_found();
    }
    return {s.substr(colon + 1), s.substr(0, colon)};
}

// action_line relies on this to decide whether an action has an actor to print.
bool non_empty_object(const object_param& o) {
    if (o.ea != 0 || o.faction != 0 || o.team != 0 || o.general != 0 || o.race != 0 ||
        o.klass != 0 || o.specific != 0 || o.gender != 0 || o.align != 0 || !o.name.empty()) {
        return true;
    }
    return std::any_of(o.identifiers.begin(), o.identifiers.end(),
                       [](std::int32_t id) { return id != 0; });
}

std::string name_of_res(Load::game& game, const std::string& name, const std::string& ext,
                        long long offset) {
    // Names come from the script's bytes: one that is no resource name is
    // never made into a path.
    if (!Resref::is_resource_name(name)) {
        return name;
    }
    std::string contents;
    try {
        contents =
            Load::load_resource("printing BAF", game, true, name, ext, Load::if_absent::quiet)
                .contents;
    } catch (const Util::Error&) {
        return name;
    }
    // The reference takes four bytes, so an offset of 12 needs contents of at least 16.
    if (!Util::in_range(contents.size(), offset, 4)) {
        return name;
    }
    return Tlk::one_line_pretty_print(game.dialog, Util::int_of_str_off(contents, offset));
}

}  // namespace Bcs
