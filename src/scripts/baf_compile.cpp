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
#include "strings/local_strings.h"

namespace Bafparser {

namespace {

using Util::int32_of_string_opt;

// The string reference a resolved text stands for; none while it is still a
// text or a translation number (no game is loading).
std::optional<std::int32_t> index_of(const Dlg::tlk_string& t) {
    if (const auto* i = std::get_if<Dlg::Tlk_index>(&t)) {
        return static_cast<std::int32_t>(i->index);
    }
    return std::nullopt;
}

[[noreturn]] void type_mismatch(const Ids::formal_arg& formal, const std::string& name) {
    Util::parse_error(
        Util::sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".",
                      formal.name.c_str(), name.c_str(), Ids::print_arg_kind(formal.kind)));
}

void type_mismatch_recovering(const Ids::formal_arg& formal, const std::string& name) {
    Bcsparser::report(Util::sprintf(
        "Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\". Recovering.",
        formal.name.c_str(), name.c_str(), Ids::print_arg_kind(formal.kind)));
}

// The number of a symbol in the formal's IDS file; else the symbol read as a
// number; else, reported, 0.
std::int32_t ids_lookup(Bcs::ids_memo& maps, const std::string& name, const std::string& text,
                        const Ids::formal_arg& formal) {
    const Ids::ids_entry* e = nullptr;
    try {
        e = maps.get(formal.ids_file).of_sym(text);
    } catch (const Util::Not_found&) {
    }
    if (e != nullptr) {
        return e->number;
    }
    std::int32_t v = 0;
    if (int32_of_string_opt(text, v)) {
        return v;
    }
    Bcsparser::report(Util::sprintf("[%s] argument [%s] not found in [%s.IDS]", name.c_str(),
                                    text.c_str(), formal.ids_file.c_str()));
    return 0;
}

Bcs::object_param object_of(Bcs::ids_memo& maps, const baf_arg& arg) {
    Bcs::object_param o;
    int depth = 4;
    handle_compound_or_bracket(maps, o, depth, arg);
    return o;
}

Bcs::arg_value resolve(Bcs::ids_memo& maps, const std::string& name, const baf_arg& actual,
                       const Ids::formal_arg& formal) {
    // The kind is decided by what stands inside a rectangle; objects are
    // resolved from the whole argument, so that the rectangle takes effect.
    const baf_arg* look = &actual;
    if (const auto* w = std::get_if<With_rect>(&actual.v)) {
        look = w->inner.get();
    }
    const Ids::arg_kind kind = formal.kind;
    using K = Ids::arg_kind;
    if (const auto* s = std::get_if<Symbol>(&look->v)) {
        if (kind == K::object) {
            return object_of(maps, actual);
        }
        if (kind == K::string) {
            type_mismatch_recovering(formal, name);
            return s->text;
        }
        if (kind == K::integer && !formal.ids_file.empty()) {
            return ids_lookup(maps, name, s->text, formal);
        }
    } else if (const auto* n = std::get_if<Integer>(&look->v)) {
        if (kind == K::integer) {
            return n->value;
        }
    } else if (const auto* str = std::get_if<String>(&look->v)) {
        if (kind == K::object) {
            Bcs::object_param o;
            o.name = str->text;
            return o;
        }
        if (kind == K::string) {
            return str->text;
        }
        if (kind == K::integer) {
            if (!formal.ids_file.empty()) {
                return ids_lookup(maps, name, str->text, formal);
            }
            std::int32_t v = 0;
            return int32_of_string_opt(str->text, v) ? v : 0;
        }
    } else if (const auto* b = std::get_if<Bracket>(&look->v)) {
        if (kind == K::object) {
            return object_of(maps, actual);
        }
        if (kind == K::integer && b->items.size() == 1 && !formal.ids_file.empty()) {
            if (const auto* item = std::get_if<Name>(&b->items[0])) {
                return ids_lookup(maps, name, item->text, formal);
            }
        }
        if (kind == K::point && b->items.size() == 2) {
            const auto* x = std::get_if<Number>(&b->items[0]);
            const auto* y = std::get_if<Number>(&b->items[1]);
            if (x != nullptr && y != nullptr) {
                return Bcs::point(x->value, y->value);
            }
        }
    } else if (kind == K::object) {
        return object_of(maps, actual);
    }
    type_mismatch(formal, name);
}

}  // namespace

