// The semantic half of the BAF compiler: a trigger or action name and its
// arguments as written into the fixed fields of the script model.

#include <algorithm>
#include <cctype>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs_ids.h"
#include "scripts/bcsparser.h"
#include "strings/dc.h"

namespace Bafparser {

namespace {

using Util::int32_of_string_opt;

// The string reference a resolved text stands for; none while it is still a
// text or a translation number (the parse has no text target).
std::optional<std::int32_t> index_of(const Dlg::tlk_string& t) {
    if (const auto* i = std::get_if<Dlg::Tlk_index>(&t)) {
        return static_cast<std::int32_t>(i->index);
    }
    return std::nullopt;
}

// Ends the parse of the argument: resolve comes here when no pairing of written form and expected
// kind applies.
[[noreturn]] void type_mismatch(const Ids::formal_arg& formal, std::string_view name) {
    Util::parse_error(Util::sprintf(
        "Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".", formal.name.c_str(),
        std::string(name).c_str(), Ids::print_arg_kind(formal.kind)));
}

// The milder form, for a mismatch that still gives a usable value: where report returns, resolve
// goes on and stores it.
void type_mismatch_recovering(const Ids::formal_arg& formal, std::string_view name) {
    Bcsparser::report(Util::sprintf(
        "Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\". Recovering.",
        formal.name.c_str(), std::string(name).c_str(), Ids::print_arg_kind(formal.kind)));
}

// The number of a symbol in the formal's IDS file; else the symbol read as a
// number; else, reported, 0.
std::int32_t ids_lookup(Bcs::ids_memo& maps, std::string_view name, std::string_view text,
                        const Ids::formal_arg& formal) {
    // Stays null both when the IDS file is not found and when it lacks the symbol, so either case
    // goes on to the reading as a number.
    const Ids::ids_entry* e = nullptr;
    try {
        e = maps.get(formal.ids_file).of_sym(text);
    } catch (const Util::Not_found&) {
    }
    if (e != nullptr) {
        return e->number;
    }
    // Tried only after the symbol lookup, so a symbol spelled like a number keeps its IDS value. A
    // text 12 that is no symbol gives 12.
    const std::string t(text);
    std::int32_t v = 0;
    if (int32_of_string_opt(t, v)) {
        return v;
    }
    Bcsparser::report(Util::sprintf("[%s] argument [%s] not found in [%s.IDS]",
                                    std::string(name).c_str(), t.c_str(), formal.ids_file.c_str()));
    return 0;
}

void add_object(Bcs::ids_memo& maps, const arg_store& store, const baf_arg& arg, arg_cells& cells) {
    // The reference stays valid through the call below, which fills this object but adds none to
    // cells.objects.
    Bcs::object_param& o = cells.objects.emplace_back();
    // Counts down as nested specifiers are placed, and 4 stands for identifier slot 0. Each object
    // argument starts its own count.
    int depth = 4;
    handle_compound_or_bracket(maps, store, o, depth, arg);
}

// The kind is decided by what the argument is, whether a rectangle follows it
// or not; objects are resolved from the whole argument, so that the rectangle
// takes effect.
void resolve(Bcs::ids_memo& maps, const arg_store& store, std::string_view name,
             const baf_arg& actual, const Ids::formal_arg& formal, arg_cells& cells) {
    const Ids::arg_kind kind = formal.kind;
    using K = Ids::arg_kind;
    switch (actual.form) {
        case arg_form::symbol:
            if (kind == K::object) {
                return add_object(maps, store, actual, cells);
            }
            // A bare word where a string is expected is reported, then used as if it had been
            // quoted.
            if (kind == K::string) {
                type_mismatch_recovering(formal, name);
                cells.strings.emplace_back(actual.text);
                return;
            }
            // Without an IDS file there is nothing to look the symbol up in, so an integer formal
            // of that sort ends in the type mismatch below.
            if (kind == K::integer && !formal.ids_file.empty()) {
                cells.ints.push_back(ids_lookup(maps, name, actual.text, formal));
                return;
            }
            break;
        case arg_form::integer:
            if (kind == K::integer) {
                cells.ints.push_back(actual.number);
                return;
            }
            break;
        case arg_form::string:
            if (kind == K::object) {
                // A string given for an object becomes its name; the other object forms go through
                // add_object, which also applies a rectangle.
                cells.objects.emplace_back().name = actual.text;
                return;
            }
            if (kind == K::string) {
                cells.strings.emplace_back(actual.text);
                return;
            }
            if (kind == K::integer) {
                // A quoted text is accepted for an integer: as a symbol where the formal names an
                // IDS file, else as a number.
                if (!formal.ids_file.empty()) {
                    cells.ints.push_back(ids_lookup(maps, name, actual.text, formal));
                    return;
                }
                std::int32_t v = 0;
                // A text that is no number becomes 0 here without a report, unlike in ids_lookup.
                cells.ints.push_back(int32_of_string_opt(std::string(actual.text), v) ? v : 0);
                return;
            }
            break;
        case arg_form::bracket: {
            if (kind == K::object) {
                return add_object(maps, store, actual, cells);
            }
            // Bracket items of all arguments lie in one list; this argument owns the count items
            // starting at first.
            const bracket_item* items = store.items.data() + actual.first;
            // A single name in brackets is read as an IDS symbol for an integer formal. A single
            // number in brackets is not accepted and ends as a mismatch.
            if (kind == K::integer && actual.count == 1 && !formal.ids_file.empty() &&
                items[0].is_name) {
                cells.ints.push_back(ids_lookup(maps, name, items[0].name, formal));
                return;
            }
            // A point needs exactly two items, both numbers: 100 and 200 give the point (100,
            // 200).
            if (kind == K::point && actual.count == 2 && !items[0].is_name && !items[1].is_name) {
                cells.points.emplace_back(items[0].number, items[1].number);
                return;
            }
            break;
        }
        case arg_form::compound:
            if (kind == K::object) {
                return add_object(maps, store, actual, cells);
            }
            break;
    }
    type_mismatch(formal, name);
}

}  // namespace

// The cursors must go back with the lists; a cursor left at 2 would make the next call's first two
// values of that kind unreachable.
void arg_cells::clear() {
    ints.clear();
    strings.clear();
    objects.clear();
    points.clear();
    next_int = next_string = next_object = next_point = 0;
}

// Values of each kind are handed out in written order by a cursor of their own. Past the end the
// result is 0 and the cursor stays, which is how missing arguments get their default.
std::int32_t arg_cells::take_int() {
    return next_int < ints.size() ? ints[next_int++] : 0;
}

std::string arg_cells::take_string() {
    // The string is moved out, so its slot is free for push_front_string to fill again.
    return next_string < strings.size() ? std::move(strings[next_string++]) : std::string();
}

Bcs::object_param arg_cells::take_object() {
    return next_object < objects.size() ? std::move(objects[next_object++])
                                        : Bcs::empty_object_param();
}

Bcs::point arg_cells::take_point() {
    return next_point < points.size() ? points[next_point++] : Bcs::point(0, 0);
}

// Makes s the next string that take_string returns. With three strings and two taken, s goes into
// slot 1 and the third still follows it. With none taken, or none there to take, it is inserted at
// the front. Of several strings pushed, the last comes out first.
void arg_cells::push_front_string(std::string s) {
    if (next_string > 0) {
        strings[--next_string] = std::move(s);
    } else {
        strings.insert(strings.begin(), std::move(s));
    }
}

// Pairs the written arguments with the prototype's by position and sorts the values into cells by
// kind. Each actual is an index into store, not a value. What an earlier call left in cells is
// dropped first.
void verify_arg_list(Bcs::ids_memo& maps, const arg_store& store, std::string_view name,
                     const std::vector<std::int32_t>& actuals,
                     const std::vector<Ids::formal_arg>& formals, arg_cells& cells) {
    cells.clear();
    for (std::size_t i = 0;; ++i) {
        const bool more_actuals = i < actuals.size();
        const bool more_formals = i < formals.size();
        if (!more_actuals && !more_formals) {
            break;
        }
        if (!more_formals) {
            // The surplus arguments are ignored; those already resolved stay in cells.
            Bcsparser::report(Util::sprintf("Too many arguments to [%s]. Recovering.",
                                            std::string(name).c_str()));
            break;
        }
        if (!more_actuals) {
            // Nothing is filled in for the missing ones: the take methods return 0, an empty
            // string, an empty object or the point (0, 0) once their list runs out.
            Bcsparser::report(Util::sprintf("Not enough arguments to [%s]. Recovering.",
                                            std::string(name).c_str()));
            break;
        }
        resolve(maps, store, name, store[actuals[i]], formals[i], cells);
    }
}

// Removes the first value of this kind from the list, so repeated calls walk through the values of
// one kind in order whatever lies between them. When none is left it returns the kind's empty
// value; the action kind has none and throws.
Bcs::arg_value get_next_of_type(Bcs::arg_list& cell, Ids::arg_kind kind) {
    for (auto it = cell.begin(); it != cell.end(); ++it) {
        if (it->first == kind) {
            // Moved out before the erase, which destroys the element and invalidates it.
            Bcs::arg_value v = std::move(it->second);
            cell.erase(it);
            return v;
        }
    }
    switch (kind) {
        case Ids::arg_kind::object:
            return Bcs::empty_object_param();
        case Ids::arg_kind::point:
            return Bcs::point(0, 0);
        case Ids::arg_kind::string:
            return std::string();
        case Ids::arg_kind::integer:
            return std::int32_t(0);
        case Ids::arg_kind::action:
            break;
    }
    throw Util::Failure("arg_action");
}

// Fills object from the inside out: a compound first handles its inner argument, then places its
// own number in the next identifier slot. For F(G(S)) with depth 4, S goes to slot 0 and leaves
// depth 3, G goes to slot 1 and leaves 2, F goes to slot 2 and leaves 1.
void handle_compound_or_bracket(Bcs::ids_memo& maps, const arg_store& store,
                                Bcs::object_param& object, int& depth, const baf_arg& arg) {
    switch (arg.form) {
        case arg_form::symbol:
            object.identifiers[0] = maps.int_of_sym("OBJECT", arg.text);
            --depth;
            break;
        case arg_form::string:
            // A name takes no identifier slot, so depth stays and the compound around it starts at
            // slot 0; the bracket below acts the same way.
            object.name = arg.text;
            break;
        case arg_form::bracket:
            handle_bracket_list(maps, store.items.data() + arg.first, arg.count, 0, object);
            break;
        case arg_form::compound: {
            const std::int32_t f = maps.int_of_sym("OBJECT", arg.text);
            // Must run before assign_compound, since it lowers depth past the slots the inner
            // specifiers used.
            handle_compound_or_bracket(maps, store, object, depth, store[arg.inner]);
            assign_compound(f, depth, object);
            --depth;
            break;
        }
        case arg_form::integer:
            Util::parse_error(
                Util::sprintf("expecting compound object specifier or [bracket.object.specifier], "
                              "got integer %ld",
                              long(arg.number)));
    }
    // Tested after the inner argument is done, so where both have a rectangle the outer one
    // replaces the inner.
    if (arg.has_rect) {
        object.rectangle = arg.rectangle;
    }
}

// Each item fills the field for its position. A number is stored as it stands; a name is first
// looked up in the IDS file that belongs to that position under the game's script style.
void handle_bracket_list(Bcs::ids_memo& maps, const bracket_item* items, std::size_t count,
                         int position, Bcs::object_param& object) {
    const Load::script_style style = maps.game().script_style;
    for (std::size_t i = 0; i < count; ++i) {
        const bracket_item& item = items[i];
        if (!item.is_name) {
            assign_bracket(item.number, position, object, style);
        } else {
            const std::string file = Bcs::ids_file_of_object_position(style, position);
            const Ids::ids_entry* e = nullptr;
            try {
                e = maps.get(file).of_sym(item.name);
            } catch (const Util::Not_found&) {
            }
            // An unknown name stops the parse here, whether the file or the symbol is lacking;
            // ids_lookup would report it and use 0.
            if (e == nullptr) {
                Util::parse_error(Util::sprintf("unknown object %s specifier [%s]", file.c_str(),
                                                std::string(item.name).c_str()));
            }
            assign_bracket(e->number, position, object, style);
        }
        // Counts names and numbers alike, so an item's place in the bracket alone decides its
        // field.
        ++position;
    }
}

// Stores one bracket item in the object field that its position means for the script style. The
// orders differ: position 3 is klass for BG and IWD1, subrace for IWD2 and general for PST.
void assign_bracket(std::int32_t value, int position, Bcs::object_param& o,
                    Load::script_style style) {
    // Each list holds the fields in bracket order, and the count set in the switch below must
    // equal its length, since it is the only bound on the index.
    std::int32_t* const bg[] = {&o.ea,       &o.general, &o.race, &o.klass,
                                &o.specific, &o.gender,  &o.align};
    std::int32_t* const iwd2[] = {&o.ea,     &o.general, &o.race,  &o.subrace, &o.specific,
                                  &o.gender, &o.align,   &o.klass, &o.avclass, &o.classmsk};
    std::int32_t* const pst[] = {&o.ea,    &o.faction,  &o.team,   &o.general, &o.race,
                                 &o.klass, &o.specific, &o.gender, &o.align};
    std::int32_t* const* fields = nullptr;
    int count = 0;
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            fields = bg;
            count = 7;
            break;
        case Load::script_style::IWD2:
            fields = iwd2;
            count = 10;
            break;
        case Load::script_style::PST:
            fields = pst;
            count = 9;
            break;
        // Leaves fields null and count 0, so the range test below rejects any position before the
        // null list is read.
        case Load::script_style::NONE:
            break;
    }
    // In BG style positions 0 to 6 pass, so an eighth item in a bracket fails here.
    if (position < 0 || position >= count) {
        Util::failwith("assign %d to unknown bracket position %d", int(value), position);
    }
    *fields[position] = value;
}

