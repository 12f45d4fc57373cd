/*
 * Builds two macros as syntax trees and stores them in the engine's tables under the names scripts
 * launch them by. load_standard_macros passes each name to standard_macros, which picks the
 * builder and the table. Nothing is patched or copied while a tree is built: the %...% parts and
 * variable names in it stay plain text until the macro is launched. The small get_ helpers wrap
 * such text in the node type each position needs.
 */
#include "tp2/install/tp_macros.h"

#include "foundation/failure.h"
#include "foundation/util.h"
#include "tp2/patch/engine.h"

namespace Tp {

tp_pe get_pe_int(const std::string& text) {
    return pe_literal(text);
}

tp_sprint_value get_pe_tlk_string(const std::string& text) {
    return literal(text);
}

tp_pe_string get_pe_string(const std::string& text) {
    return literal(text);
}

Dlg::tlk_string make_lse_internal(const std::string& male, const std::string& male_sound,
                                  const std::string& female, const std::string& female_sound) {
    return Dlg::Local_string{Tlk::lse{male, male_sound, female, female_sound}};
}

Dlg::tlk_string get_lse(const std::string& text) {
    return make_lse_internal(text, "", text, "");
}

namespace {

// Fills in just the flag and one source and destination pair; the caller adds matching, conditions
// and patches.
tp_copy copy_existing(std::string source, std::string destination) {
    return tp_copy{.copy_existing = true,
                   .copy_pairs = {{std::move(source), std::move(destination)}}};
}

// Works in two passes joined by a list file: the first collects the names of resources that are
// too small, the second copies the target over each of them. With a minimum of 100, a resource of
// 40 bytes is listed and replaced, while one of exactly 100 is left alone because the comparison
// is strict.
action_macro fix_file_size() {
    const std::string list_file = "qj#removedF%qj#fix_file_size_category%.txt";
    const std::string base_file = "qj#fix_file_size_base.txt";

    // Every matching resource below the minimum gets its name appended to the
    // list; the copy itself is never written.
    tp_copy find_small = copy_existing("%qj#fix_file_size_regexp%", "override");
    find_small.copy_regexp = true;
    find_small.copy_glob = true;
    find_small.copy_when = {When::BUT_ONLY_IF_IT_CHANGES{}};
    // The name must be put in file before the inner APPEND runs, since that action takes its line
    // from %file%.
    find_small.copy_patches = {
        Pat::PATCH_IF{Pe::LT{get_pe_int("SOURCE_SIZE"), get_pe_int("qj#fix_file_size_min")},
                      {
                          Pat::SPRINT{get_pe_string("file"), get_pe_tlk_string("%SOURCE_FILE%")},
                          Pat::INNER_ACTION{{Act::APPEND{list_file, "%file%", {}, true}}},
                      },
                      {}}};

    // Then the target goes over each listed name.
    tp_copy replace = copy_existing(list_file, "override");
    // The patches below only read the list, so the list is not rewritten; the replacing is done by
    // the inner COPY.
    replace.copy_when = {When::BUT_ONLY_IF_IT_CHANGES{}};
    // The name qj#fix_file_size_list is both what the entries are read into and the upper limit of
    // the loop, so the uses must stay identical. With a limit of 3, i takes 0, 1 and 2.
    replace.copy_patches = {
        Pat::READ_2DA_ENTRIES_NOW{"qj#fix_file_size_list", get_pe_int("1")},
        Pat::FOR{{Pat::SET{get_pe_string("i"), get_pe_int("0")}},
                 Pe::LT{get_pe_int("i"), get_pe_int("qj#fix_file_size_list")},
                 {Pat::SET{get_pe_string("i"), Pe::PLUS{get_pe_int("i"), get_pe_int("1")}}},
                 {
                     Pat::READ_2DA_ENTRY_FORMER{"qj#fix_file_size_list", get_pe_int("i"),
                                                get_pe_int("0"), "old"},
                     Pat::INNER_ACTION{
                         {Act::COPY{copy_existing("%qj#fix_file_size_target%", "override/%old%")}}},
                 }},
    };

    action_macro m;
    // The trees use these short names as scratch variables; as locals they leave a caller's own
    // file, old and i alone.
    m.locals = {
        Local::LOCAL_SPRINT{get_pe_string("file"), get_pe_tlk_string("")},
        Local::LOCAL_SPRINT{get_pe_string("old"), get_pe_tlk_string("")},
        Local::LOCAL_SET{get_pe_string("i"), get_pe_int("0")},
    };
    // The list file doubles as the mark that a category is done: if it exists, the macro does
    // nothing, even for another target or minimum. The base file is copied in first so that the
    // list exists when no resource is small enough, then the search must fill it before the
    // replacement reads it.
    m.body = {
        Act::ACTION_IF{Pe::NOT{Pe::FILE_EXISTS_IN_GAME{get_pe_string(list_file)}},
                       {
                           Act::INLINED_FILE{base_file, " "},
                           Act::COPY{tp_copy{.copy_pairs = {{base_file, "override/" + list_file}}}},
                           Act::COPY{std::move(find_small)},
                           Act::COPY{std::move(replace)},
                       },
                       {}}};
    return m;
}

patch_macro factorial() {
    const std::string index = "qj#factorial_index";
    const std::string result = "qj#factorial_result";
    patch_macro m;
    // The index is a local started from the value it has at the launch, so counting down does not
    // reach the caller. The result is deliberately not local, as it carries the product through
    // the recursion, and the caller must set it beforehand. From result 1 and index 4 it goes 4,
    // 12, 24 and stops at index 1.
    m.locals = {Local::LOCAL_SET{get_pe_string(index), get_pe_int(index)}};
    // Stops at any index of 1 or below: one below 1 would otherwise recurse
    // until the stack runs out.
    m.body = {Pat::PATCH_IF{
        Pe::GT{get_pe_int(index), get_pe_int("1")},
        {
            Pat::SET{get_pe_string(result), Pe::TIMES{get_pe_int(result), get_pe_int(index)}},
            Pat::SET{get_pe_string(index), Pe::MINUS{get_pe_int(index), get_pe_int("1")}},
            Pat::LAUNCH_PATCH_MACRO{"qj#factorial"},
        },
        {}}};
    return m;
}

}  // namespace

void standard_macros(engine_state& engine, const std::string& name) {
    // The name must match exactly, including case. An earlier macro stored under the same name in
    // that table is replaced.
    if (name == "qj#fix_file_size") {
        engine.action_macros.insert_or_assign(name, fix_file_size());
    } else if (name == "qj#factorial") {
        engine.patch_macros.insert_or_assign(name, factorial());
    } else {
        Util::failwith("Unknown standard macro: -%s-", name.c_str());
    }
}

void load_standard_macros(engine_state& engine, const text_list& names) {
    // An unknown name ends the loop, with the macros of the names before it already stored.
    for (const std::string& name : names) {
        standard_macros(engine, name);
    }
}

}  // namespace Tp
