#include "tp2/language/tp.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "foundation/failure.h"

namespace {

using namespace Tp;

// Node structs convert only to their own family's handle; parser stacks need
// handles that default-construct.
static_assert(std::is_convertible_v<Pe::One, tp_pe>);
static_assert(!std::is_convertible_v<Pe_str::Literal, tp_pe>);
static_assert(!std::is_convertible_v<Act::SILENT, tp_patch>);
static_assert(!std::is_convertible_v<tp_pe_string, tp_pe>);
static_assert(std::is_default_constructible_v<tp_pe> && std::is_default_constructible_v<tp_file>);

// The tree of a recursive patch macro as the installer builds it in code:
// PATCH_IF NOT (n = 1) THEN BEGIN SET r = r * n  SET n = n - 1  LAUNCH_PATCH_MACRO m END
tp_patch countdown() {
    return Pat::PATCH_IF{Pe::NOT{Pe::EQUALS{pe_literal("n"), pe_literal("1")}},
                         {Pat::SET{literal("r"), Pe::TIMES{pe_literal("r"), pe_literal("n")}},
                          Pat::SET{literal("n"), Pe::MINUS{pe_literal("n"), pe_literal("1")}},
                          Pat::LAUNCH_PATCH_MACRO{"m"}},
                         {}};
}

TEST(Tree, node_structs_convert_to_handles_and_are_read_back) {
    const tp_patch p = countdown();
    const auto* patch_if = p.get_if<Pat::PATCH_IF>();
    ASSERT_NE(patch_if, nullptr);
    EXPECT_FALSE(p.is<Pat::SET>());
    EXPECT_TRUE(patch_if->condition.is<Pe::NOT>());
    ASSERT_EQ(patch_if->then_patches.size(), 3u);
    EXPECT_TRUE(patch_if->else_patches.empty());
    const auto* launch = patch_if->then_patches[2].get_if<Pat::LAUNCH_PATCH_MACRO>();
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->macro, "m");
    EXPECT_STREQ(Pat::LAUNCH_PATCH_MACRO::node_name, "LAUNCH_PATCH_MACRO");
}

TEST(Tree, trees_compare_by_structure) {
    // Building the same macro twice gives equal trees that share no node.
    const tp_patch a = countdown();
    const tp_patch b = countdown();
    EXPECT_FALSE(a.same_node(b));
    EXPECT_EQ(a, b);

    const tp_patch other =
        Pat::PATCH_IF{Pe::NOT{Pe::EQUALS{pe_literal("n"), pe_literal("2")}}, {}, {}};
    EXPECT_NE(a, other);
    EXPECT_NE(tp_pe(Pe::One{}), pe_literal("1"));
    EXPECT_NE(tp_pe(Pe::PLUS{Pe::One{}, Pe::One{}}), tp_pe(Pe::MINUS{Pe::One{}, Pe::One{}}));
    EXPECT_NE(literal("x"), tp_pe_string(Pe_str::DOLLARS{literal("x"), {}, true}));
    // Fields that are not nodes count too.
    EXPECT_NE(tp_pe_string(Pe_str::DOLLARS{literal("x"), {}, true}),
              tp_pe_string(Pe_str::DOLLARS{literal("x"), {}, false}));
}

TEST(Tree, sub_trees_are_shared_not_copied) {
    // x += 1: the target is also read as the left operand.
    const tp_pe_string x = literal("x");
    const tp_pe read_x = Pe::String_value{x};
    const tp_patch set = Pat::SET{x, Pe::PLUS{read_x, Pe::One{}}};

    const auto& node = *set.get_if<Pat::SET>();
    EXPECT_TRUE(node.variable.same_node(x));
    const auto& plus = *node.value.get_if<Pe::PLUS>();
    EXPECT_TRUE(plus.left.same_node(read_x));
    EXPECT_TRUE(plus.left.get_if<Pe::String_value>()->value.same_node(x));

    // Copies built from one patch list (as COPY_RANDOM builds them) hold the
    // very same patch nodes.
    const tp_patches patches = {set, countdown()};
    const tp_action first =
        Act::COPY{{.copy_pairs = {{"a.itm", "override"}}, .copy_patches = patches}};
    const tp_action second = Act::COPY{
        {.copy_pairs = {{"b.itm", "override"}}, .copy_patches = patches, .copy_deferred = true}};
    const tp_copy& one = first.get_if<Act::COPY>()->copy;
    const tp_copy& two = second.get_if<Act::COPY>()->copy;
    ASSERT_EQ(two.copy_patches.size(), 2u);
    EXPECT_TRUE(one.copy_patches[1].same_node(two.copy_patches[1]));
    EXPECT_TRUE(two.copy_backup);
    EXPECT_FALSE(one.copy_deferred);
    EXPECT_NE(first, second);
}

TEST(Tree, an_empty_handle_fails_instead_of_crashing) {
    // Parser stacks hold empty handles before a rule fills them in.
    const tp_pe empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty.is<Pe::One>(), Util::Failure);
    EXPECT_EQ(empty, tp_pe());
    EXPECT_NE(empty, tp_pe(Pe::One{}));
}

TEST(Tree, a_file_holds_mixed_families) {
    tp_file file{.tp_filename = "MYMOD", .backup_dir = "mymod/backup", .author = "me"};
    file.flags.push_back(Flag::SCRIPT_STYLE{Load::script_style::IWD2});
    file.flags.push_back(Flag::ALWAYS{{Act::OUTER_SPRINT{literal("x"), Dlg::Trans_string{1}}}});
    file.components.push_back(tp_mod{
        .mod_name = Dlg::Trans_string{2},
        .mod_actions = {Act::OUTER_PATCH{"", {Pat::INNER_ACTION{{Act::VERBOSE{}}}}}},
        .mod_flags = {Mod_flag::SUBCOMPONENT{Dlg::Trans_string{3}, Pe::One{}, false}},
    });
    EXPECT_TRUE(file.languages.empty());
    EXPECT_EQ(file, file);
    tp_file renamed = file;
    renamed.tp_filename = "setup-mymod.tp2";
    EXPECT_NE(renamed, file);
    EXPECT_TRUE(renamed.components[0].mod_actions[0].same_node(file.components[0].mod_actions[0]));
}

}  // namespace
