/*
 * Describes what a component statement says as plain data, with no code that carries it out. The
 * grammar, or code that builds actions itself, fills a node; it is then wrapped in its family's
 * variant and held through a shared const handle, after which it must be treated as fixed. Bodies
 * and branches are lists of further handles, so statements nest to any depth, and conditions and
 * values hang below them as tp_pe and tp_pe_string. Code that runs or uninstalls a component picks
 * its step by the node's type, while the static members supply the timer label and the uninstall
 * rule.
 */
#pragma once
// TP2 actions (`tp_action`), the statements of a component, with the records
// they hold: the conditions of COPY and kin (`tp_when`), the local declarations
// of macros (`tp_local_decl`), the COPY record (`tp_copy`) and the ADD_KIT
// record (`tp_add_kit`). Included through tp.h.
//
// Each action struct is named by the keyword that writes it and carries that
// name as node_name; the CPU timers of the action interpreter are labelled
// with it (see Tp::action_to_str). Each also states what the uninstall walk
// does with it (at_uninstall, below); the build stops at a node that does not.
// A node is an action once it is in `node`, at the end of this file: the checks
// and the dispatch see only the variant's members.

#include "strings/tlk_string.h"
#include "tp2/language/tp_node.h"
#include "tp2/language/tp_value.h"