// Depth 4 maps to slot 0 and depth 0 to slot 4. A symbol inside four compounds fills all five
// slots; a fifth compound arrives with depth -1 and throws. Around a bracket or a name, five
// compounds fit.
void assign_compound(std::int32_t value, int depth, Bcs::object_param& object) {
    if (depth < 0 || depth > 4) {
        throw Util::Failure("assign to unknown compound position");
    }
    object.identifiers[4 - depth] = value;
}

// Only a scope that starts with AR and four digits, in either case, is checked against the game's
// files: ar0602 needs AR0602.ARE. Any other scope, such as GLOBAL, counts as valid.
bool valid_var_area(Load::game& game, const std::string& area) {
    const std::string up = Util::uppercase(area);
    if (game.flags->debug_vexil) {
        Util::log_and_print("valid_var_area %s\n", up.c_str());
    }
    bool valid = true;
    // The length test comes first because the tests after it read up to index 5. The casts keep
    // isdigit defined for characters with a negative value.
    if (up.size() >= 6 && up.compare(0, 2, "AR") == 0 && std::isdigit((unsigned char)up[2]) &&
        std::isdigit((unsigned char)up[3]) && std::isdigit((unsigned char)up[4]) &&
        std::isdigit((unsigned char)up[5])) {
        // The whole scope is looked up, not just its first six characters, so AR0602X needs
        // AR0602X.ARE.
        valid = Load::file_exists_in_game(game, up + ".ARE");
    }
    // Only modder mode warns of a scope that names a missing area.
    return valid || !Util::modder_mode();
}

