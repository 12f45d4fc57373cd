// The whole-tree printer of printers.h. A node prints as its node_name and its
// fields, which are taken from the node struct itself (an aggregate, bound as
// a structured binding), so a new node needs nothing here; a field of a new
// type needs its field() below.
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tp2/patch/printers.h"

namespace Tp {

namespace {

// The number of fields of the aggregate T: the most initialisers T{...} takes,
// each converting to whatever its field is. Only ever looked at, never run.
struct any_field {
    // Converts to whatever type an initialiser position asks for, which lets field_count probe a
    // struct without knowing its field types.
    template <class T>
    operator T() const {
        return T{};
    }
};
template <class T, std::size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
    // The index serves only to repeat any_field once per element of the pack, so the expression
    // holds exactly when T accepts that many initialisers.
    return requires {
        T{(void(I), any_field{})...};
    };
}
template <class T, std::size_t n = 0>
constexpr std::size_t field_count() {
    // Counts upwards until one more initialiser is refused: a struct of three fields accepts 1, 2
    // and 3 but not 4, so n stops at 3. An empty struct refuses the first and gives 0. A static
    // member such as node_name is no initialiser and is not counted.
    if constexpr (takes<T>(std::make_index_sequence<n + 1>{})) {
        return field_count<T, n + 1>();
    } else {
        return n;
    }
}

// Has to match the last branch of with_fields; raise it together with a new branch there.
constexpr std::size_t max_fields = 10;

// f called with the fields of x, in their order.
template <class T, class F>
auto with_fields(const T& x, F f) {
    // A structured binding must name exactly as many variables as there are fields, hence one
    // branch per count. The bindings are references into x, so nothing is copied and f must not
    // keep them beyond the life of x. The names skip f because it is the callable.
    constexpr std::size_t n = field_count<T>();
    static_assert(n <= max_fields, "a node of more fields than with_fields binds: add a line");
    if constexpr (n == 0) {
        return f();
    } else if constexpr (n == 1) {
        const auto& [a] = x;
        return f(a);
    } else if constexpr (n == 2) {
        const auto& [a, b] = x;
        return f(a, b);
    } else if constexpr (n == 3) {
        const auto& [a, b, c] = x;
        return f(a, b, c);
    } else if constexpr (n == 4) {
        const auto& [a, b, c, d] = x;
        return f(a, b, c, d);
    } else if constexpr (n == 5) {
        const auto& [a, b, c, d, e] = x;
        return f(a, b, c, d, e);
    } else if constexpr (n == 6) {
        const auto& [a, b, c, d, e, g] = x;
        return f(a, b, c, d, e, g);
    } else if constexpr (n == 7) {
        const auto& [a, b, c, d, e, g, h] = x;
        return f(a, b, c, d, e, g, h);
    } else if constexpr (n == 8) {
        const auto& [a, b, c, d, e, g, h, i] = x;
        return f(a, b, c, d, e, g, h, i);
    } else if constexpr (n == 9) {
        const auto& [a, b, c, d, e, g, h, i, j] = x;
        return f(a, b, c, d, e, g, h, i, j);
    } else if constexpr (n == 10) {
        const auto& [a, b, c, d, e, g, h, i, j, k] = x;
        return f(a, b, c, d, e, g, h, i, j, k);
    }
}

// The text of one field, by its type. Declared first, so that the templates
// below see them all.
std::string field(const std::string& s);
// Overload choice matters for the plain types: an int converts equally well to bool and to long
// long and so matches neither, while a const char* would choose bool over std::string.
std::string field(bool b);
std::string field(long long n);
std::string field(Load::script_style s);
std::string field(const tp_pe& v);
std::string field(const tp_pe_string& s);
std::string field(const Dlg::tlk_string& t);
std::string field(const tp_sprint_value& v);
std::string field(const tp_patch& p);
std::string field(const tp_action& a);
std::string field(const tp_when& w);
std::string field(const tp_local_decl& l);
std::string field(const file_pair& p);
std::string field(const file_set& s);
std::string field(const store_position& p);
std::string field(const cre_item& c);
std::string field(const string_set_entry& e);
std::string field(const strref_set_entry& e);
std::string field(const tp_copy& c);
std::string field(const tp_add_kit& k);
// These two call field() on their element. For an element type from outside this namespace, such
// as std::string or bool, only overloads declared before the template's definition are found, so a
// new one belongs in this list too.
template <class T>
std::string field(const std::optional<T>& o);
template <class T>
std::string field(const std::vector<T>& list);

// Looks at declarations only. An optional or a vector therefore passes whatever it holds, and an
// element type without a field() is refused later, when the body of that template is instantiated.
template <class T>
concept printable = requires(const T& x) {
    field(x);
};

// Whether every field of T has a field().
struct all_printable {
    // The answer is carried in the return type, so it can be read without calling anything. For a
    // struct without fields the fold over && is true.
    template <class... Fs>
    std::bool_constant<(printable<Fs> && ...)> operator()(const Fs&...) const {
        return {};
    }
};
// Finding the return type of with_fields instantiates its body, so the limit on the number of
// fields is checked here as well.
template <class T>
constexpr bool fields_printable =
    decltype(with_fields(std::declval<const T&>(), all_printable{}))::value;

template <class T>
concept named = requires {
    T::node_name;
};

// f1, f2, ...: the fields joined.
template <class... Fs>
std::string joined(const Fs&... fs) {
    // The comma fold runs from left to right, which keeps the field order and lets first drop the
    // separator before the first field alone: "a", true and an absent optional give "~a~, true,
    // -".
    std::string out;
    bool first = true;
    ((out += (first ? "" : ", ") + field(fs), first = false), ...);
    return out;
}

// NAME(f1, f2, ...), or NAME alone without fields.
template <class T>
std::string node_text(const T& node) {
    if constexpr (!std::is_aggregate_v<T> || !named<T> || !fields_printable<T>) {
        // The check below has stopped the build; this keeps its message alone.
        return "";
    } else {
        // The recursion of the tree passes through here: joined calls field(), and field() for a
        // nested patch or action visits it with node_printer, which returns to node_text.
        return with_fields(node, [](const auto&... fs) {
            if constexpr (sizeof...(fs) == 0) {
                return std::string(T::node_name);
            } else {
                return std::string(T::node_name) + "(" + joined(fs...) + ")";
            }
        });
    }
}

struct node_printer {
    template <class T>
    std::string operator()(const T& node) const {
        return node_text(node);
    }
};

// Each node struct of the printed families is a plain aggregate carrying its
// node_name, and each of its fields has a field().
struct printable_node {
    // The assertions sit inside the call so that each failure has its own message; the returned
    // true merely satisfies the static_assert around check_each_node.
    template <class T>
    constexpr bool operator()() const {
        static_assert(std::is_aggregate_v<T>, "a node struct is a plain aggregate");
        static_assert(named<T>,
                      "every node struct carries its keyword: static constexpr const char* "
                      "node_name = ...; (its family's header in tp2/language)");
        static_assert(fields_printable<T>,
                      "a node has a field of a type the tree printer has no field() for: "
                      "add one in printers_tree.cpp");
        return true;
    }
};
// Values and strings are not among these families, since field() hands them to pe_to_str and
// pe_str_str. The checks need the declarations above, not the definitions that follow.
static_assert(check_each_node<Pat::node>(printable_node{}));
static_assert(check_each_node<Act::node>(printable_node{}));
static_assert(check_each_node<When::node>(printable_node{}));
static_assert(check_each_node<Local::node>(printable_node{}));
static_assert(check_each_node<Flag::node>(printable_node{}));
static_assert(check_each_node<Mod_flag::node>(printable_node{}));

std::string field(const std::string& s) {
    return "~" + s + "~";
}
std::string field(bool b) {
    return b ? "true" : "false";
}
std::string field(long long n) {
    return std::to_string(n);
}
std::string field(Load::script_style s) {
    return Load::script_style_name(s);
}
std::string field(const tp_pe& v) {
    return pe_to_str(v);
}
std::string field(const tp_pe_string& s) {
    // Only a dollar form at the top of the field gets the "$=" mark: name a with index 1 gives
    // "$=a( 1)". Its name and indices go through pe_str_str, so a dollar form nested in them
    // prints as "$" whatever its evaluate flag.
    if (const auto* d = s.get_if<Pe_str::DOLLARS>(); d != nullptr && !d->evaluate) {
        std::string out = "$=" + pe_str_str(d->name) + "(";
        for (const tp_pe_string& index : d->indices) {
            out += " " + pe_str_str(index);
        }
        return out + ")";
    }
    return pe_str_str(s);
}
std::string field(const Dlg::tlk_string& t) {
    if (const auto* i = std::get_if<Dlg::Tlk_index>(&t)) {
        return "#" + std::to_string(i->index);
    }
    if (const auto* n = std::get_if<Dlg::Trans_string>(&t)) {
        return "@" + std::to_string(n->number);
    }
    // The two tests above leave Local_string; std::get throws if the variant holds anything else.
    const Tlk::lse& e = std::get<Dlg::Local_string>(t).lse;
    std::string out = "~" + e.lse_male + "~";
    if (!e.lse_male_sound.empty()) {
        out += "[" + e.lse_male_sound + "]";
    }
    // A difference in either text or sound prints the whole female half. With the same text "Hi"
    // and sounds a and b the result is "~Hi~[a] ~Hi~[b]", and with no female sound the last
    // bracket is missing.
    if (e.lse_female != e.lse_male || e.lse_female_sound != e.lse_male_sound) {
        out += " ~" + e.lse_female + "~";
        if (!e.lse_female_sound.empty()) {
            out += "[" + e.lse_female_sound + "]";
        }
    }
    return out;
}
std::string field(const tp_sprint_value& v) {
    if (const auto* t = std::get_if<Dlg::tlk_string>(&v)) {
        return field(*t);
    }
    return field(std::get<tp_pe_string>(v));
}
std::string field(const tp_patch& p) {
    return std::visit(node_printer{}, *p);
}
std::string field(const tp_action& a) {
    return std::visit(node_printer{}, *a);
}
std::string field(const tp_when& w) {
    return std::visit(node_printer{}, *w);
}
std::string field(const tp_local_decl& l) {
    return std::visit(node_printer{}, *l);
}
std::string field(const file_pair& p) {
    return field(p.source) + ">" + field(p.destination);
}
std::string field(const file_set& s) {
    // exact_match has three states: the outer test asks whether it is present, the inner one reads
    // its value. An absent mode prints no keyword, which keeps it apart from an explicit REGEXP.
    return "(" + field(s.directory) + " " +
           (s.exact_match ? (*s.exact_match ? "EXACT " : "REGEXP ") : "") + field(s.pattern) + ")";
}
std::string field(const store_position& p) {
    // LAST is the answer for any kind other than after and before, and the item is printed for it
    // too.
    const char* kind = p.kind == store_kind::after    ? "AFTER"
                       : p.kind == store_kind::before ? "BEFORE"
                                                      : "LAST";
    return std::string(kind) + " " + field(p.item);
}
std::string field(const cre_item& c) {
    // The fields are listed by hand, so one added to cre_item shows up only when it is added here.
    return "(" +
           joined(c.item, c.charges1, c.charges2, c.charges3, c.flags, c.slots, c.equip,
                  c.not_two_handed) +
           ")";
}
std::string field(const string_set_entry& e) {
    return field(e.old_text) + "=" + field(e.new_text);
}
std::string field(const strref_set_entry& e) {
    return field(e.strref) + "=" + field(e.new_text);
}
// The records of COPY and ADD_KIT print as the node's own fields.
std::string field(const tp_copy& c) {
    // Joined without brackets of its own, so the fields stand directly inside those of the
    // enclosing node. A new field of tp_copy has to be added to this list.
    return joined(c.copy_existing, c.copy_regexp, c.copy_glob, c.copy_pairs, c.copy_patches,
                  c.copy_when, c.copy_backup, c.copy_deferred, c.copy_to_inlined);
}
std::string field(const tp_add_kit& k) {
    // The seventeen fields listed are more than with_fields can bind, so this record could not be
    // printed through it.
    return joined(k.kit_name, k.kit_clasweap, k.kit_weapprof, k.kit_abclasrq, k.kit_abclsmod,
                  k.kit_abdcdsrq, k.kit_abdcscrq, k.kit_dualclas, k.kit_alignmnt, k.kit_clab,
                  k.kit_tables, k.kit_lower, k.kit_mixed, k.kit_help, k.kit_kitlist_tail,
                  k.kit_25stweap, k.kit_luabbr);
}
template <class T>
std::string field(const std::optional<T>& o) {
    // An absent value stays distinct from an empty one: no string prints as "-", an empty string
    // as "~~".
    return o ? field(*o) : "-";
}
template <class T>
std::string field(const std::vector<T>& list) {
    // The separator depends on the element type, fixed at compile time. A node's own text can
    // contain spaces, so nodes are parted by "; " and other elements by a space; an empty list of
    // either sort is "[]".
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

// For lists whose elements have no field(): the caller passes the function that prints one. It has
// to return a std::string, since the separator in front is a plain literal.
std::string list_text(const auto& items, auto text) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i > 0 ? "; " : "") + text(items[i]);
    }
    return out + "]";
}

