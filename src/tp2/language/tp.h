#pragma once
// The TP2 syntax tree: a parsed TP2 file with its flags, languages and
// components, the actions of each component, the patches that actions apply to
// file contents, value expressions and string values. The grammar builds every
// node, the installer a few more in code; nothing changes a node afterwards
// except the file record's tp_filename, which the driver sets after the parse.
//
// Each family is a std::variant of plain node structs behind a shared const
// handle (tp_node.h), so sub-trees are shared: the target of x += 1 is also
// read as its left operand. Node structs live in one namespace per family:
// Pe_str (string values), Pe (values), Pat (patches), Act (actions), When,
// Local, Flag and Mod_flag. Each node struct is a plain aggregate; those of
// every family but the values carry the keyword that writes them as
// node_name, and the tree printer (tp2/patch/printers.h) prints them from
// their fields. For example
//   tp_action a = Act::OUTER_SET{literal("x"), Pe::PLUS{pe_literal("x"), Pe::One{}}};
//   if (auto* set = a.get_if<Act::OUTER_SET>()) ...

#include "resources/script_style.h"
#include "strings/tlk_string.h"
#include "tp2/language/tp_action.h"
#include "tp2/language/tp_node.h"
#include "tp2/language/tp_patch.h"
#include "tp2/language/tp_value.h"

namespace Tp {

namespace Flag {

struct ASK_EVERY_COMPONENT {
    static constexpr const char* node_name = "ASK_EVERY_COMPONENT";
    bool operator==(const ASK_EVERY_COMPONENT&) const = default;
};
struct AUTO_TRA {
    static constexpr const char* node_name = "AUTO_TRA";
    std::string directory;
    bool operator==(const AUTO_TRA&) const = default;
};
struct NO_IF_EVAL_BUG {
    static constexpr const char* node_name = "NO_IF_EVAL_BUG";
    bool operator==(const NO_IF_EVAL_BUG&) const = default;
};
struct MENU_STYLE {
    static constexpr const char* node_name = "MENU_STYLE";
    std::string style;
    bool operator==(const MENU_STYLE&) const = default;
};
struct ALWAYS {
    static constexpr const char* node_name = "ALWAYS";
    tp_actions actions;
    bool operator==(const ALWAYS&) const = default;
};
struct DEFINE_ACTION_MACRO {
    static constexpr const char* node_name = "DEFINE_ACTION_MACRO";
    std::string macro;
    tp_locals locals;
    tp_actions body;
    bool operator==(const DEFINE_ACTION_MACRO&) const = default;
};
struct DEFINE_PATCH_MACRO {
    static constexpr const char* node_name = "DEFINE_PATCH_MACRO";
    std::string macro;
    tp_locals locals;
    tp_patches body;
    bool operator==(const DEFINE_PATCH_MACRO&) const = default;
};
// The file names are upper-cased by the grammar.
struct ALLOW_MISSING {
    static constexpr const char* node_name = "ALLOW_MISSING";
    text_list files;
    bool operator==(const ALLOW_MISSING&) const = default;
};
struct SCRIPT_STYLE {
    static constexpr const char* node_name = "SCRIPT_STYLE";
    Load::script_style style = Load::script_style::BG;
    bool operator==(const SCRIPT_STYLE&) const = default;
};
// Names of the standard macros to build.
struct LOAD {
    static constexpr const char* node_name = "LOAD";
    text_list macros;
    bool operator==(const LOAD&) const = default;
};

struct node
    : std::variant<ASK_EVERY_COMPONENT, AUTO_TRA, NO_IF_EVAL_BUG, MENU_STYLE, ALWAYS,
                   DEFINE_ACTION_MACRO, DEFINE_PATCH_MACRO, ALLOW_MISSING, SCRIPT_STYLE, LOAD> {
    using variant::variant;
};

}  // namespace Flag

namespace Mod_flag {

struct NO_LOG_RECORD {
    static constexpr const char* node_name = "NO_LOG_RECORD";
    bool operator==(const NO_LOG_RECORD&) const = default;
};
struct INSTALL_BY_DEFAULT {
    static constexpr const char* node_name = "INSTALL_BY_DEFAULT";
    bool operator==(const INSTALL_BY_DEFAULT&) const = default;
};
struct DEPRECATED {
    static constexpr const char* node_name = "DEPRECATED";
    Dlg::tlk_string message;
    bool operator==(const DEPRECATED&) const = default;
};
struct REQUIRE_COMPONENT {
    static constexpr const char* node_name = "REQUIRE_COMPONENT";
    std::string tp2_file;
    long long component = 0;
    Dlg::tlk_string message;
    bool operator==(const REQUIRE_COMPONENT&) const = default;
};
struct FORBID_COMPONENT {
    static constexpr const char* node_name = "FORBID_COMPONENT";
    std::string tp2_file;
    long long component = 0;
    Dlg::tlk_string message;
    bool operator==(const FORBID_COMPONENT&) const = default;
};
struct REQUIRE_PREDICATE {
    static constexpr const char* node_name = "REQUIRE_PREDICATE";
    tp_pe condition;
    Dlg::tlk_string message;
    bool operator==(const REQUIRE_PREDICATE&) const = default;
};
// SUBCOMPONENT and FORCED_SUBCOMPONENT (forced); the condition is One when
// none is written.
struct SUBCOMPONENT {
    static constexpr const char* node_name = "SUBCOMPONENT";
    Dlg::tlk_string group;
    tp_pe condition;
    bool forced = false;
    bool operator==(const SUBCOMPONENT&) const = default;
};
struct DESIGNATED {
    static constexpr const char* node_name = "DESIGNATED";
    long long component = 0;
    bool operator==(const DESIGNATED&) const = default;
};
struct GROUP {
    static constexpr const char* node_name = "GROUP";
    Dlg::tlk_string group;
    bool operator==(const GROUP&) const = default;
};

struct node : std::variant<NO_LOG_RECORD, INSTALL_BY_DEFAULT, DEPRECATED, REQUIRE_COMPONENT,
                           FORBID_COMPONENT, REQUIRE_PREDICATE, SUBCOMPONENT, DESIGNATED, GROUP> {
    using variant::variant;
};

}  // namespace Mod_flag

// One LANGUAGE entry. The installer sets the variable LANGUAGE to lang_dir.
struct tp_lang {
    std::string lang_name;  // shown in the language menu
    std::string lang_dir;
    text_list lang_tra_files;
    bool operator==(const tp_lang&) const = default;
};

// One component (BEGIN ...). The actions come before the flags here although
// the flags are written first.
struct tp_mod {
    Dlg::tlk_string mod_name{};
    tp_actions mod_actions{};
    std::vector<tp_mod_flag> mod_flags{};
    bool operator==(const tp_mod&) const = default;
};

// A whole TP2 file. tp_filename holds the BACKUP text after the parse, and the
// TP2 file's name once the driver has set it.
struct tp_file {
    std::string tp_filename{};
    std::string backup_dir{};  // the BACKUP text with backslashes turned into slashes
    std::string author{};
    std::vector<tp_flag> flags{};
    std::vector<tp_lang> languages{};
    std::vector<tp_mod> components{};
    bool operator==(const tp_file&) const = default;
};

}  // namespace Tp
