#pragma once
// The handle every TP2 syntax-tree family is held by, the families' names and
// the small records they share. Include "tp2/language/tp.h", not this header:
// the families refer to each other, so they are complete only there.
//
// A tree is built once (by the grammar, or by the installer in code) and never
// changed afterwards, so handles point at const nodes and sub-trees are shared
// freely: copying a handle copies a pointer.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Tp {

// Fails loudly instead of dereferencing an empty handle.
[[noreturn]] void empty_node();

// True when T is one of the node structs of the variant.
template <class T, class... Ts>
constexpr bool one_of_nodes(const std::variant<Ts...>*) {
    return (std::is_same_v<T, Ts> || ...);
}
template <class T, class Node>
concept node_of = one_of_nodes<T>(static_cast<const Node*>(nullptr));

// Runs check.template operator()<T>() for each node struct T of the family Node,
// in the variant's order; true when every call is. A check static_asserts the
// fact it looks for at namespace scope of the file that relies on it, so that
// a node lacking the fact stops the build with that one short message, whose
// instantiation line names the node.
template <class Node, class Check>
constexpr bool check_each_node(Check check) {
    using alternatives = typename Node::variant;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (check.template operator()<std::variant_alternative_t<I, alternatives>>() && ...);
    }
    (std::make_index_sequence<std::variant_size_v<alternatives>>{});
}

template <class Node>
class node_ptr;

// What converts to node_ptr<Node>: one of the family's node structs. The handle
// itself is ruled out first, so that copying a handle never needs the family
// complete.
template <class T, class Node>
concept node_arg = !std::is_same_v<std::remove_cvref_t<T>, node_ptr<Node>> &&
                   node_of<std::remove_cvref_t<T>, Node>;

// A shared, immutable node of the family Node (a std::variant of node structs).
// Any node struct of the family converts to the handle, so a tree is written
//   tp_pe sum = Pe::PLUS{pe_literal("a"), Pe::One{}};
// The empty handle exists only so that parser stacks can hold a handle; every
// built tree is made of non-empty handles.
template <class Node>
class node_ptr {
public:
    node_ptr() = default;

    // Each node struct builds exactly its own alternative (never another one
    // by brace elision).
    template <node_arg<Node> T>
    node_ptr(T&& node)
        : p_(std::make_shared<const Node>(std::in_place_type<std::remove_cvref_t<T>>,
                                          std::forward<T>(node))) {}

    const Node& operator*() const { return *get(); }
    const Node* operator->() const { return get(); }
    const Node* get() const {
        if (!p_) {
            empty_node();
        }
        return p_.get();
    }
    explicit operator bool() const { return p_ != nullptr; }

    // The node struct T when this node is one, else nullptr.
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(get());
    }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(*get());
    }
    // True when both handles hold the very same node (not merely an equal one).
    bool same_node(const node_ptr& other) const { return p_ == other.p_; }

    // Trees compare by structure; a shared node is equal to itself at once.
    friend bool operator==(const node_ptr& a, const node_ptr& b) {
        return a.p_ == b.p_ || (a.p_ && b.p_ && *a.p_ == *b.p_);
    }

private:
    std::shared_ptr<const Node> p_;
};

// The families. Each namespace holds the node structs of one family and, as
// `node`, the variant of them.
namespace Pe_str {
struct node;
}
namespace Pe {
struct node;
}
namespace Pat {
struct node;
}
namespace Act {
struct node;
}
namespace When {
struct node;
}
namespace Local {
struct node;
}
namespace Flag {
struct node;
}
namespace Mod_flag {
struct node;
}

using tp_pe_string = node_ptr<Pe_str::node>;  // a string value
using tp_pe = node_ptr<Pe::node>;             // a value expression
using tp_patch = node_ptr<Pat::node>;
using tp_action = node_ptr<Act::node>;
using tp_when = node_ptr<When::node>;  // a condition of COPY, APPEND and kin
using tp_local_decl = node_ptr<Local::node>;
using tp_flag = node_ptr<Flag::node>;          // a file flag
using tp_mod_flag = node_ptr<Mod_flag::node>;  // a component flag

// Lists are in source order throughout; an omitted list is empty.
using text_list = std::vector<std::string>;
using tp_patches = std::vector<tp_patch>;
using tp_actions = std::vector<tp_action>;
using tp_when_list = std::vector<tp_when>;
using tp_locals = std::vector<tp_local_decl>;

// Optional switches: absent when neither keyword is written.
using case_mode = std::optional<bool>;   // true CASE_SENSITIVE, false CASE_INSENSITIVE
using match_mode = std::optional<bool>;  // true EXACT_MATCH, false EVALUATE_REGEXP

struct file_pair {
    std::string source;
    std::string destination;
    bool operator==(const file_pair&) const = default;
};

// A folder, an optional match keyword and a file pattern (the BASH_FOR loops
// and MAKE_BIFF).
struct file_set {
    std::string directory;
    match_mode exact_match;
    std::string pattern;
    bool operator==(const file_set&) const = default;
};

}  // namespace Tp