// Written out by hand, with BEGIN as a literal, so a field added to tp_mod is shown only once it
// is added here. The name is not overloaded, which is what allows it to be passed to list_text as
// it stands.
std::string mod_text(const tp_mod& m) {
    const auto flag = [](const tp_mod_flag& f) { return std::visit(node_printer{}, *f); };
    return "BEGIN(" + field(m.mod_name) + ", " + list_text(m.mod_flags, flag) + ", " +
           field(m.mod_actions) + ")";
}

}  // namespace

// The top of the tree is also listed by hand, in a fixed order: three plain fields, then flags,
// languages and components as bracketed lists. A file with none of those three ends in "[], [],
// [])".
std::string tree_to_str(const tp_file& f) {
    const auto flag = [](const tp_flag& g) { return std::visit(node_printer{}, *g); };
    const auto language = [](const tp_lang& l) {
        return "LANGUAGE(" + joined(l.lang_name, l.lang_dir, l.lang_tra_files) + ")";
    };
    return "FILE(" + joined(f.tp_filename, f.backup_dir, f.author) + ", " +
           list_text(f.flags, flag) + ", " + list_text(f.languages, language) + ", " +
           list_text(f.components, mod_text) + ")";
}

std::string tree_to_str(const tp_actions& actions) {
    // Picks the vector overload of field(), so a bare action list prints in the same form as one
    // nested in a node.
    return field(actions);
}

std::string tree_to_str(const tp_patches& patches) {
    return field(patches);
}

}  // namespace Tp