Bcs::arg_list verify_arg_list(Bcs::ids_memo& maps, const std::string& name,
                              const std::vector<arg_ptr>& actuals,
                              const std::vector<Ids::formal_arg>& formals) {
    Bcs::arg_list out;
    out.reserve(std::min(actuals.size(), formals.size()) + 2);
    for (std::size_t i = 0;; ++i) {
        const bool more_actuals = i < actuals.size();
        const bool more_formals = i < formals.size();
        if (!more_actuals && !more_formals) {
            break;
        }
        if (!more_formals) {
            Bcsparser::report(
                Util::sprintf("Too many arguments to [%s]. Recovering.", name.c_str()));
            break;
        }
        if (!more_actuals) {
            Bcsparser::report(
                Util::sprintf("Not enough arguments to [%s]. Recovering.", name.c_str()));
            break;
        }
        out.emplace_back(formals[i].kind, resolve(maps, name, *actuals[i], formals[i]));
    }
    return out;
}

Bcs::arg_value get_next_of_type(Bcs::arg_list& cell, Ids::arg_kind kind) {
    for (auto it = cell.begin(); it != cell.end(); ++it) {
        if (it->first == kind) {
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

std::int32_t get_next_int(Bcs::arg_list& cell) {
    Bcs::arg_value v = get_next_of_type(cell, Ids::arg_kind::integer);
    if (const auto* n = std::get_if<std::int32_t>(&v)) {
        return *n;
    }
    throw Util::Failure("get_next_int");
}

std::string get_next_string(Bcs::arg_list& cell) {
    Bcs::arg_value v = get_next_of_type(cell, Ids::arg_kind::string);
    if (auto* s = std::get_if<std::string>(&v)) {
        return std::move(*s);
    }
    throw Util::Failure("get_next_string");
}

Bcs::object_param get_next_object(Bcs::arg_list& cell) {
    Bcs::arg_value v = get_next_of_type(cell, Ids::arg_kind::object);
    if (auto* o = std::get_if<Bcs::object_param>(&v)) {
        return std::move(*o);
    }
    throw Util::Failure("get_next_object");
}

Bcs::point get_next_point(Bcs::arg_list& cell) {
    Bcs::arg_value v = get_next_of_type(cell, Ids::arg_kind::point);
    if (const auto* p = std::get_if<Bcs::point>(&v)) {
        return *p;
    }
    throw Util::Failure("get_next_point");
}

void handle_compound_or_bracket(Bcs::ids_memo& maps, Bcs::object_param& object, int& depth,
                                const baf_arg& arg) {
    if (const auto* s = std::get_if<Symbol>(&arg.v)) {
        object.identifiers[0] = maps.int_of_sym("OBJECT", s->text);
        --depth;
    } else if (const auto* str = std::get_if<String>(&arg.v)) {
        object.name = str->text;
    } else if (const auto* b = std::get_if<Bracket>(&arg.v)) {
        handle_bracket_list(maps, b->items, 0, object);
    } else if (const auto* c = std::get_if<Compound>(&arg.v)) {
        const std::int32_t f = maps.int_of_sym("OBJECT", c->function);
        handle_compound_or_bracket(maps, object, depth, *c->inner);
        assign_compound(f, depth, object);
        --depth;
    } else if (const auto* w = std::get_if<With_rect>(&arg.v)) {
        handle_compound_or_bracket(maps, object, depth, *w->inner);
        if (w->rectangle) {
            object.rectangle = *w->rectangle;
        }
    } else if (const auto* n = std::get_if<Integer>(&arg.v)) {
        Util::parse_error(Util::sprintf(
            "expecting compound object specifier or [bracket.object.specifier], got integer %ld",
            long(n->value)));
    }
}

void handle_bracket_list(Bcs::ids_memo& maps, const std::vector<bracket_item>& items, int position,
                         Bcs::object_param& object) {
    const Load::script_style style = maps.game().script_style;
    for (const bracket_item& item : items) {
        if (const auto* n = std::get_if<Number>(&item)) {
            assign_bracket(n->value, position, object, style);
        } else {
            const std::string& text = std::get<Name>(item).text;
            const std::string file = Bcs::ids_file_of_object_position(style, position);
            const Ids::ids_entry* e = nullptr;
            try {
                e = maps.get(file).of_sym(text);
            } catch (const Util::Not_found&) {
            }
            if (e == nullptr) {
                Util::parse_error(
                    Util::sprintf("unknown object %s specifier [%s]", file.c_str(), text.c_str()));
            }
            assign_bracket(e->number, position, object, style);
        }
        ++position;
    }
}

void assign_bracket(std::int32_t value, int position, Bcs::object_param& o,
                    Load::script_style style) {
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
        case Load::script_style::NONE:
            break;
    }
    if (position < 0 || position >= count) {
        Util::failwith("assign %d to unknown bracket position %d", int(value), position);
    }
    *fields[position] = value;
}

void assign_compound(std::int32_t value, int depth, Bcs::object_param& object) {
    if (depth < 0 || depth > 4) {
        throw Util::Failure("assign to unknown compound position");
    }
    object.identifiers[4 - depth] = value;
}

bool valid_var_area(Load::game& game, const std::string& area) {
    const std::string up = Util::uppercase(area);
    if (Util::st().debug_vexil) {
        Util::log_and_print("valid_var_area %s\n", up.c_str());
    }
    bool valid = true;
    if (up.size() >= 6 && up.compare(0, 2, "AR") == 0 && std::isdigit((unsigned char)up[2]) &&
        std::isdigit((unsigned char)up[3]) && std::isdigit((unsigned char)up[4]) &&
        std::isdigit((unsigned char)up[5])) {
        valid = Load::file_exists_in_game(game, up + ".ARE");
    }
    // Only modder mode warns of a scope that names a missing area.
    return valid || !Util::st().modder_mode;
}

void fixup_concat(Load::game& game, Bcs::arg_list& cell) {
    std::string name = get_next_string(cell);
    std::string scope = get_next_string(cell);
    if (!valid_var_area(game, scope)) {
        Util::log_and_print(
            "This expression has a typo in the second part: Global(\"%s\",\"%s\")\n", name.c_str(),
            scope.c_str());
    }
    cell.insert(cell.begin(), {Ids::arg_kind::string, scope + name});
}

void fixup_concat2(Load::game& game, Bcs::arg_list& cell) {
    std::string joined[2];
    for (std::string& j : joined) {
        std::string name = get_next_string(cell);
        std::string scope = get_next_string(cell);
        if (!valid_var_area(game, scope)) {
            Util::log_and_print(
                "This expression has a typo in the second part: *Global*(\"%s\",\"%s\")\n",
                name.c_str(), scope.c_str());
        }
        j = scope + name;
    }
    cell.insert(cell.begin(),
                {{Ids::arg_kind::string, joined[0]}, {Ids::arg_kind::string, joined[1]}});
}

namespace {

// The entry of a trigger or action name; any failure of the lookup is the
// located error "[%s] not found in %s".
const Ids::ids_entry& prototype(Bcs::ids_memo& maps, const char* file, const std::string& name) {
    const Ids::ids_entry* e = nullptr;
    try {
        e = maps.get(file).of_sym(name);
    } catch (const Util::Error&) {
    }
    if (e == nullptr) {
        Util::parse_error(Util::sprintf("[%s] not found in %s.IDS", name.c_str(), file));
    }
    return *e;
}

// An action of the third kind keeps its first string and stores the next two,
// name and scope, as "scope:name" (the name alone for an empty scope), when its
// prototype has them; the printer splits them so again.
void join_with_colon(const Ids::ids_entry& entry, Bcs::arg_list& cell) {
    const auto strings = std::count_if(entry.args.begin(), entry.args.end(), [](const auto& f) {
        return f.kind == Ids::arg_kind::string;
    });
    if (strings < 3) {
        return;
    }
    std::string first = get_next_string(cell);
    std::string name = get_next_string(cell);
    std::string scope = get_next_string(cell);
    cell.insert(cell.begin(), {{Ids::arg_kind::string, std::move(first)},
                               {Ids::arg_kind::string, scope.empty() ? name : scope + ":" + name}});
}

// Triggers of the third kind are printed as one pair, like the first kind.
void join_scopes(Load::game& game, const Ids::ids_entry& entry, Bcs::arg_list& cell,
                 bool is_action) {
    switch (Bcs::is_concat_string(game.script_style, entry)) {
        case 1:
            fixup_concat(game, cell);
            break;
        case 2:
            fixup_concat2(game, cell);
            break;
        case 3:
            if (is_action) {
                join_with_colon(entry, cell);
            } else {
                fixup_concat(game, cell);
            }
            break;
        default:
            break;
    }
}

}  // namespace

Bcs::trigger driver::trigger(bool negated, std::string_view name_text,
                             const std::vector<arg_ptr>& args) {
    const std::string name(name_text);
    const Ids::ids_entry& entry = prototype(maps, "TRIGGER", name);
    Bcs::arg_list cell = verify_arg_list(maps, name, args, entry.args);
    join_scopes(game, entry, cell, false);
    Bcs::trigger t;
    t.id = entry.number;
    t.negated = negated;
    t.int1 = get_next_int(cell);
    t.int2 = get_next_int(cell);
    t.str1 = get_next_string(cell);
    t.str2 = get_next_string(cell);
    t.object = get_next_object(cell);
    t.pt = get_next_point(cell);
    t.int3 = get_next_int(cell);
    return t;
}

Bcs::action driver::action(std::string_view name_text, const std::vector<arg_ptr>& args) {
    const std::string name(name_text);
    const Ids::ids_entry& entry = prototype(maps, "ACTION", name);
    Bcs::arg_list cell = verify_arg_list(maps, name, args, entry.args);
    join_scopes(game, entry, cell, true);
    Bcs::action a;
    a.id = entry.number;
    a.obj2 = get_next_object(cell);
    a.obj3 = get_next_object(cell);
    a.int1 = get_next_int(cell);
    a.pt = get_next_point(cell);
    a.int2 = get_next_int(cell);
    a.int3 = get_next_int(cell);
    a.str1 = get_next_string(cell);
    a.str2 = get_next_string(cell);
    return a;
}

void driver::action_override(const arg_ptr& actor, Bcs::action& a) {
    static const std::vector<Ids::formal_arg> formals{{Ids::arg_kind::object, "Actor", ""}};
    Bcs::arg_list cell = verify_arg_list(maps, "ActionOverride", {actor}, formals);
    a.actor = get_next_object(cell);
}

std::int32_t driver::text(std::string_view male, std::string_view male_sound,
                          std::string_view female, std::string_view female_sound) {
    ++texts;
    const Tlk::lse entry{std::string(male), std::string(male_sound), std::string(female),
                         std::string(female_sound)};
    Dlg::record_local_string(entry);
    if (std::optional<std::int32_t> r =
            index_of(Dc::resolve_string_while_loading(Dlg::Local_string{entry}))) {
        return *r;
    }
    if (unresolved == unresolved_text::zero) {
        return 0;
    }
    Util::parse_error("unable to resolve TLK string ~" + entry.lse_male + "~");
}

std::int32_t driver::trans_ref(std::int32_t number) {
    ++texts;
    std::optional<std::int32_t> r;
    // A number without a translation is reported where it stands.
    try {
        r = index_of(Dc::resolve_string_while_loading(Dlg::Trans_string{number}));
    } catch (const Util::Not_found&) {
    }
    if (r) {
        return *r;
    }
    Util::parse_error(Util::sprintf("unable to resolve translation string @%ld", long(number)));
}

}  // namespace Bafparser
