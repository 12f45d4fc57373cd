/*
 * Defines the records a parsed patch becomes: plain structs of operands, gathered into one variant
 * that node_ptr holds as const. A filled struct converts to a tp_patch, and code that handles the
 * patch picks the struct out again by type. Patches nest through tp_patches lists, so a loop or an
 * inner patch is itself a tree. Beside its operands each struct carries two compile-time facts,
 * its name and its effect on the contents, which take no part in comparison. Where that effect
 * depends on nested patches or on a flag, a member function supplies the rest.
 */
#pragma once
// TP2 patches (`tp_patch`): the statements that change the contents of one
// file. Included through tp.h.
//
// Each node struct is named by the keyword that writes it (several keywords may
// build one node, told apart by a field) and carries that name as node_name.
// Fields are in the order the grammar fills them. Each node also states what it
// does with the contents (contents_use, below); the build stops at a node that
// does not. A node is a patch once it is in `node`, at the end of this file:
// the checks and the dispatch see only the variant's members.

#include <array>

#include "strings/tlk_string.h"
#include "tp2/language/tp_node.h"
#include "tp2/language/tp_value.h"

namespace Tp {

// The item of ADD_CRE_ITEM and REPLACE_CRE_ITEM.
struct cre_item {
    std::string item;
    // Expressions, not numbers: they are still to be evaluated when the patch runs. A
    // default-built cre_item leaves all three handles empty, and dereferencing an empty handle
    // ends in empty_node(), so whoever builds the record must fill each one.
    tp_pe charges1, charges2, charges3;
    std::string flags;
    std::string slots;
    bool equip = false;          // EQUIP written
    // Stored the other way round from the keyword, unlike equip above: with neither keyword
    // written the pair is equip false and not_two_handed true. Test it without a further negation.
    bool not_two_handed = true;  // false when TWOHANDED is written
    bool operator==(const cre_item&) const = default;
};

// Where ADD_STORE_ITEM puts a new item; FIRST (or nothing) is no position.
enum class store_kind { after, before, last };
// A default-built position means last with no item. It is therefore not the same as having no
// position, which ADD_STORE_ITEM expresses with an empty optional.
struct store_position {
    std::string item;  // empty for last
    store_kind kind = store_kind::last;
    bool operator==(const store_position&) const = default;
};

// What a patch does with the contents it is given, stated by every node as
//   static constexpr contents_use contents = contents_use::...;
// The patches REPLACE_EVALUATE runs for each match rely on it (patch_text.cpp):
// a patch that keeps the buffer changes the very contents being searched, one
// that builds new contents cuts that chain off, and one that sees only
// variables may be given an empty buffer.
enum class contents_use {
    // The strictest promise of the set, because such a patch may be run with an empty buffer. A
    // patch that reads even one byte of the contents belongs under in_place instead.
    variables,  // sees and sets variables only, never the contents (so keeps them too)
    in_place,   // hands back the buffer it was given: read, changed in place or untouched
    rebuilds,   // builds new contents; a patch holding other patches counts as doing so
    // For example, a loop holding just SET and SPRINT counts as variables, but adding a READ_BYTE
    // makes the whole loop count as rebuilds, although READ_BYTE itself is in_place. There is no
    // in_place outcome for a held node.
    held,       // a condition or loop: as `variables` when every patch of its
                // held_patches() is, else rebuilds
    by_fields,  // as the node's contents_by_fields() says
};

namespace Pat {

struct PATCH_SILENT {
    static constexpr const char* node_name = "PATCH_SILENT";
    // It has no operand and leaves the contents untouched, yet it is in_place and not variables. A
    // PATCH_IF that holds it is therefore counted as rebuilds.
    static constexpr contents_use contents = contents_use::in_place;
    // Needed even without fields: node_ptr compares trees through the variant's ==, which requires
    // every alternative to have one. Two nodes of this type are always equal.
    bool operator==(const PATCH_SILENT&) const = default;
};
struct PATCH_VERBOSE {
    static constexpr const char* node_name = "PATCH_VERBOSE";
    static constexpr contents_use contents = contents_use::in_place;
    bool operator==(const PATCH_VERBOSE&) const = default;
};
struct COMPILE_BAF_TO_BCS {
    static constexpr const char* node_name = "COMPILE_BAF_TO_BCS";
    // The contents themselves are the input and the converted form replaces them, which is why the
    // node needs no operand. The same holds for the three conversions that follow.
    static constexpr contents_use contents = contents_use::rebuilds;
    bool operator==(const COMPILE_BAF_TO_BCS&) const = default;
};
struct DECOMPILE_BCS_TO_BAF {
    static constexpr const char* node_name = "DECOMPILE_BCS_TO_BAF";
    static constexpr contents_use contents = contents_use::rebuilds;
    bool operator==(const DECOMPILE_BCS_TO_BAF&) const = default;
};
struct COMPILE_D_TO_DLG {
    static constexpr const char* node_name = "COMPILE_D_TO_DLG";
    static constexpr contents_use contents = contents_use::rebuilds;
    bool operator==(const COMPILE_D_TO_DLG&) const = default;
};
struct DECOMPILE_DLG_TO_D {
    static constexpr const char* node_name = "DECOMPILE_DLG_TO_D";
    static constexpr contents_use contents = contents_use::rebuilds;
    bool operator==(const DECOMPILE_DLG_TO_D&) const = default;
};
struct EVALUATE_BUFFER {
    static constexpr const char* node_name = "EVALUATE_BUFFER";
    static constexpr contents_use contents = contents_use::rebuilds;
    bool operator==(const EVALUATE_BUFFER&) const = default;
};

struct PATCH_BASH_FOR {
    static constexpr const char* node_name = "PATCH_BASH_FOR";
    // A fixed rebuilds, unlike WHILE and FOR: the body is not looked into, so this loop counts as
    // building new contents even when it holds nothing but SET patches. It accordingly offers no
    // held_patches().
    static constexpr contents_use contents = contents_use::rebuilds;
    std::vector<file_set> file_sets;
    tp_patches body;
    bool operator==(const PATCH_BASH_FOR&) const = default;
};
struct PATCH_FOR_EACH {
    static constexpr const char* node_name = "PATCH_FOR_EACH";
    static constexpr contents_use contents = contents_use::rebuilds;
    // A string expression, so the loop variable's name can itself be computed, whereas the items
    // are plain texts kept in source order.
    tp_pe_string variable;
    text_list items;
    tp_patches body;
    bool operator==(const PATCH_FOR_EACH&) const = default;
};
struct SAY {
    static constexpr const char* node_name = "SAY";
    // The text goes into the string table and the contents receive a reference at the offset, so
    // the buffer keeps its length.
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    Dlg::tlk_string text;
    bool operator==(const SAY&) const = default;
};
struct SAY_EVALUATED {
    static constexpr const char* node_name = "SAY_EVALUATED";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    // Plain text here, where SAY holds a tlk_string. The two nodes are separate types for this
    // reason and never compare equal, even at the same offset.
    std::string text;
    bool operator==(const SAY_EVALUATED&) const = default;
};
struct REPLACE {
    static constexpr const char* node_name = "REPLACE";
    static constexpr contents_use contents = contents_use::rebuilds;
    // Three states, not two: an omitted keyword is an empty optional, which differs from a written
    // CASE_INSENSITIVE (false). Testing the optional itself as a bool asks whether a keyword was
    // written, not which one.
    case_mode case_sensitive;
    match_mode exact_match;
    std::string regexp;
    Dlg::tlk_string text;
    bool operator==(const REPLACE&) const = default;
};
struct REPLACE_TEXTUALLY {
    static constexpr const char* node_name = "REPLACE_TEXTUALLY";
    static constexpr contents_use contents = contents_use::rebuilds;
    case_mode case_sensitive;
    match_mode exact_match;
    std::string regexp;
    std::string replacement;
    // Empty when no length was written. When present it holds an expression handle, so there are
    // two layers to open: the optional, then the handle.
    std::optional<tp_pe> length;
    bool operator==(const REPLACE_TEXTUALLY&) const = default;
};
struct REPLACE_EVALUATE {
    static constexpr const char* node_name = "REPLACE_EVALUATE";
    // As a patch run by another REPLACE_EVALUATE, this one builds new contents and so cuts off the
    // outer chain of changes to the buffer being searched.
    static constexpr contents_use contents = contents_use::rebuilds;
    case_mode case_sensitive;
    std::string regexp;
    // Run once for each match, before the replacement text is of use, so variables they set can
    // differ from one match to the next. What each of them states in contents decides whether it
    // acts on the buffer being searched.
    tp_patches patches;
    std::string replacement;
    bool operator==(const REPLACE_EVALUATE&) const = default;
};
struct REPLACE_BCS_BLOCK {
    static constexpr const char* node_name = "REPLACE_BCS_BLOCK";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string old_file;
    std::string new_file;
    bool operator==(const REPLACE_BCS_BLOCK&) const = default;
};
struct REPLACE_BCS_BLOCK_REGEXP {
    static constexpr const char* node_name = "REPLACE_BCS_BLOCK_REGEXP";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string old_file;
    std::string new_file;
    bool operator==(const REPLACE_BCS_BLOCK_REGEXP&) const = default;
};
// copy_file is present only for APPLY_BCS_PATCH_OR_COPY.
struct APPLY_BCS_PATCH {
    static constexpr const char* node_name = "APPLY_BCS_PATCH";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string patch_file;
    // Presence is what tells the two keywords apart, so test the optional and not whether the text
    // is empty: an empty string that is present still means APPLY_BCS_PATCH_OR_COPY.
    std::optional<std::string> copy_file;
    bool operator==(const APPLY_BCS_PATCH&) const = default;
};
struct WRITE_BYTE {
    static constexpr const char* node_name = "WRITE_BYTE";
    static constexpr contents_use contents = contents_use::in_place;
    // Both operands have the same type, so a braced initialiser with the two swapped still
    // compiles. Keep the order offset, then value, here and in the short and long writes, because
    // positional initialisers depend on it.
    tp_pe offset, value;
    bool operator==(const WRITE_BYTE&) const = default;
};
struct WRITE_SHORT {
    static constexpr const char* node_name = "WRITE_SHORT";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset, value;
    bool operator==(const WRITE_SHORT&) const = default;
};
struct WRITE_LONG {
    static constexpr const char* node_name = "WRITE_LONG";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset, value;
    bool operator==(const WRITE_LONG&) const = default;
};
struct GET_STRREF {
    static constexpr const char* node_name = "GET_STRREF";
    // The operand is a string reference given as an expression, not an offset into the contents.
    // Nothing is read from the buffer, unlike READ_STRREF, which takes an offset and is in_place.
    static constexpr contents_use contents = contents_use::variables;
    tp_pe strref;
    std::string variable;
    bool operator==(const GET_STRREF&) const = default;
};
// default_value: the ELSE text.
struct READ_ASCII {
    static constexpr const char* node_name = "READ_ASCII";
    // The read changes just a variable, but it needs the real bytes. Marking it variables would
    // let it be given an empty buffer, where its offset has nothing to point at. The same goes for
    // the other reads by offset.
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    // A plain string, where the numeric reads below hold an expression. An empty but present text
    // is a written ELSE, which is different from no ELSE at all.
    std::optional<std::string> default_value;
    std::optional<tp_pe> length;
    bool operator==(const READ_ASCII&) const = default;
};
struct READ_STRREF {
    static constexpr const char* node_name = "READ_STRREF";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    std::optional<std::string> default_value;
    bool operator==(const READ_STRREF&) const = default;
};
// The numeric reads; default_value is the ELSE value (never for the signed
// byte and short).
struct READ_BYTE {
    static constexpr const char* node_name = "READ_BYTE";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    std::optional<tp_pe> default_value;
    bool operator==(const READ_BYTE&) const = default;
};
struct READ_SBYTE {
    static constexpr const char* node_name = "READ_SBYTE";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    // Kept in the same place as in READ_BYTE, so the numeric reads share one field layout and can
    // be handled by the same generic code, though for this node the optional stays empty.
    std::optional<tp_pe> default_value;
    bool operator==(const READ_SBYTE&) const = default;
};
struct READ_SSHORT {
    static constexpr const char* node_name = "READ_SSHORT";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    std::optional<tp_pe> default_value;
    bool operator==(const READ_SSHORT&) const = default;
};
struct READ_SHORT {
    static constexpr const char* node_name = "READ_SHORT";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    std::optional<tp_pe> default_value;
    bool operator==(const READ_SHORT&) const = default;
};
struct READ_LONG {
    static constexpr const char* node_name = "READ_LONG";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string variable;
    std::optional<tp_pe> default_value;
    bool operator==(const READ_LONG&) const = default;
};
struct PATCH_READLN {
    static constexpr const char* node_name = "PATCH_READLN";
    // Takes no part of the contents, but is still not declared variables, so a loop that holds it
    // counts as rebuilds.
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe_string variable;
    bool operator==(const PATCH_READLN&) const = default;
};
struct LAUNCH_PATCH_MACRO {
    static constexpr const char* node_name = "LAUNCH_PATCH_MACRO";
    // The node knows the macro by name alone and cannot tell what its patches do, so it takes the
    // answer that covers patches holding other patches.
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string macro;
    bool operator==(const LAUNCH_PATCH_MACRO&) const = default;
};
struct ADD_KNOWN_SPELL {
    static constexpr const char* node_name = "ADD_KNOWN_SPELL";
    // Adding an entry makes the contents longer, which cannot be done inside a buffer of fixed
    // length.
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string spell;
    tp_pe level;
    std::string spell_type;
    bool operator==(const ADD_KNOWN_SPELL&) const = default;
};
struct ADD_MEMORIZED_SPELL {
    static constexpr const char* node_name = "ADD_MEMORIZED_SPELL";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string spell;
    tp_pe level;
    std::string spell_type;
    bool operator==(const ADD_MEMORIZED_SPELL&) const = default;
};
struct READ_2DA_ENTRY {
    static constexpr const char* node_name = "READ_2DA_ENTRY";
    static constexpr contents_use contents = contents_use::in_place;
    // Three expressions of one type in a row, so a mix-up compiles without complaint. The row and
    // column come first and the required column count last, an order SET_2DA_ENTRY repeats before
    // its new entry.
    tp_pe row, column, required_columns;
    std::string variable;
    bool operator==(const READ_2DA_ENTRY&) const = default;
};
struct READ_2DA_ENTRIES_NOW {
    static constexpr const char* node_name = "READ_2DA_ENTRIES_NOW";
    // Stated as rebuilds although the single READ_2DA_ENTRY is in_place, so the two are not
    // interchangeable inside a REPLACE_EVALUATE. READ_2DA_ENTRY_FORMER is stated the same way as
    // this one.
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string prefix;
    tp_pe required_columns;
    bool operator==(const READ_2DA_ENTRIES_NOW&) const = default;
};
struct READ_2DA_ENTRY_FORMER {
    static constexpr const char* node_name = "READ_2DA_ENTRY_FORMER";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string prefix;
    tp_pe row, column;
    std::string variable;
    bool operator==(const READ_2DA_ENTRY_FORMER&) const = default;
};
struct COUNT_2DA_ROWS {
    static constexpr const char* node_name = "COUNT_2DA_ROWS";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe required_columns;
    std::string variable;
    bool operator==(const COUNT_2DA_ROWS&) const = default;
};
struct COUNT_2DA_COLS {
    static constexpr const char* node_name = "COUNT_2DA_COLS";
    static constexpr contents_use contents = contents_use::in_place;
    std::string variable;
    bool operator==(const COUNT_2DA_COLS&) const = default;
};
struct COUNT_REGEXP_INSTANCES {
    static constexpr const char* node_name = "COUNT_REGEXP_INSTANCES";
    // Counting searches the contents but leaves them alone, so it keeps the buffer while needing
    // the real one. The two mode fields mean the same as in REPLACE.
    static constexpr contents_use contents = contents_use::in_place;
    case_mode case_sensitive;
    match_mode exact_match;
    std::string regexp;
    std::string variable;
    bool operator==(const COUNT_REGEXP_INSTANCES&) const = default;
};
// variable receives the description of the contents read as an item.
struct DESCRIBE_ITEM {
    static constexpr const char* node_name = "DESCRIBE_ITEM";
    static constexpr contents_use contents = contents_use::in_place;
    std::string variable;
    bool operator==(const DESCRIBE_ITEM&) const = default;
};
struct PATCH_PRINT {
    static constexpr const char* node_name = "PATCH_PRINT";
    static constexpr contents_use contents = contents_use::in_place;
    Dlg::tlk_string message;
    bool operator==(const PATCH_PRINT&) const = default;
};
struct SPRINT {
    static constexpr const char* node_name = "SPRINT";
    // Works from its two operands without the contents, so it may run on an empty buffer. The
    // string patches that follow, up to SNPRINT, make the same promise, and giving one of them
    // access to the contents would require a change of this value.
    static constexpr contents_use contents = contents_use::variables;
    tp_pe_string variable;
    tp_sprint_value value;
    bool operator==(const SPRINT&) const = default;
};
struct TEXT_SPRINT {
    static constexpr const char* node_name = "TEXT_SPRINT";
    static constexpr contents_use contents = contents_use::variables;
    tp_pe_string variable;
    tp_pe_string value;
    bool operator==(const TEXT_SPRINT&) const = default;
};
struct SPACES {
    static constexpr const char* node_name = "SPACES";
    static constexpr contents_use contents = contents_use::variables;
    tp_pe_string variable;
    tp_pe_string text;
    bool operator==(const SPACES&) const = default;
};
struct QUOTE {
    static constexpr const char* node_name = "QUOTE";
    static constexpr contents_use contents = contents_use::variables;
    tp_pe_string variable;
    tp_pe_string text;
    bool operator==(const QUOTE&) const = default;
};
struct TO_LOWER {
    static constexpr const char* node_name = "TO_LOWER";
    static constexpr contents_use contents = contents_use::variables;
    // The one operand is both input and output: the variable named by this expression is read,
    // converted and set again.
    tp_pe_string variable;
    bool operator==(const TO_LOWER&) const = default;
};
struct TO_UPPER {
    static constexpr const char* node_name = "TO_UPPER";
    static constexpr contents_use contents = contents_use::variables;
    tp_pe_string variable;
    bool operator==(const TO_UPPER&) const = default;
};
struct SNPRINT {
    static constexpr const char* node_name = "SNPRINT";
    static constexpr contents_use contents = contents_use::variables;
    // Stands before the variable, the order the grammar fills, while the optional length of
    // WRITE_ASCII comes last.
    tp_pe length;
    tp_pe_string variable;
    tp_sprint_value value;
    bool operator==(const SNPRINT&) const = default;
};
// evaluate: WRITE_EVALUATED_ASCII.
struct WRITE_ASCII {
    static constexpr const char* node_name = "WRITE_ASCII";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string text;
    // One node serves two keywords, so code that handles WRITE_ASCII must look at this flag, and
    // trees that differ just in it are unequal.
    bool evaluate = false;
    std::optional<tp_pe> length;
    bool operator==(const WRITE_ASCII&) const = default;
};
struct WRITE_ASCII_TERMINATED {
    static constexpr const char* node_name = "WRITE_ASCII_TERMINATED";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe offset;
    std::string text;
    bool operator==(const WRITE_ASCII_TERMINATED&) const = default;
};
struct INSERT_BYTES {
    static constexpr const char* node_name = "INSERT_BYTES";
    // The contents change length here and in DELETE_BYTES. For instance, inserting 4 bytes at
    // offset 8 moves what was at 8 to 12, so offsets worked out earlier may no longer fit.
    static constexpr contents_use contents = contents_use::rebuilds;
    tp_pe offset, count;
    bool operator==(const INSERT_BYTES&) const = default;
};
struct DELETE_BYTES {
    static constexpr const char* node_name = "DELETE_BYTES";
    static constexpr contents_use contents = contents_use::rebuilds;
    tp_pe offset, count;
    bool operator==(const DELETE_BYTES&) const = default;
};
// SET and the assignment forms: x += v is SET x (PLUS (x, v)).
struct SET {
    static constexpr const char* node_name = "SET";
    static constexpr contents_use contents = contents_use::variables;
    // The target is named by a string expression, while the old value inside a compound assignment
    // is an ordinary part of the value expression. With x at 5, x += 3 evaluates PLUS of 5 and 3
    // and stores 8.
    tp_pe_string variable;
    tp_pe value;
    bool operator==(const SET&) const = default;
};
// Written LOOKUP_IDS_SYMBOL_OF_INT.
struct SET_IDS_SYMBOL_OF_INT {
    static constexpr const char* node_name = "SET_IDS_SYMBOL_OF_INT";
    static constexpr contents_use contents = contents_use::variables;
    std::string variable;
    std::string ids_file;
    tp_pe value;
    bool operator==(const SET_IDS_SYMBOL_OF_INT&) const = default;
};
struct WHILE {
    static constexpr const char* node_name = "WHILE";
    static constexpr contents_use contents = contents_use::held;
    tp_pe condition;
    tp_patches body;
    // Gives pointers into this node, not copies, so they are valid just as long as the node lives.
    // The array size must match the number of patch lists; the condition is no patch and is left
    // out.
    std::array<const tp_patches*, 1> held_patches() const { return {&body}; }
    bool operator==(const WHILE&) const = default;
};
struct FOR {
    static constexpr const char* node_name = "FOR";
    static constexpr contents_use contents = contents_use::held;
    tp_patches init;
    tp_pe condition;
    tp_patches step;
    tp_patches body;
    // All three lists count. A FOR whose body holds just SET still rebuilds the contents if its
    // step holds an INSERT_BYTES, so a list left out here would make the node claim too much.
    std::array<const tp_patches*, 3> held_patches() const { return {&init, &step, &body}; }
    bool operator==(const FOR&) const = default;
};
struct PATCH_IF {
    static constexpr const char* node_name = "PATCH_IF";
    static constexpr contents_use contents = contents_use::held;
    tp_pe condition;
    tp_patches then_patches;
    // Empty when no ELSE is written. An empty list holds no patch that breaks the rule, so it does
    // not stop the node from counting as variables.
    tp_patches else_patches;
    std::array<const tp_patches*, 2> held_patches() const { return {&then_patches, &else_patches}; }
    bool operator==(const PATCH_IF&) const = default;
};
struct PATCH_REINCLUDE {
    static constexpr const char* node_name = "PATCH_REINCLUDE";
    // Only file names are held, so the effect of the included patches cannot be read from the
    // tree, and the node states rebuilds whatever the files contain. PATCH_INCLUDE does likewise.
    static constexpr contents_use contents = contents_use::rebuilds;
    text_list files;
    bool operator==(const PATCH_REINCLUDE&) const = default;
};
// Also PRETTY_PRINT_2DA, which includes the built-in library file.
struct PATCH_INCLUDE {
    static constexpr const char* node_name = "PATCH_INCLUDE";
    static constexpr contents_use contents = contents_use::rebuilds;
    text_list files;
    bool operator==(const PATCH_INCLUDE&) const = default;
};
struct PATCH_RANDOM_SEED {
    static constexpr const char* node_name = "PATCH_RANDOM_SEED";
    static constexpr contents_use contents = contents_use::in_place;
    tp_pe seed;
    bool operator==(const PATCH_RANDOM_SEED&) const = default;
};
struct INNER_ACTION {
    static constexpr const char* node_name = "INNER_ACTION";
    // It holds actions, not patches, so the rule for patches that hold other patches does not
    // apply: the buffer that comes in is handed back.
    static constexpr contents_use contents = contents_use::in_place;
    tp_actions actions;
    bool operator==(const INNER_ACTION&) const = default;
};
struct INNER_PATCH {
    static constexpr const char* node_name = "INNER_PATCH";
    // Holds patches and is therefore counted as rebuilds, without a look at what they are. The
    // same applies to the file and save forms, so none of the three has held_patches().
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string buffer;
    tp_patches patches;
    bool operator==(const INNER_PATCH&) const = default;
};
struct INNER_PATCH_FILE {
    static constexpr const char* node_name = "INNER_PATCH_FILE";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string file;
    tp_patches patches;
    bool operator==(const INNER_PATCH_FILE&) const = default;
};
struct INNER_PATCH_SAVE {
    static constexpr const char* node_name = "INNER_PATCH_SAVE";
    static constexpr contents_use contents = contents_use::rebuilds;
    // Sets this node apart from INNER_PATCH, whose other two fields it shares: the variable that
    // receives the result of the inner patches.
    std::string variable;
    std::string buffer;
    tp_patches patches;
    bool operator==(const INNER_PATCH_SAVE&) const = default;
};
struct INSERT_2DA_ROW {
    static constexpr const char* node_name = "INSERT_2DA_ROW";
    static constexpr contents_use contents = contents_use::rebuilds;
    tp_pe row, required_columns, row_text;
    bool operator==(const INSERT_2DA_ROW&) const = default;
};
struct SET_2DA_ENTRY {
    static constexpr const char* node_name = "SET_2DA_ENTRY";
    static constexpr contents_use contents = contents_use::rebuilds;
    // The new entry comes last, after the required column count. SET_2DA_ENTRY_LATER has a prefix
    // in front and no column count, so initialisers cannot be carried over from one to the other.
    tp_pe row, column, required_columns, new_entry;
    bool operator==(const SET_2DA_ENTRY&) const = default;
};
struct SET_2DA_ENTRY_LATER {
    static constexpr const char* node_name = "SET_2DA_ENTRY_LATER";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string prefix;
    tp_pe row, column, new_entry;
    bool operator==(const SET_2DA_ENTRY_LATER&) const = default;
};
struct SET_2DA_ENTRIES_NOW {
    static constexpr const char* node_name = "SET_2DA_ENTRIES_NOW";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string prefix;
    tp_pe required_columns;
    bool operator==(const SET_2DA_ENTRIES_NOW&) const = default;
};
// The colour is written before the text but stored after it.
struct ADD_MAP_NOTE {
    static constexpr const char* node_name = "ADD_MAP_NOTE";
    static constexpr contents_use contents = contents_use::rebuilds;
    tp_pe x, y;
    Dlg::tlk_string text;
    // Last in the struct, so a braced initialiser must give it after the text, whatever order the
    // source uses.
    std::string colour;
    bool operator==(const ADD_MAP_NOTE&) const = default;
};
// Also ADD_GAME_NPC.
struct PATCH_GAM {
    static constexpr const char* node_name = "PATCH_GAM";
    static constexpr contents_use contents = contents_use::in_place;
    std::string creature;
    std::string area;
    tp_pe x, y;
    bool operator==(const PATCH_GAM&) const = default;
};
struct ADD_CRE_ITEM {
    static constexpr const char* node_name = "ADD_CRE_ITEM";
    static constexpr contents_use contents = contents_use::rebuilds;
    cre_item item;
    bool operator==(const ADD_CRE_ITEM&) const = default;
};
struct REPLACE_CRE_ITEM {
    static constexpr const char* node_name = "REPLACE_CRE_ITEM";
    static constexpr contents_use contents = contents_use::rebuilds;
    cre_item item;
    bool operator==(const REPLACE_CRE_ITEM&) const = default;
};
struct ADD_STORE_ITEM {
    static constexpr const char* node_name = "ADD_STORE_ITEM";
    static constexpr contents_use contents = contents_use::rebuilds;
    // Inverted like not_two_handed: the default true stands for a plus sign that was not written.
    bool no_plus = true;  // false when the plus sign is written
    std::string item;
    // Empty for FIRST or no position at all. Do not replace it with a default store_position,
    // which means last and would move the item to the other end.
    std::optional<store_position> position;
    tp_pe charges1, charges2, charges3;
    std::string flags;
    tp_pe stock;
    std::optional<std::string> extra;
    bool operator==(const ADD_STORE_ITEM&) const = default;
};
// The names of the REMOVE_ patches are upper-cased by the grammar, except those
// of REMOVE_MEMORIZED_SPELL.
struct REMOVE_CRE_ITEM {
    static constexpr const char* node_name = "REMOVE_CRE_ITEM";
    // In place, while REMOVE_KNOWN_SPELL and REMOVE_MEMORIZED_SPELL rebuild. Among the removing
    // patches the statement has to be checked node by node and cannot be taken from a neighbour.
    static constexpr contents_use contents = contents_use::in_place;
    text_list items;
    bool operator==(const REMOVE_CRE_ITEM&) const = default;
};
struct REMOVE_KNOWN_SPELL {
    static constexpr const char* node_name = "REMOVE_KNOWN_SPELL";
    static constexpr contents_use contents = contents_use::rebuilds;
    text_list spells;
    bool operator==(const REMOVE_KNOWN_SPELL&) const = default;
};
struct REMOVE_MEMORIZED_SPELL {
    static constexpr const char* node_name = "REMOVE_MEMORIZED_SPELL";
    static constexpr contents_use contents = contents_use::rebuilds;
    text_list spells;
    bool operator==(const REMOVE_MEMORIZED_SPELL&) const = default;
};
struct REMOVE_STORE_ITEM {
    static constexpr const char* node_name = "REMOVE_STORE_ITEM";
    static constexpr contents_use contents = contents_use::in_place;
    text_list items;
    bool operator==(const REMOVE_STORE_ITEM&) const = default;
};
// insert: INSERT_FILE.
struct WRITE_FILE {
    static constexpr const char* node_name = "WRITE_FILE";
    // The effect cannot be a constant, since one type covers both overwriting and inserting. This
    // value sends the reader of contents on to contents_by_fields(), which needs an actual node
    // and not just its type.
    static constexpr contents_use contents = contents_use::by_fields;
    tp_pe offset;
    std::string file;
    bool insert = false;
    // INSERT_FILE makes the contents longer.
    contents_use contents_by_fields() const {
        // The answer is always one of the two definite values, never by_fields again, so one call
        // settles it: a default-built node gives in_place, and one with insert set gives rebuilds.
        return insert ? contents_use::rebuilds : contents_use::in_place;
    }
    bool operator==(const WRITE_FILE&) const = default;
};
// evaluate: APPEND_FILE_EVALUATE.
struct APPEND_FILE {
    static constexpr const char* node_name = "APPEND_FILE";
    static constexpr contents_use contents = contents_use::rebuilds;
    std::string file;
    bool evaluate = false;
    bool operator==(const APPEND_FILE&) const = default;
};

// A struct derived from the variant and not an alias, so that tp_node.h can declare it ahead and
// handles to it can be used inside its own alternatives. The inherited constructors let node_ptr
// build a chosen alternative through std::in_place_type. A new patch needs its name, its contents
// statement, an == and one entry in this list; listing a type twice would make std::get_if by type
// fail to compile. The order sets the variant's indexes and the order in which check_each_node
// visits the nodes.
struct node
    : std::variant<
          PATCH_SILENT, PATCH_VERBOSE, COMPILE_BAF_TO_BCS, DECOMPILE_BCS_TO_BAF, COMPILE_D_TO_DLG,
          DECOMPILE_DLG_TO_D, EVALUATE_BUFFER, PATCH_BASH_FOR, PATCH_FOR_EACH, SAY, SAY_EVALUATED,
          REPLACE, REPLACE_TEXTUALLY, REPLACE_EVALUATE, REPLACE_BCS_BLOCK, REPLACE_BCS_BLOCK_REGEXP,
          APPLY_BCS_PATCH, WRITE_BYTE, WRITE_SHORT, WRITE_LONG, GET_STRREF, READ_ASCII, READ_STRREF,
          READ_BYTE, READ_SBYTE, READ_SSHORT, READ_SHORT, READ_LONG, PATCH_READLN,
          LAUNCH_PATCH_MACRO, ADD_KNOWN_SPELL, ADD_MEMORIZED_SPELL, READ_2DA_ENTRY,
          READ_2DA_ENTRIES_NOW, READ_2DA_ENTRY_FORMER, COUNT_2DA_ROWS, COUNT_2DA_COLS,
          COUNT_REGEXP_INSTANCES, DESCRIBE_ITEM, PATCH_PRINT, SPRINT, TEXT_SPRINT, SPACES, QUOTE,
          TO_LOWER, TO_UPPER, SNPRINT, WRITE_ASCII, WRITE_ASCII_TERMINATED, INSERT_BYTES,
          DELETE_BYTES, SET, SET_IDS_SYMBOL_OF_INT, WHILE, FOR, PATCH_IF, PATCH_REINCLUDE,
          PATCH_INCLUDE, PATCH_RANDOM_SEED, INNER_ACTION, INNER_PATCH, INNER_PATCH_FILE,
          INNER_PATCH_SAVE, INSERT_2DA_ROW, SET_2DA_ENTRY, SET_2DA_ENTRY_LATER, SET_2DA_ENTRIES_NOW,
          ADD_MAP_NOTE, PATCH_GAM, ADD_CRE_ITEM, REPLACE_CRE_ITEM, ADD_STORE_ITEM, REMOVE_CRE_ITEM,
          REMOVE_KNOWN_SPELL, REMOVE_MEMORIZED_SPELL, REMOVE_STORE_ITEM, WRITE_FILE, APPEND_FILE> {
    using variant::variant;
};

}  // namespace Pat
}  // namespace Tp