namespace Tp {

namespace When {

// Carries no data: its presence in a tp_when_list is the whole message, and two of them compare
// equal.
struct BUT_ONLY_IF_IT_CHANGES {
    static constexpr const char* node_name = "BUT_ONLY_IF_IT_CHANGES";
    bool operator==(const BUT_ONLY_IF_IT_CHANGES&) const = default;
};
// The pattern is kept as the text that was written; nothing in this type compiles or checks it, so
// a malformed one goes unnoticed until it is used. UNLESS has the same field, and the node type
// alone tells the two apart.
struct IF {
    static constexpr const char* node_name = "IF";
    std::string regexp;
    bool operator==(const IF&) const = default;
};
struct UNLESS {
    static constexpr const char* node_name = "UNLESS";
    std::string regexp;
    bool operator==(const UNLESS&) const = default;
};
// The size is a number fixed when the tree is built. A size that depends on variables needs
// IF_EVAL, whose condition is an expression.
struct IF_SIZE_IS {
    static constexpr const char* node_name = "IF_SIZE_IS";
    long long size = 0;
    bool operator==(const IF_SIZE_IS&) const = default;
};
// The condition must be set by whoever builds the node: reaching an empty handle ends in
// Tp::empty_node, which throws Util::Failure.
struct IF_EVAL {
    static constexpr const char* node_name = "IF_EVAL";
    tp_pe condition;
    bool operator==(const IF_EVAL&) const = default;
};

// A struct derived from the variant, not an alias, because a struct can be declared ahead of its
// definition and so be named by handles before its alternatives are known. The inherited
// constructors let an alternative such as IF{"x"} convert straight to node.
struct node : std::variant<BUT_ONLY_IF_IT_CHANGES, IF, UNLESS, IF_SIZE_IS, IF_EVAL> {
    using variant::variant;
};

}  // namespace When

namespace Local {

// The variable's name is itself a string value and not bare text, as in Act::OUTER_SET, which has
// the same two fields.
struct LOCAL_SET {
    static constexpr const char* node_name = "LOCAL_SET";
    tp_pe_string variable;
    tp_pe value;
    bool operator==(const LOCAL_SET&) const = default;
};
// Differs from LOCAL_TEXT_SPRINT in the type of value: tp_sprint_value here, tp_pe_string there.
// Merging the two would lose that distinction.
struct LOCAL_SPRINT {
    static constexpr const char* node_name = "LOCAL_SPRINT";
    tp_pe_string variable;
    tp_sprint_value value;
    bool operator==(const LOCAL_SPRINT&) const = default;
};
struct LOCAL_TEXT_SPRINT {
    static constexpr const char* node_name = "LOCAL_TEXT_SPRINT";
    tp_pe_string variable;
    tp_pe_string value;
    bool operator==(const LOCAL_TEXT_SPRINT&) const = default;
};

// One declaration of a macro's tp_locals. It is a family of its own, so a tp_locals list cannot
// take an ordinary action by mistake, and these nodes need no at_uninstall.
struct node : std::variant<LOCAL_SET, LOCAL_SPRINT, LOCAL_TEXT_SPRINT> {
    using variant::variant;
};

}  // namespace Local

// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP. The defaults are those of a
// plain COPY with backup, so code that builds copies names only what differs.
struct tp_copy {
    // False here and in copy_regexp describes a plain COPY. Designated initialisers must follow
    // the order of declaration, so tp_copy{.copy_existing = true, .copy_backup = false} compiles
    // and the reverse order does not; moving a field can break code that builds copies.
    bool copy_existing = false;  // sources are game resources
    bool copy_regexp = false;    // sources are patterns
    bool copy_glob = false;
    std::vector<file_pair> copy_pairs{};
    tp_patches copy_patches{};
    tp_when_list copy_when{};
    // Stated in the positive sense, so the + clears it. Code that builds a copy and leaves this
    // out gets a backup, which is what lets an uninstall bring the old file back.
    bool copy_backup = true;       // false when the keyword is followed by +
    // Left false by a copy the grammar reads; code that builds copies for any other purpose should
    // leave it alone too.
    bool copy_deferred = false;    // set only by the copies COPY_RANDOM builds
    bool copy_to_inlined = false;  // keyword followed by -: results go to in-memory files
    bool operator==(const tp_copy&) const = default;
};

// ADD_KIT: fourteen words and three SAY texts, held in this order (which is
// not the order they are written in: see the word numbers).
struct tp_add_kit {
    // Nearly all the fields are strings, so a positional initialiser with two words exchanged
    // still compiles. Fill them by name, or follow this order with care when adding or moving one.
    std::string kit_name;      // word 1
    std::string kit_clasweap;  // word 2
    std::string kit_weapprof;  // word 3
    std::string kit_abclasrq;  // word 4
    std::string kit_abclsmod;  // word 5
    std::string kit_abdcdsrq;  // word 6
    std::string kit_abdcscrq;  // word 7
    // Word 9 stands before word 8 here. Values passed in written order would put the alignment
    // word in kit_dualclas and the other in kit_alignmnt, with no complaint from the compiler.
    std::string kit_dualclas;  // word 9
    std::string kit_alignmnt;  // word 8
    std::string kit_clab;      // word 10
    std::string kit_tables;    // word 11
    Dlg::tlk_string kit_lower;
    Dlg::tlk_string kit_mixed;
    Dlg::tlk_string kit_help;
    std::string kit_kitlist_tail;  // word 12
    // Empty entries keep their place, so later pieces do not move up: "A $ B" gives three entries,
    // "A", "" and "B". Dropping the empty ones would shift B from the third position to the
    // second.
    text_list kit_25stweap;        // word 14, split at blanks; "$" pieces are empty
    std::string kit_luabbr;        // word 13
    bool operator==(const tp_add_kit&) const = default;
};

// One replacement of STRING_SET, where the string to change is identified by text.
// STRING_SET_EVALUATE uses strref_set_entry, which identifies it by an expression.
struct string_set_entry {
    std::string old_text;
    Dlg::tlk_string new_text;
    bool operator==(const string_set_entry&) const = default;
};
// The strref is an expression, so its number is not known from the tree; two entries written
// differently may turn out to name the same string.
struct strref_set_entry {
    tp_pe strref;
    Dlg::tlk_string new_text;
    bool operator==(const strref_set_entry&) const = default;
};

// What the uninstall walk (Tp::handle_al, tp_uninstall.h) does with an action,
// stated by every action node as
//   static constexpr at_uninstall uninstall = at_uninstall::...;
// The build stops at a node that does not state it, and at a `walked` node
// whose step the walk lacks.
enum class at_uninstall {
    // This covers the whole node, body included. An AT_UNINSTALL inside a loop such as OUTER_WHILE
    // is passed over together with the loop, whereas one inside an ACTION_IF branch can be
    // reached.
    nothing,  // passed over: what it changed comes back from the backups
    // The commands are those of AT_UNINSTALL and AT_INTERACTIVE_UNINSTALL, the branches those of
    // ACTION_IF, the files those of INCLUDE and REINCLUDE, and the KEY is read again for
    // MAKE_BIFF.
    walked,   // a step of the walk: a command run, a branch or a file entered,
              // the KEY read again
};

namespace Act {

struct CLEAR_MEMORY {
    // Static members take no part in aggregate initialisation or in ==. That is why
    // OUTER_SET{variable, value} starts at its first real field, and why a node without fields is
    // written with empty braces.
    static constexpr const char* node_name = "CLEAR_MEMORY";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool operator==(const CLEAR_MEMORY&) const = default;
};
struct CLEAR_IDS_MAP {
    static constexpr const char* node_name = "CLEAR_IDS_MAP";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool operator==(const CLEAR_IDS_MAP&) const = default;
};
struct SILENT {
    static constexpr const char* node_name = "SILENT";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool operator==(const SILENT&) const = default;
};
struct VERBOSE {
    static constexpr const char* node_name = "VERBOSE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool operator==(const VERBOSE&) const = default;
};

// The body is a list of actions, run during installation; the uninstall walk does not go through
// the file sets again.
struct ACTION_BASH_FOR {
    static constexpr const char* node_name = "ACTION_BASH_FOR";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::vector<file_set> file_sets;
    tp_actions body;
    bool operator==(const ACTION_BASH_FOR&) const = default;
};
struct ACTION_FOR_EACH {
    static constexpr const char* node_name = "ACTION_FOR_EACH";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe_string variable;
    text_list items;
    tp_actions body;
    bool operator==(const ACTION_FOR_EACH&) const = default;
};
// The walk passes over this, so uninstalling does not ask the question again. Nothing in a walked
// branch may count on the walk to set the variable.
struct ACTION_READLN {
    static constexpr const char* node_name = "ACTION_READLN";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe_string variable;
    bool operator==(const ACTION_READLN&) const = default;
};
// Has no field for sources or destinations, as the keyword itself says which files are meant; only
// the patches and conditions vary.
struct COPY_ALL_GAM_FILES {
    static constexpr const char* node_name = "COPY_ALL_GAM_FILES";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_patches patches;
    tp_when_list when;
    bool operator==(const COPY_ALL_GAM_FILES&) const = default;
};
// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP.
struct COPY {
    // The label is COPY for all three keywords, so the timers add COPY_EXISTING and
    // COPY_EXISTING_REGEXP to the same entry. Tell them apart by copy_existing and copy_regexp.
    static constexpr const char* node_name = "COPY";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_copy copy;
    bool operator==(const COPY&) const = default;
};
// Has neither patches nor conditions, unlike tp_copy, so code shared with COPY cannot expect them
// here.
struct COPY_LARGE {
    static constexpr const char* node_name = "COPY_LARGE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool glob = false;
    std::vector<file_pair> pairs;
    bool backup = true;  // false when the plus sign is written
    bool operator==(const COPY_LARGE&) const = default;
};
// Not a single copy but the material for several: running it builds tp_copy records with
// copy_deferred set.
struct COPY_RANDOM {
    static constexpr const char* node_name = "COPY_RANDOM";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::vector<text_list> groups;
    tp_patches patches;
    tp_when_list when;
    bool operator==(const COPY_RANDOM&) const = default;
};
struct RANDOM_SEED {
    static constexpr const char* node_name = "RANDOM_SEED";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe seed;
    bool operator==(const RANDOM_SEED&) const = default;
};
// evaluate: EVALUATE_BUFFER written; tra_files: those of USING.
struct COMPILE {
    static constexpr const char* node_name = "COMPILE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool evaluate = false;
    text_list files;
    text_list tra_files;
    bool operator==(const COMPILE&) const = default;
};
// Holds the macro's name and no handle to its body, so the name has to be looked up when the
// action runs, and the tree cannot show whether a definition exists.
struct LAUNCH_ACTION_MACRO {
    static constexpr const char* node_name = "LAUNCH_ACTION_MACRO";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string macro;
    bool operator==(const LAUNCH_ACTION_MACRO&) const = default;
};
// Also ACTION_REINCLUDE.
struct REINCLUDE {
    static constexpr const char* node_name = "REINCLUDE";
    // Walked because an included file may hold actions that matter on uninstall, such as
    // AT_UNINSTALL; passing over it would hide them.
    static constexpr at_uninstall uninstall = at_uninstall::walked;
    text_list files;
    bool operator==(const REINCLUDE&) const = default;
};
// Also ACTION_INCLUDE.
struct INCLUDE {
    static constexpr const char* node_name = "INCLUDE";
    static constexpr at_uninstall uninstall = at_uninstall::walked;
    text_list files;
    bool operator==(const INCLUDE&) const = default;
};
struct LOAD_TRA {
    static constexpr const char* node_name = "LOAD_TRA";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    text_list files;
    bool operator==(const LOAD_TRA&) const = default;
};
// A file written inline in the TP2 text.
struct INLINED_FILE {
    static constexpr const char* node_name = "INLINED_FILE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    // The name as written, with variables still in it. They are substituted when the action runs,
    // so this text need not be the name the file is stored under.
    std::string file_name;
    std::string contents;
    bool operator==(const INLINED_FILE&) const = default;
};
// Has the same fields as Flag::DEFINE_ACTION_MACRO, the form a file's flags hold. The two are
// separate types because the checks on actions, at_uninstall included, do not apply to flags; a
// change to one usually belongs in the other as well.
struct DEFINE_ACTION_MACRO {
    static constexpr const char* node_name = "DEFINE_ACTION_MACRO";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string macro;
    tp_locals locals;
    tp_actions body;
    bool operator==(const DEFINE_ACTION_MACRO&) const = default;
};
struct DEFINE_PATCH_MACRO {
    static constexpr const char* node_name = "DEFINE_PATCH_MACRO";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string macro;
    tp_locals locals;
    tp_patches body;
    bool operator==(const DEFINE_PATCH_MACRO&) const = default;
};
struct MAKE_BIFF {
    static constexpr const char* node_name = "MAKE_BIFF";
    // Walked although it runs no command: the KEY has to be read again, or the uninstall would go
    // on with what was read before.
    static constexpr at_uninstall uninstall = at_uninstall::walked;
    std::string biff_name;
    std::vector<file_set> file_sets;
    bool operator==(const MAKE_BIFF&) const = default;
};
struct MKDIR {
    static constexpr const char* node_name = "MKDIR";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    text_list folders;
    bool operator==(const MKDIR&) const = default;
};
// The init and step parts are patches, while the body is made of actions. As init and step share a
// type, exchanging them in an initialiser compiles unnoticed.
struct OUTER_FOR {
    static constexpr const char* node_name = "OUTER_FOR";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_patches init;
    tp_pe condition;
    tp_patches step;
    tp_actions body;
    bool operator==(const OUTER_FOR&) const = default;
};
// Also OUTER_INNER_PATCH.
struct OUTER_PATCH {
    // No field names a place for the patched result; OUTER_PATCH_SAVE adds a variable for that.
    static constexpr const char* node_name = "OUTER_PATCH";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string buffer;
    tp_patches patches;
    bool operator==(const OUTER_PATCH&) const = default;
};
// Also OUTER_INNER_PATCH_SAVE.
struct OUTER_PATCH_SAVE {
    static constexpr const char* node_name = "OUTER_PATCH_SAVE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    // Comes before the buffer, and both are plain strings, so exchanging the two goes unnoticed by
    // the compiler.
    std::string variable;
    std::string buffer;
    tp_patches patches;
    bool operator==(const OUTER_PATCH_SAVE&) const = default;
};
// Compound assignments need no node of their own. For x += 1 the value is PLUS of x and One, with
// the target's handle shared as the left operand; if x is 4, the value is 5.
struct OUTER_SET {
    static constexpr const char* node_name = "OUTER_SET";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe_string variable;
    tp_pe value;
    bool operator==(const OUTER_SET&) const = default;
};
// As with the LOCAL_ pair, the value type separates this from OUTER_TEXT_SPRINT.
struct OUTER_SPRINT {
    static constexpr const char* node_name = "OUTER_SPRINT";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe_string variable;
    tp_sprint_value value;
    bool operator==(const OUTER_SPRINT&) const = default;
};
struct OUTER_TEXT_SPRINT {
    static constexpr const char* node_name = "OUTER_TEXT_SPRINT";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe_string variable;
    tp_pe_string value;
    bool operator==(const OUTER_TEXT_SPRINT&) const = default;
};
struct OUTER_WHILE {
    static constexpr const char* node_name = "OUTER_WHILE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    tp_pe condition;
    tp_actions body;
    bool operator==(const OUTER_WHILE&) const = default;
};
// Same fields as FORBID_FILE; the type alone carries the sense of the test, so code handling both
// must not drop it.
struct REQUIRE_FILE {
    static constexpr const char* node_name = "REQUIRE_FILE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    Dlg::tlk_string message;
    bool operator==(const REQUIRE_FILE&) const = default;
};
struct FORBID_FILE {
    static constexpr const char* node_name = "FORBID_FILE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    Dlg::tlk_string message;
    bool operator==(const FORBID_FILE&) const = default;
};
// APPEND (in_game) and APPEND_OUTER.
struct APPEND {
    static constexpr const char* node_name = "APPEND";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    std::string text;
    tp_when_list when;
    // The default stands for APPEND, so code building an APPEND_OUTER must clear it. The timer
    // label is APPEND in both cases.
    bool in_game = true;
    bool operator==(const APPEND&) const = default;
};
struct APPEND_COL {
    static constexpr const char* node_name = "APPEND_COL";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    std::string text;
    // A plain count fixed when the tree is built, not an expression.
    long long leading_blanks = 0;
    tp_when_list when;
    bool operator==(const APPEND_COL&) const = default;
};
// No syntax: ADD_KIT builds it.
struct SET_COL {
    // Needed although no keyword writes it: members of the variant are timed and checked alike,
    // whether parsed or built in code.
    static constexpr const char* node_name = "SET_COL";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    text_list entries;
    long long column = 0;
    bool operator==(const SET_COL&) const = default;
};
// EXTEND_TOP and EXTEND_TOP_REGEXP (regexp).
struct EXTEND_TOP {
    static constexpr const char* node_name = "EXTEND_TOP";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    // Selects between two keywords that share this node and its label. EXTEND_BOTTOM has the same
    // fields in the same order, so a field added to one will normally be needed in the other.
    bool regexp = false;
    std::string script;
    std::string source_file;
    tp_patches patches;
    text_list tra_files;
    bool operator==(const EXTEND_TOP&) const = default;
};
// EXTEND_BOTTOM, EXTEND and EXTEND_BOTTOM_REGEXP (regexp).
struct EXTEND_BOTTOM {
    static constexpr const char* node_name = "EXTEND_BOTTOM";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    bool regexp = false;
    std::string script;
    std::string source_file;
    tp_patches patches;
    text_list tra_files;
    bool operator==(const EXTEND_BOTTOM&) const = default;
};
struct AT_EXIT {
    static constexpr const char* node_name = "AT_EXIT";
    // The uninstall walk does not run this command. A command meant for uninstalling belongs in
    // AT_UNINSTALL, which has the same field but is walked.
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string command;
    bool operator==(const AT_EXIT&) const = default;
};
struct AT_INTERACTIVE_EXIT {
    static constexpr const char* node_name = "AT_INTERACTIVE_EXIT";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string command;
    bool operator==(const AT_INTERACTIVE_EXIT&) const = default;
};
struct AT_UNINSTALL {
    static constexpr const char* node_name = "AT_UNINSTALL";
    static constexpr at_uninstall uninstall = at_uninstall::walked;
    std::string command;
    bool operator==(const AT_UNINSTALL&) const = default;
};
struct AT_INTERACTIVE_UNINSTALL {
    static constexpr const char* node_name = "AT_INTERACTIVE_UNINSTALL";
    // Walked like AT_UNINSTALL; being a separate type is what lets the walk treat the interactive
    // case differently.
    static constexpr at_uninstall uninstall = at_uninstall::walked;
    std::string command;
    bool operator==(const AT_INTERACTIVE_UNINSTALL&) const = default;
};
struct AT_NOW {
    static constexpr const char* node_name = "AT_NOW";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string command;
    bool operator==(const AT_NOW&) const = default;
};
// Runs only in interactive installations, unlike AT_NOW.
struct AT_INTERACTIVE_NOW {
    static constexpr const char* node_name = "AT_INTERACTIVE_NOW";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string command;
    bool operator==(const AT_INTERACTIVE_NOW&) const = default;
};
struct ADD_KIT {
    static constexpr const char* node_name = "ADD_KIT";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    // Running the action turns this record into further actions, SET_COL among them, so a changed
    // field may also affect the nodes built from it.
    tp_add_kit kit;
    bool operator==(const ADD_KIT&) const = default;
};
struct ADD_MUSIC {
    static constexpr const char* node_name = "ADD_MUSIC";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string music_name;
    std::string file;
    bool operator==(const ADD_MUSIC&) const = default;
};
struct ADD_PROJECTILE {
    static constexpr const char* node_name = "ADD_PROJECTILE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    bool operator==(const ADD_PROJECTILE&) const = default;
};
struct ADD_SPELL {
    static constexpr const char* node_name = "ADD_SPELL";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string file;
    // The type and the level are both expressions and stand side by side, so exchanging them in an
    // initialiser compiles.
    tp_pe spell_type;
    tp_pe level;
    std::string ids_name;
    tp_patches patches;
    tp_when_list when;
    bool operator==(const ADD_SPELL&) const = default;
};
struct STRING_SET {
    static constexpr const char* node_name = "STRING_SET";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::vector<string_set_entry> entries;
    // No value means that no file was written, which is distinct from an empty name. Test for a
    // value before reading it.
    std::optional<std::string> tra_file;
    bool operator==(const STRING_SET&) const = default;
};
struct STRING_SET_EVALUATE {
    static constexpr const char* node_name = "STRING_SET_EVALUATE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::vector<strref_set_entry> entries;
    std::optional<std::string> tra_file;
    bool operator==(const STRING_SET_EVALUATE&) const = default;
};
struct STRING_SET_RANGE {
    static constexpr const char* node_name = "STRING_SET_RANGE";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    // Both ends are expressions, so whether first lies above last cannot be told until they are
    // evaluated.
    tp_pe first, last;
    // Not optional, unlike in STRING_SET: the range has no entries of its own, so its texts must
    // come from a file.
    std::string tra_file;
    bool operator==(const STRING_SET_RANGE&) const = default;
};
// Holds the same message as PRINT; only the type says whether the installation fails or goes on.
struct FAIL {
    static constexpr const char* node_name = "FAIL";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    Dlg::tlk_string message;
    bool operator==(const FAIL&) const = default;
};
struct PRINT {
    static constexpr const char* node_name = "PRINT";
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    Dlg::tlk_string message;
    bool operator==(const PRINT&) const = default;
};
struct ACTION_IF {
    static constexpr const char* node_name = "ACTION_IF";
    // Walked so that actions inside a branch, such as AT_UNINSTALL, are found. Were this nothing,
    // they would be passed over along with the condition.
    static constexpr at_uninstall uninstall = at_uninstall::walked;
    tp_pe condition;
    tp_actions then_actions;
    tp_actions else_actions;
    bool operator==(const ACTION_IF&) const = default;
};
struct UNINSTALL {
    static constexpr const char* node_name = "UNINSTALL";
    // Passed over, so the walk does not reverse the removal of the other component.
    static constexpr at_uninstall uninstall = at_uninstall::nothing;
    std::string tp2_file;
    // An expression, whereas Mod_flag::REQUIRE_COMPONENT holds a fixed number.
    tp_pe component;
    bool operator==(const UNINSTALL&) const = default;
};

// A new action must be listed here once; a type listed twice could no longer be converted to node
// or fetched by type. A default-constructed node holds the first alternative, CLEAR_MEMORY, and
// not an empty state, so an action left unset by mistake looks like a real one. Adding, moving or
// removing alternatives changes index(), so code should select by type and not by position.
struct node
    : std::variant<CLEAR_MEMORY, CLEAR_IDS_MAP, SILENT, VERBOSE, ACTION_BASH_FOR, ACTION_FOR_EACH,
                   ACTION_READLN, COPY_ALL_GAM_FILES, COPY, COPY_LARGE, COPY_RANDOM, RANDOM_SEED,
                   COMPILE, LAUNCH_ACTION_MACRO, REINCLUDE, INCLUDE, LOAD_TRA, INLINED_FILE,
                   DEFINE_ACTION_MACRO, DEFINE_PATCH_MACRO, MAKE_BIFF, MKDIR, OUTER_FOR,
                   OUTER_PATCH, OUTER_PATCH_SAVE, OUTER_SET, OUTER_SPRINT, OUTER_TEXT_SPRINT,
                   OUTER_WHILE, REQUIRE_FILE, FORBID_FILE, APPEND, APPEND_COL, SET_COL, EXTEND_TOP,
                   EXTEND_BOTTOM, AT_EXIT, AT_INTERACTIVE_EXIT, AT_UNINSTALL,
                   AT_INTERACTIVE_UNINSTALL, AT_NOW, AT_INTERACTIVE_NOW, ADD_KIT, ADD_MUSIC,
                   ADD_PROJECTILE, ADD_SPELL, STRING_SET, STRING_SET_EVALUATE, STRING_SET_RANGE,
                   FAIL, PRINT, ACTION_IF, UNINSTALL> {
    using variant::variant;
};

}  // namespace Act
}  // namespace Tp
