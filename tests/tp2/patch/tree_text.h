/*
 * Turns a tree into one comparable string by overloading: text() stands for a whole node, field()
 * for one value inside it, and node() joins a name with the field() result of its arguments.
 * Patches and actions recurse, since their field() calls text(), so nested nodes print inside
 * their parents. Optionals and vectors are templates that call field() again for what they hold.
 * No state is kept; strings are built from returned pieces.
 */
#pragma once
// A one-line text of a whole TP2 tree for the grammar tests: every node as
// NAME(field, field, ...) in the tree's own field order, values through the
// value printer. Texts print as ~text~, translatables as ~male~[sound] (plus
// the female text and sound when they differ), #n and @n; absent optionals
// as -, lists as [a b], node lists as [A; B]. A dollar form that names an
// assignment target rather than reading it prints as $=name(...).

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tp2/language/tp.h"
#include "tp2/patch/printers.h"

namespace Tree_text {

using namespace Tp;

std::string text(const tp_patch& p);
std::string text(const tp_action& a);

inline std::string field(const std::string& s) {
    return "~" + s + "~";
}
// Beware of string literals: a pointer converts to bool before a std::string is considered, so
// field("x") would land here and print true. Pass a std::string instead. A plain int is ambiguous
// between this overload and the long long one.
inline std::string field(bool b) {
    return b ? "true" : "false";
}
inline std::string field(long long n) {
    return std::to_string(n);
}
inline std::string field(const tp_pe& v) {
    return pe_to_str(v);
}
inline std::string field(const tp_pe_string& s) {
    // An index gets a leading space, so the target form reads $=name( i j) and, without indices,
    // $=name(). A dollar form with evaluate set falls through to the ordinary printer.
    if (const auto* d = s.get_if<Pe_str::DOLLARS>(); d != nullptr && !d->evaluate) {
        std::string out = "$=" + pe_str_str(d->name) + "(";
        for (const tp_pe_string& index : d->indices) {
            out += " " + pe_str_str(index);
        }
        return out + ")";
    }
    return pe_str_str(s);
}
inline std::string field(const Dlg::tlk_string& t) {
    if (const auto* i = std::get_if<Dlg::Tlk_index>(&t)) {
        return "#" + std::to_string(i->index);
    }
    if (const auto* n = std::get_if<Dlg::Trans_string>(&t)) {
        return "@" + std::to_string(n->number);
    }
    const Tlk::lse& e = std::get<Dlg::Local_string>(t).lse;
    std::string out = "~" + e.lse_male + "~";
    if (!e.lse_male_sound.empty()) {
        out += "[" + e.lse_male_sound + "]";
    }
    // A difference in either text or sound brings out the whole female part. With male Hi and
    // sound S, female Hi and no sound, the result is ~Hi~[S] ~Hi~.
    if (e.lse_female != e.lse_male || e.lse_female_sound != e.lse_male_sound) {
        out += " ~" + e.lse_female + "~";
        if (!e.lse_female_sound.empty()) {
            out += "[" + e.lse_female_sound + "]";
        }
    }
    return out;
}
inline std::string field(const tp_sprint_value& v) {
    if (const auto* t = std::get_if<Dlg::tlk_string>(&v)) {
        return field(*t);
    }
    return field(std::get<tp_pe_string>(v));
}
inline std::string field(const tp_patch& p) {
    return text(p);
}
inline std::string field(const tp_action& a) {
    return text(a);
}
inline std::string field(const file_pair& p) {
    return field(p.source) + ">" + field(p.destination);
}
inline std::string field(const file_set& s) {
    // Three states: absent prints nothing, true prints EXACT, false prints REGEXP. The outer test
    // asks whether a value is there, the inner one reads it.
    return "(" + field(s.directory) + " " +
           (s.exact_match ? (*s.exact_match ? "EXACT " : "REGEXP ") : "") + field(s.pattern) + ")";
}
inline std::string field(const store_position& p) {
    const char* kind = p.kind == store_kind::after    ? "AFTER"
                       : p.kind == store_kind::before ? "BEFORE"
                                                      : "LAST";
    return std::string(kind) + " " + field(p.item);
}
// Declared above the two templates on purpose. A call inside a template finds overloads declared
// before it, plus those in the namespaces of the argument's type, and Tree_text is not one of
// these for a Tp type.
std::string field(const tp_when& w);
std::string field(const tp_local_decl& l);
inline std::string field(const cre_item& c) {
    return "(" + field(c.item) + ", " + field(c.charges1) + ", " + field(c.charges2) + ", " +
           field(c.charges3) + ", " + field(c.flags) + ", " + field(c.slots) + ", " +
           field(c.equip) + ", " + field(c.not_two_handed) + ")";
}
inline std::string field(const string_set_entry& e) {
    return field(e.old_text) + "=" + field(e.new_text);
}
inline std::string field(const strref_set_entry& e) {
    return field(e.strref) + "=" + field(e.new_text);
}
inline std::string field(const Pe::state_tra& t) {
    return field(t.number) + " IN " + field(t.tra_file);
}
template <class T>
std::string field(const std::optional<T>& o) {
    return o ? field(*o) : "-";
}
template <class T>
std::string field(const std::vector<T>& list) {
    // Node elements are set apart by semicolons because their own text contains commas and spaces;
    // other elements need just a space.
    constexpr bool nodes = std::is_same_v<T, tp_patch> || std::is_same_v<T, tp_action> ||
                           std::is_same_v<T, tp_when> || std::is_same_v<T, tp_local_decl>;
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out += nodes ? "; " : " ";
        }
        out += field(list[i]);
    }
    return out + "]";
}

// NAME(f1, f2, ...), or NAME alone without fields.
template <class... Fs>
std::string node(const std::string& name, const Fs&... fs) {
    if constexpr (sizeof...(Fs) == 0) {
        return name;
    } else {
        std::string out = name + "(";
        // The comma fold runs left to right, so fields keep their argument order, and first drops
        // the separator before the first one: node("X", true, 3LL) gives X(true, 3).
        bool first = true;
        ((out += (first ? "" : ", ") + field(fs), first = false), ...);
        return out + ")";
    }
}

std::string text(const tp_file& f);
std::string text(const tp_flag& f);
std::string text(const tp_mod_flag& f);
std::string text(const tp_mod& m);

}  // namespace Tree_text
