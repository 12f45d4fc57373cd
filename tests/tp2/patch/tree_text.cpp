/*
 * Turns TP2 syntax trees into text that names each node and lists its fields, so that trees can be
 * compared or read as strings. The public functions at the end dereference a tree handle and use
 * std::visit to pick the overload for the node inside; that overload hands the node's name and
 * fields to node. Components and whole files are not variants, so their text is put together by
 * hand from the text of their parts. The code keeps no state, and the result depends on the tree
 * alone.
 */
#include "tp2/patch/tree_text.h"

namespace Tree_text {

namespace {

// std::visit needs a callable overload for every alternative of the variant, so a new patch type
// with fields stops the build until it gets one here. A new field in an existing type does not: it
// stays out of the text until it is added to the node call by hand, and two trees that differ only
// in that field then read the same.
struct patch_text {
    // Takes the patch types that have no data members, which need nothing but their node_name.
    // When such a type gains a field, std::is_empty_v turns false, this template drops out, and
    // the build asks for an overload that shows the field.
    template <class T>
    requires(std::is_empty_v<T>) std::string operator()(const T&) const { return T::node_name; }
    std::string operator()(const Pat::PATCH_BASH_FOR& p) const {
        return node("PATCH_BASH_FOR", p.file_sets, p.body);
    }
    std::string operator()(const Pat::PATCH_FOR_EACH& p) const {
        return node("PATCH_FOR_EACH", p.variable, p.items, p.body);
    }
    std::string operator()(const Pat::SAY& p) const { return node("SAY", p.offset, p.text); }
    std::string operator()(const Pat::SAY_EVALUATED& p) const {
        return node("SAY_EVALUATED", p.offset, p.text);
    }
    // The two flags come before the texts. They have to be shown, since the same regexp and text
    // with another flag is a different tree. REPLACE_EVALUATE below has no exact_match, so its
    // second field is already the regexp.
    std::string operator()(const Pat::REPLACE& p) const {
        return node("REPLACE", p.case_sensitive, p.exact_match, p.regexp, p.text);
    }
    std::string operator()(const Pat::REPLACE_TEXTUALLY& p) const {
        return node("REPLACE_TEXTUALLY", p.case_sensitive, p.exact_match, p.regexp, p.replacement,
                    p.length);
    }
    std::string operator()(const Pat::REPLACE_EVALUATE& p) const {
        return node("REPLACE_EVALUATE", p.case_sensitive, p.regexp, p.patches, p.replacement);
    }
    std::string operator()(const Pat::REPLACE_BCS_BLOCK& p) const {
        return node("REPLACE_BCS_BLOCK", p.old_file, p.new_file);
    }
    std::string operator()(const Pat::REPLACE_BCS_BLOCK_REGEXP& p) const {
        return node("REPLACE_BCS_BLOCK_REGEXP", p.old_file, p.new_file);
    }
    std::string operator()(const Pat::APPLY_BCS_PATCH& p) const {
        return node("APPLY_BCS_PATCH", p.patch_file, p.copy_file);
    }
    // The three WRITE overloads pass the same two fields, so the name is all that tells a byte
    // write from a short or a long one at the same offset.
    std::string operator()(const Pat::WRITE_BYTE& p) const {
        return node("WRITE_BYTE", p.offset, p.value);
    }
    std::string operator()(const Pat::WRITE_SHORT& p) const {
        return node("WRITE_SHORT", p.offset, p.value);
    }
    std::string operator()(const Pat::WRITE_LONG& p) const {
        return node("WRITE_LONG", p.offset, p.value);
    }
    std::string operator()(const Pat::GET_STRREF& p) const {
        return node("GET_STRREF", p.strref, p.variable);
    }
    // The length comes last, after the default, so the first three fields line up with those of
    // the other READ patches.
    std::string operator()(const Pat::READ_ASCII& p) const {
        return node("READ_ASCII", p.offset, p.variable, p.default_value, p.length);
    }
    std::string operator()(const Pat::READ_STRREF& p) const {
        return node("READ_STRREF", p.offset, p.variable, p.default_value);
    }
    // These five types have the same three fields, so one body serves them and the name comes from
    // the type. The list is explicit: another type of the same shape is not picked up until it is
    // named here. It cannot clash with the template for empty types, because a type with these
    // fields is not empty.
    template <class T>
    requires(std::is_same_v<T, Pat::READ_BYTE> || std::is_same_v<T, Pat::READ_SBYTE> ||
             std::is_same_v<T, Pat::READ_SHORT> || std::is_same_v<T, Pat::READ_SSHORT> ||
             std::is_same_v<T, Pat::READ_LONG>) std::string
    operator()(const T& p) const {
        return node(T::node_name, p.offset, p.variable, p.default_value);
    }
    std::string operator()(const Pat::PATCH_READLN& p) const {
        return node("PATCH_READLN", p.variable);
    }
    std::string operator()(const Pat::LAUNCH_PATCH_MACRO& p) const {
        return node("LAUNCH_PATCH_MACRO", p.macro);
    }
    std::string operator()(const Pat::ADD_KNOWN_SPELL& p) const {
        return node("ADD_KNOWN_SPELL", p.spell, p.level, p.spell_type);
    }
    std::string operator()(const Pat::ADD_MEMORIZED_SPELL& p) const {
        return node("ADD_MEMORIZED_SPELL", p.spell, p.level, p.spell_type);
    }
    // Row and column come before required_columns, and the variable that takes the result comes
    // last. SET_2DA_ENTRY keeps the same order, with new_entry in the last place.
    std::string operator()(const Pat::READ_2DA_ENTRY& p) const {
        return node("READ_2DA_ENTRY", p.row, p.column, p.required_columns, p.variable);
    }
    std::string operator()(const Pat::READ_2DA_ENTRIES_NOW& p) const {
        return node("READ_2DA_ENTRIES_NOW", p.prefix, p.required_columns);
    }
    // Unlike READ_2DA_ENTRY this starts with the prefix and has no required_columns, which is
    // shown with READ_2DA_ENTRIES_NOW instead. The pair SET_2DA_ENTRY_LATER and
    // SET_2DA_ENTRIES_NOW is split in the same way.
    std::string operator()(const Pat::READ_2DA_ENTRY_FORMER& p) const {
        return node("READ_2DA_ENTRY_FORMER", p.prefix, p.row, p.column, p.variable);
    }
    std::string operator()(const Pat::COUNT_2DA_ROWS& p) const {
        return node("COUNT_2DA_ROWS", p.required_columns, p.variable);
    }
    std::string operator()(const Pat::COUNT_2DA_COLS& p) const {
        return node("COUNT_2DA_COLS", p.variable);
    }
    std::string operator()(const Pat::COUNT_REGEXP_INSTANCES& p) const {
        return node("COUNT_REGEXP_INSTANCES", p.case_sensitive, p.exact_match, p.regexp,
                    p.variable);
    }
    std::string operator()(const Pat::DESCRIBE_ITEM& p) const {
        return node("DESCRIBE_ITEM", p.variable);
    }
    std::string operator()(const Pat::PATCH_PRINT& p) const {
        return node("PATCH_PRINT", p.message);
    }
    std::string operator()(const Pat::SPRINT& p) const {
        return node("SPRINT", p.variable, p.value);
    }
    std::string operator()(const Pat::TEXT_SPRINT& p) const {
        return node("TEXT_SPRINT", p.variable, p.value);
    }
    std::string operator()(const Pat::SPACES& p) const {
        return node("SPACES", p.variable, p.text);
    }
    std::string operator()(const Pat::QUOTE& p) const { return node("QUOTE", p.variable, p.text); }
    std::string operator()(const Pat::TO_LOWER& p) const { return node("TO_LOWER", p.variable); }
    std::string operator()(const Pat::TO_UPPER& p) const { return node("TO_UPPER", p.variable); }
    // The length goes first here, while WRITE_ASCII and READ_ASCII put it last. The order of the
    // fields is part of the text, so changing it changes every string that contains such a node.
    std::string operator()(const Pat::SNPRINT& p) const {
        return node("SNPRINT", p.length, p.variable, p.value);
    }
    std::string operator()(const Pat::WRITE_ASCII& p) const {
        return node("WRITE_ASCII", p.offset, p.text, p.evaluate, p.length);
    }
    std::string operator()(const Pat::WRITE_ASCII_TERMINATED& p) const {
        return node("WRITE_ASCII_TERMINATED", p.offset, p.text);
    }
    std::string operator()(const Pat::INSERT_BYTES& p) const {
        return node("INSERT_BYTES", p.offset, p.count);
    }
    std::string operator()(const Pat::DELETE_BYTES& p) const {
        return node("DELETE_BYTES", p.offset, p.count);
    }
    std::string operator()(const Pat::SET& p) const { return node("SET", p.variable, p.value); }
    std::string operator()(const Pat::SET_IDS_SYMBOL_OF_INT& p) const {
        return node("SET_IDS_SYMBOL_OF_INT", p.variable, p.ids_file, p.value);
    }
    std::string operator()(const Pat::WHILE& p) const { return node("WHILE", p.condition, p.body); }
    // The step stands before the body, as in a written for loop. OUTER_FOR uses the same order for
    // the action form.
    std::string operator()(const Pat::FOR& p) const {
        return node("FOR", p.init, p.condition, p.step, p.body);
    }
    // The else list is passed on even when it is empty, so the node has three fields whether or
    // not there is an else branch.
    std::string operator()(const Pat::PATCH_IF& p) const {
        return node("PATCH_IF", p.condition, p.then_patches, p.else_patches);
    }
    std::string operator()(const Pat::PATCH_REINCLUDE& p) const {
        return node("PATCH_REINCLUDE", p.files);
    }
    std::string operator()(const Pat::PATCH_INCLUDE& p) const {
        return node("PATCH_INCLUDE", p.files);
    }
    std::string operator()(const Pat::PATCH_RANDOM_SEED& p) const {
        return node("PATCH_RANDOM_SEED", p.seed);
    }
    // Patches and actions nest in each other: this patch holds actions, and Act::OUTER_PATCH holds
    // patches. A change to how one kind reads can therefore show up inside the text of the other.
    std::string operator()(const Pat::INNER_ACTION& p) const {
        return node("INNER_ACTION", p.actions);
    }
    std::string operator()(const Pat::INNER_PATCH& p) const {
        return node("INNER_PATCH", p.buffer, p.patches);
    }
    std::string operator()(const Pat::INNER_PATCH_FILE& p) const {
        return node("INNER_PATCH_FILE", p.file, p.patches);
    }
    std::string operator()(const Pat::INNER_PATCH_SAVE& p) const {
        return node("INNER_PATCH_SAVE", p.variable, p.buffer, p.patches);
    }
    std::string operator()(const Pat::INSERT_2DA_ROW& p) const {
        return node("INSERT_2DA_ROW", p.row, p.required_columns, p.row_text);
    }
    std::string operator()(const Pat::SET_2DA_ENTRY& p) const {
        return node("SET_2DA_ENTRY", p.row, p.column, p.required_columns, p.new_entry);
    }
    std::string operator()(const Pat::SET_2DA_ENTRY_LATER& p) const {
        return node("SET_2DA_ENTRY_LATER", p.prefix, p.row, p.column, p.new_entry);
    }
    std::string operator()(const Pat::SET_2DA_ENTRIES_NOW& p) const {
        return node("SET_2DA_ENTRIES_NOW", p.prefix, p.required_columns);
    }
    std::string operator()(const Pat::ADD_MAP_NOTE& p) const {
        return node("ADD_MAP_NOTE", p.x, p.y, p.text, p.colour);
    }
    std::string operator()(const Pat::PATCH_GAM& p) const {
        return node("PATCH_GAM", p.creature, p.area, p.x, p.y);
    }
    std::string operator()(const Pat::ADD_CRE_ITEM& p) const {
        return node("ADD_CRE_ITEM", p.item);
    }
    std::string operator()(const Pat::REPLACE_CRE_ITEM& p) const {
        return node("REPLACE_CRE_ITEM", p.item);
    }
    // All nine fields are passed one by one, with the three charges kept apart, so items that
    // differ in a single charge do not read the same.
    std::string operator()(const Pat::ADD_STORE_ITEM& p) const {
        return node("ADD_STORE_ITEM", p.no_plus, p.item, p.position, p.charges1, p.charges2,
                    p.charges3, p.flags, p.stock, p.extra);
    }
    std::string operator()(const Pat::REMOVE_CRE_ITEM& p) const {
        return node("REMOVE_CRE_ITEM", p.items);
    }
    std::string operator()(const Pat::REMOVE_KNOWN_SPELL& p) const {
        return node("REMOVE_KNOWN_SPELL", p.spells);
    }
    std::string operator()(const Pat::REMOVE_MEMORIZED_SPELL& p) const {
        return node("REMOVE_MEMORIZED_SPELL", p.spells);
    }
    std::string operator()(const Pat::REMOVE_STORE_ITEM& p) const {
        return node("REMOVE_STORE_ITEM", p.items);
    }
    std::string operator()(const Pat::WRITE_FILE& p) const {
        return node("WRITE_FILE", p.offset, p.file, p.insert);
    }
    std::string operator()(const Pat::APPEND_FILE& p) const {
        return node("APPEND_FILE", p.file, p.evaluate);
    }
};

// Works as patch_text does, for actions. The names written here follow the node types, so they are
// more exact than the labels of action_to_str: EXTEND_TOP and EXTEND_BOTTOM stay distinct here,
// and ACTION_IF keeps its own name.
struct action_text {
    template <class T>
    requires(std::is_empty_v<T>) std::string operator()(const T&) const { return T::node_name; }
    std::string operator()(const Act::ACTION_BASH_FOR& a) const {
        return node("ACTION_BASH_FOR", a.file_sets, a.body);
    }
    std::string operator()(const Act::ACTION_FOR_EACH& a) const {
        return node("ACTION_FOR_EACH", a.variable, a.items, a.body);
    }
    std::string operator()(const Act::ACTION_READLN& a) const {
        return node("ACTION_READLN", a.variable);
    }
    std::string operator()(const Act::COPY_ALL_GAM_FILES& a) const {
        return node("COPY_ALL_GAM_FILES", a.patches, a.when);
    }
    // The fields sit one level down in a tp_copy, which is opened here so that they read as fields
    // of COPY itself. The three leading flags tell apart copies that action_to_str would label
    // alike.
    std::string operator()(const Act::COPY& a) const {
        const tp_copy& c = a.copy;
        return node("COPY", c.copy_existing, c.copy_regexp, c.copy_glob, c.copy_pairs,
                    c.copy_patches, c.copy_when, c.copy_backup, c.copy_deferred, c.copy_to_inlined);
    }
    std::string operator()(const Act::COPY_LARGE& a) const {
        return node("COPY_LARGE", a.glob, a.pairs, a.backup);
    }
    std::string operator()(const Act::COPY_RANDOM& a) const {
        return node("COPY_RANDOM", a.groups, a.patches, a.when);
    }
    std::string operator()(const Act::RANDOM_SEED& a) const { return node("RANDOM_SEED", a.seed); }
    std::string operator()(const Act::COMPILE& a) const {
        return node("COMPILE", a.evaluate, a.files, a.tra_files);
    }
    std::string operator()(const Act::LAUNCH_ACTION_MACRO& a) const {
        return node("LAUNCH_ACTION_MACRO", a.macro);
    }
    std::string operator()(const Act::REINCLUDE& a) const { return node("REINCLUDE", a.files); }
    std::string operator()(const Act::INCLUDE& a) const { return node("INCLUDE", a.files); }
    std::string operator()(const Act::LOAD_TRA& a) const { return node("LOAD_TRA", a.files); }
    // The contents are passed whole, not shortened, so two inlined files with the same name but
    // different contents give different text.
    std::string operator()(const Act::INLINED_FILE& a) const {
        return node("INLINED_FILE", a.file_name, a.contents);
    }
    // Flag::DEFINE_ACTION_MACRO gives the same name and the same order of fields, so a macro
    // defined by a flag reads like one defined by an action. Keep the two overloads in step, and
    // likewise the pair for patch macros.
    std::string operator()(const Act::DEFINE_ACTION_MACRO& a) const {
        return node("DEFINE_ACTION_MACRO", a.macro, a.locals, a.body);
    }
    std::string operator()(const Act::DEFINE_PATCH_MACRO& a) const {
        return node("DEFINE_PATCH_MACRO", a.macro, a.locals, a.body);
    }
    std::string operator()(const Act::MAKE_BIFF& a) const {
        return node("MAKE_BIFF", a.biff_name, a.file_sets);
    }
    std::string operator()(const Act::MKDIR& a) const { return node("MKDIR", a.folders); }
    std::string operator()(const Act::OUTER_FOR& a) const {
        return node("OUTER_FOR", a.init, a.condition, a.step, a.body);
    }
    std::string operator()(const Act::OUTER_PATCH& a) const {
        return node("OUTER_PATCH", a.buffer, a.patches);
    }
    std::string operator()(const Act::OUTER_PATCH_SAVE& a) const {
        return node("OUTER_PATCH_SAVE", a.variable, a.buffer, a.patches);
    }
    std::string operator()(const Act::OUTER_SET& a) const {
        return node("OUTER_SET", a.variable, a.value);
    }
    std::string operator()(const Act::OUTER_SPRINT& a) const {
        return node("OUTER_SPRINT", a.variable, a.value);
    }
    std::string operator()(const Act::OUTER_TEXT_SPRINT& a) const {
        return node("OUTER_TEXT_SPRINT", a.variable, a.value);
    }
    std::string operator()(const Act::OUTER_WHILE& a) const {
        return node("OUTER_WHILE", a.condition, a.body);
    }
    std::string operator()(const Act::REQUIRE_FILE& a) const {
        return node("REQUIRE_FILE", a.file, a.message);
    }
    std::string operator()(const Act::FORBID_FILE& a) const {
        return node("FORBID_FILE", a.file, a.message);
    }
    std::string operator()(const Act::APPEND& a) const {
        return node("APPEND", a.file, a.text, a.when, a.in_game);
    }
    // leading_blanks pushes the condition to fourth place, where APPEND has it third and ends with
    // in_game.
    std::string operator()(const Act::APPEND_COL& a) const {
        return node("APPEND_COL", a.file, a.text, a.leading_blanks, a.when);
    }
    std::string operator()(const Act::SET_COL& a) const {
        return node("SET_COL", a.file, a.entries, a.column);
    }
    std::string operator()(const Act::EXTEND_TOP& a) const {
        return node("EXTEND_TOP", a.regexp, a.script, a.source_file, a.patches, a.tra_files);
    }
    std::string operator()(const Act::EXTEND_BOTTOM& a) const {
        return node("EXTEND_BOTTOM", a.regexp, a.script, a.source_file, a.patches, a.tra_files);
    }
    // The six AT_ actions carry just a command, so node_name is what keeps them apart. As with the
    // READ patches, a new type of this shape must be added to the list.
    template <class T>
    requires(std::is_same_v<T, Act::AT_EXIT> || std::is_same_v<T, Act::AT_INTERACTIVE_EXIT> ||
             std::is_same_v<T, Act::AT_UNINSTALL> ||
             std::is_same_v<T, Act::AT_INTERACTIVE_UNINSTALL> || std::is_same_v<T, Act::AT_NOW> ||
             std::is_same_v<T, Act::AT_INTERACTIVE_NOW>) std::string
    operator()(const T& a) const {
        return node(T::node_name, a.command);
    }
    // Opens the nested tp_add_kit and passes its 17 fields in a fixed order. They carry no labels
    // in this call, so a field put in the wrong place would be hard to notice in the text.
    std::string operator()(const Act::ADD_KIT& a) const {
        const tp_add_kit& k = a.kit;
        return node("ADD_KIT", k.kit_name, k.kit_clasweap, k.kit_weapprof, k.kit_abclasrq,
                    k.kit_abclsmod, k.kit_abdcdsrq, k.kit_abdcscrq, k.kit_dualclas, k.kit_alignmnt,
                    k.kit_clab, k.kit_tables, k.kit_lower, k.kit_mixed, k.kit_help,
                    k.kit_kitlist_tail, k.kit_25stweap, k.kit_luabbr);
    }
    std::string operator()(const Act::ADD_MUSIC& a) const {
        return node("ADD_MUSIC", a.music_name, a.file);
    }
    std::string operator()(const Act::ADD_PROJECTILE& a) const {
        return node("ADD_PROJECTILE", a.file);
    }
    std::string operator()(const Act::ADD_SPELL& a) const {
        return node("ADD_SPELL", a.file, a.spell_type, a.level, a.ids_name, a.patches, a.when);
    }
    std::string operator()(const Act::STRING_SET& a) const {
        return node("STRING_SET", a.entries, a.tra_file);
    }
    std::string operator()(const Act::STRING_SET_EVALUATE& a) const {
        return node("STRING_SET_EVALUATE", a.entries, a.tra_file);
    }
    std::string operator()(const Act::STRING_SET_RANGE& a) const {
        return node("STRING_SET_RANGE", a.first, a.last, a.tra_file);
    }
    std::string operator()(const Act::FAIL& a) const { return node("FAIL", a.message); }
    std::string operator()(const Act::PRINT& a) const { return node("PRINT", a.message); }
    std::string operator()(const Act::ACTION_IF& a) const {
        return node("ACTION_IF", a.condition, a.then_actions, a.else_actions);
    }
    std::string operator()(const Act::UNINSTALL& a) const {
        return node("UNINSTALL", a.tp2_file, a.component);
    }
};

// Conditions appear as fields of other nodes, such as copy_when in COPY, so they are reached
// through field and not text.
struct when_text {
    std::string operator()(const When::BUT_ONLY_IF_IT_CHANGES&) const {
        return "BUT_ONLY_IF_IT_CHANGES";
    }
    std::string operator()(const When::IF& w) const { return node("IF", w.regexp); }
    std::string operator()(const When::UNLESS& w) const { return node("UNLESS", w.regexp); }
    std::string operator()(const When::IF_SIZE_IS& w) const { return node("IF_SIZE_IS", w.size); }
    std::string operator()(const When::IF_EVAL& w) const { return node("IF_EVAL", w.condition); }
};

// Declarations of local variables, as found in the locals of the macro definitions. The name of
// the node keeps the three kinds apart, since each has the same two fields.
struct local_text {
    std::string operator()(const Local::LOCAL_SET& l) const {
        return node("LOCAL_SET", l.variable, l.value);
    }
    std::string operator()(const Local::LOCAL_SPRINT& l) const {
        return node("LOCAL_SPRINT", l.variable, l.value);
    }
    std::string operator()(const Local::LOCAL_TEXT_SPRINT& l) const {
        return node("LOCAL_TEXT_SPRINT", l.variable, l.value);
    }
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new style. Without a case of its own, such a style would read as NONE.
const char* style_name(Load::script_style s) {
    switch (s) {
        case Load::script_style::BG:
            return "BG";
        case Load::script_style::IWD1:
            return "IWD1";
        case Load::script_style::IWD2:
            return "IWD2";
        case Load::script_style::PST:
            return "PST";
        // Leaves the switch for the return below, which also covers a value outside the
        // enumerators, so the function returns a string in every case.
        case Load::script_style::NONE:
            break;
    }
    return "NONE";
}

// No template covers the flags without fields here, so each of them needs its own overload, even a
// new one that has nothing but a name.
struct flag_text {
    std::string operator()(const Flag::ASK_EVERY_COMPONENT&) const { return "ASK_EVERY_COMPONENT"; }
    std::string operator()(const Flag::AUTO_TRA& f) const { return node("AUTO_TRA", f.directory); }
    std::string operator()(const Flag::NO_IF_EVAL_BUG&) const { return "NO_IF_EVAL_BUG"; }
    std::string operator()(const Flag::MENU_STYLE& f) const { return node("MENU_STYLE", f.style); }
    std::string operator()(const Flag::ALWAYS& f) const { return node("ALWAYS", f.actions); }
    std::string operator()(const Flag::DEFINE_ACTION_MACRO& f) const {
        return node("DEFINE_ACTION_MACRO", f.macro, f.locals, f.body);
    }
    std::string operator()(const Flag::DEFINE_PATCH_MACRO& f) const {
        return node("DEFINE_PATCH_MACRO", f.macro, f.locals, f.body);
    }
    std::string operator()(const Flag::ALLOW_MISSING& f) const {
        return node("ALLOW_MISSING", f.files);
    }
    // The style is an enumerator, so its name is looked up and the text is built by hand:
    // script_style::BG gives SCRIPT_STYLE(BG). The first literal is made a std::string because two
    // character pointers cannot be added.
    std::string operator()(const Flag::SCRIPT_STYLE& f) const {
        return std::string("SCRIPT_STYLE(") + style_name(f.style) + ")";
    }
    std::string operator()(const Flag::LOAD& f) const { return node("LOAD", f.macros); }
};

// The flags of a single component, as opposed to those of the whole file in flag_text. Here too
// each type has an overload of its own.
struct mod_flag_text {
    std::string operator()(const Mod_flag::NO_LOG_RECORD&) const { return "NO_LOG_RECORD"; }
    std::string operator()(const Mod_flag::INSTALL_BY_DEFAULT&) const {
        return "INSTALL_BY_DEFAULT";
    }
    std::string operator()(const Mod_flag::DEPRECATED& f) const {
        return node("DEPRECATED", f.message);
    }
    std::string operator()(const Mod_flag::REQUIRE_COMPONENT& f) const {
        return node("REQUIRE_COMPONENT", f.tp2_file, f.component, f.message);
    }
    std::string operator()(const Mod_flag::FORBID_COMPONENT& f) const {
        return node("FORBID_COMPONENT", f.tp2_file, f.component, f.message);
    }
    std::string operator()(const Mod_flag::REQUIRE_PREDICATE& f) const {
        return node("REQUIRE_PREDICATE", f.condition, f.message);
    }
    // The group is shown together with the condition and the forced flag, so subcomponents of one
    // group still differ in the text when either of those does.
    std::string operator()(const Mod_flag::SUBCOMPONENT& f) const {
        return node("SUBCOMPONENT", f.group, f.condition, f.forced);
    }
    std::string operator()(const Mod_flag::DESIGNATED& f) const {
        return node("DESIGNATED", f.component);
    }
    std::string operator()(const Mod_flag::GROUP& f) const { return node("GROUP", f.group); }
};

}  // namespace

// The handle is dereferenced without a test, so it must hold a node. The same goes for the other
// functions here that visit a variant.
std::string text(const tp_patch& p) {
    return std::visit(patch_text{}, *p);
}
std::string text(const tp_action& a) {
    return std::visit(action_text{}, *a);
}
std::string field(const tp_when& w) {
    return std::visit(when_text{}, *w);
}
std::string field(const tp_local_decl& l) {
    return std::visit(local_text{}, *l);
}
std::string text(const tp_flag& f) {
    return std::visit(flag_text{}, *f);
}
std::string text(const tp_mod_flag& f) {
    return std::visit(mod_flag_text{}, *f);
}

// The result has the form BEGIN(name, [flags], actions). The brackets stay when there are no
// flags, so the actions are found in the same place either way.
std::string text(const tp_mod& m) {
    std::string flags = "[";
    for (std::size_t i = 0; i < m.mod_flags.size(); ++i) {
        // The separator goes before each flag but the first, which avoids a trailing one:
        // NO_LOG_RECORD and INSTALL_BY_DEFAULT give [NO_LOG_RECORD; INSTALL_BY_DEFAULT once the
        // loop ends. The parentheses are needed because + binds tighter than the conditional
        // operator.
        flags += (i > 0 ? "; " : "") + text(m.mod_flags[i]);
    }
    // Closes the bracket opened before the loop. The actions go through field as one list, while
    // the flags were joined one at a time.
    return "BEGIN(" + field(m.mod_name) + ", " + flags + "], " + field(m.mod_actions) + ")";
}

// The result has the form FILE(name, backup, author, [flags], [languages], [components]). Each
// list keeps the order of the tree, so the same flags in another order give another text. With all
// three lists empty the text ends in [], [], []).
std::string text(const tp_file& f) {
    std::string out = "FILE(" + field(f.tp_filename) + ", " + field(f.backup_dir) + ", " +
                      field(f.author) + ", [";
    for (std::size_t i = 0; i < f.flags.size(); ++i) {
        out += (i > 0 ? "; " : "") + text(f.flags[i]);
    }
    // Ends the flags and starts the languages in one step. Each loop relies on the text before it
    // having opened its bracket, so a new list has to go between two such steps.
    out += "], [";
    for (std::size_t i = 0; i < f.languages.size(); ++i) {
        const tp_lang& l = f.languages[i];
        // A language is a plain struct, not a variant, and its three fields are few enough to be
        // passed to node on the spot.
        out += (i > 0 ? "; " : "") + node("LANGUAGE", l.lang_name, l.lang_dir, l.lang_tra_files);
    }
    out += "], [";
    for (std::size_t i = 0; i < f.components.size(); ++i) {
        // Each component becomes a full BEGIN(...) text with its own flags and actions, so the
        // result for a file contains everything below it.
        out += (i > 0 ? "; " : "") + text(f.components[i]);
    }
    // Closes the components' bracket and then the parenthesis opened after FILE.
    return out + "])";
}

}  // namespace Tree_text