// Replaces the next two strings, name then scope, by one with the scope in front: X and GLOBAL
// become GLOBALX. A third string then follows directly as the second. A scope found invalid is
// only printed; the strings are joined all the same.
void fixup_concat(Load::game& game, arg_cells& cells) {
    std::string name = cells.take_string();
    std::string scope = cells.take_string();
    if (!valid_var_area(game, scope)) {
        Util::log_and_print(
            "This expression has a typo in the second part: Global(\"%s\",\"%s\")\n", name.c_str(),
            scope.c_str());
    }
    cells.push_front_string(scope + name);
}

// Does the same for two pairs, so N1, S1, N2, S2 become S1N1 and S2N2. Both pairs are taken before
// either result goes back, because a pushed string would be the next one taken.
void fixup_concat2(Load::game& game, arg_cells& cells) {
    std::string joined[2];
    for (std::string& j : joined) {
        std::string name = cells.take_string();
        std::string scope = cells.take_string();
        if (!valid_var_area(game, scope)) {
            Util::log_and_print(
                "This expression has a typo in the second part: *Global*(\"%s\",\"%s\")\n",
                name.c_str(), scope.c_str());
        }
        j = scope + name;
    }
    // Pushed in reverse, so the first pair's string comes out first and lands in str1.
    cells.push_front_string(std::move(joined[1]));
    cells.push_front_string(std::move(joined[0]));
}

namespace {

// The entry of a trigger or action name; any failure of the lookup is the
// located error "[%s] not found in %s".
const Ids::ids_entry& prototype(Bcs::ids_memo& maps, const char* file, std::string_view name) {
    const Ids::ids_entry* e = nullptr;
    // Catches every Util::Error, not just Not_found, so that a failure to get the IDS file ends in
    // the same message as an unknown name.
    try {
        e = maps.get(file).of_sym(name);
    } catch (const Util::Error&) {
    }
    if (e == nullptr) {
        Util::parse_error(
            Util::sprintf("[%s] not found in %s.IDS", std::string(name).c_str(), file));
    }
    return *e;
}

// An action of the third kind keeps its first string and stores the next two,
// name and scope, as "scope:name" (the name alone for an empty scope), when its
// prototype has them; the printer splits them so again.
void join_with_colon(const Ids::ids_entry& entry, arg_cells& cells) {
    // Counts the strings of the prototype, not those written. If only the first was given, name
    // and scope are taken as empty, and the result is that first string followed by an empty one.
    const auto strings = std::count_if(entry.args.begin(), entry.args.end(), [](const auto& f) {
        return f.kind == Ids::arg_kind::string;
    });
    if (strings < 3) {
        return;
    }
    std::string first = cells.take_string();
    std::string name = cells.take_string();
    std::string scope = cells.take_string();
    // Goes back before the first string, which must again be the next one taken.
    cells.push_front_string(scope.empty() ? name : scope + ":" + name);
    cells.push_front_string(std::move(first));
}

// Triggers of the third kind are printed as one pair, like the first kind.
void join_scopes(Load::game& game, const Ids::ids_entry& entry, arg_cells& cells, bool is_action) {
    // The result selects how many pairs to join; only kind 3 treats actions and triggers
    // differently. Other results leave the strings as written.
    switch (Bcs::is_concat_string(game.script_style, entry)) {
        case 1:
            fixup_concat(game, cells);
            break;
        case 2:
            fixup_concat2(game, cells);
            break;
        case 3:
            if (is_action) {
                join_with_colon(entry, cells);
            } else {
                fixup_concat(game, cells);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Works in three steps whose order matters: the arguments are sorted into cells, scopes are joined
// there, and only then are the fields taken. Taking the strings earlier would store name and scope
// unjoined.
void driver::trigger(Bcs::trigger& t, bool negated, std::string_view name,
                     const std::vector<std::int32_t>& args) {
    const Ids::ids_entry& entry = prototype(maps, "TRIGGER", name);
    verify_arg_list(maps, store, name, args, entry.args, cells);
    join_scopes(game, entry, cells, false);
    t.id = entry.number;
    t.negated = negated;
    // The take order sets which written argument fills which field: the third integer goes to
    // int3, although it is taken last. Kinds have separate cursors, so only the order within one
    // kind counts.
    t.int1 = cells.take_int();
    t.int2 = cells.take_int();
    t.str1 = cells.take_string();
    t.str2 = cells.take_string();
    t.object = cells.take_object();
    t.pt = cells.take_point();
    t.int3 = cells.take_int();
}

// Follows the same three steps as trigger, with the action rules for scopes. Values beyond those
// taken below stay in cells and are dropped by the next verify_arg_list.
void driver::action(Bcs::action& a, std::string_view name, const std::vector<std::int32_t>& args) {
    const Ids::ids_entry& entry = prototype(maps, "ACTION", name);
    verify_arg_list(maps, store, name, args, entry.args, cells);
    join_scopes(game, entry, cells, true);
    a.id = entry.number;
    // An action starts without an actor, and its own objects begin at obj2. action_override fills
    // the actor later and so must be called after this.
    a.actor = Bcs::empty_object_param();
    a.obj2 = cells.take_object();
    a.obj3 = cells.take_object();
    a.int1 = cells.take_int();
    a.pt = cells.take_point();
    a.int2 = cells.take_int();
    a.int3 = cells.take_int();
    a.str1 = cells.take_string();
    a.str2 = cells.take_string();
}

void driver::action_override(std::int32_t actor, Bcs::action& a) {
    static const std::vector<Ids::formal_arg> formals{{Ids::arg_kind::object, "Actor", ""}};
    verify_arg_list(maps, store, "ActionOverride", {actor}, formals, cells);
    a.actor = cells.take_object();
}

// Returns the string reference for a text written in the script. The text is recorded before it is
// resolved, so even one that fails to resolve is recorded and counted.
std::int32_t driver::text(std::string_view male, std::string_view male_sound,
                          std::string_view female, std::string_view female_sound) {
    ++texts;
    const Tlk::lse entry{std::string(male), std::string(male_sound), std::string(female),
                         std::string(female_sound)};
    texts_to.record(entry);
    if (std::optional<std::int32_t> r = index_of(texts_to.resolve(Dlg::Local_string{entry}))) {
        return *r;
    }
    // Without a reference, the driver's setting decides between storing 0 and ending with an
    // error.
    if (unresolved == unresolved_text::zero) {
        return 0;
    }
    Util::parse_error("unable to resolve TLK string ~" + entry.lse_male + "~");
}

// Returns the string reference for a translation number. Unlike text, it ignores the unresolved
// setting: a number that gives no reference is an error in either case.
std::int32_t driver::trans_ref(std::int32_t number) {
    ++texts;
    std::optional<std::int32_t> r;
    // A number without a translation is reported where it stands.
    try {
        // A thrown Not_found leaves r empty, so it meets the same error below as a result that is
        // not yet a reference.
        r = index_of(texts_to.resolve(Dlg::Trans_string{number}));
    } catch (const Util::Not_found&) {
    }
    if (r) {
        return *r;
    }
    Util::parse_error(Util::sprintf("unable to resolve translation string @%ld", long(number)));
}

}  // namespace Bafparser
