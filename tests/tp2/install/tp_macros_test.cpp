// The standard macros: their trees against the same macros written in TP2
// text, and both run: qj#factorial through the patch interpreter,
// qj#fix_file_size on a small game.
#include "tp2/install/tp_macros.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "support/temp_cwd.h"
#include "tp2/install/action.h"
#include "tp2/install/session_fixture.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/printers.h"

namespace {

using namespace Tp;

// Holds the standard macros to two tests: their syntax trees must equal trees parsed from TP2
// text, and running them must have the right effect. Text becomes a tree in parse_action, and as
// opens one node of it for comparison. In the Macros fixture the variables, the engine and the
// handlers all belong to one session, so a macro registered in engine_ is found by a run made with
// handlers(), and values set through vars_ are the ones it reads. The game helper further down
// keeps a session of its own and fills the current folder, so a temp_cwd has to exist before it.
tp_action parse_action(const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tph", text);
    Util::context_guard adopted;
    tp_actions list = Tparser::tph_file(*lb);
    // This check only records a wrong count and goes on; for an empty list it is at(0) that ends
    // the test, by throwing.
    EXPECT_EQ(list.size(), 1u);
    return list.at(0);
}

// A node of another kind makes std::get throw, so a tree of the wrong shape fails the test instead
// of being misread. The result refers into the node, so callers keep the parsed action in a named
// variable.
template <class T>
const T& as(const tp_action& a) {
    return std::get<T>(*a);
}
template <class T>
const T& as(const tp_patch& p) {
    return std::get<T>(*p);
}

class Macros : public Support::fresh_run {
protected:
    // Handlers of a TP2 file run in the test's session.
    tp_handlers handlers() {
        tp_handlers h;
        h.run_session = &the_run_.session;
        return h;
    }
    Support::session_fixture the_run_;
    // These references are bound from the_run_, so it must stay declared before them.
    Var::store& vars_ = the_run_.vars;
    engine_state& engine_ = the_run_.session.engine;
};

}  // namespace

TEST_F(Macros, both_names_are_registered_and_a_misspelt_one_fails) {
    load_standard_macros(engine_, {"qj#factorial", "qj#fix_file_size"});
    EXPECT_EQ(engine_.patch_macros.count("qj#factorial"), 1u);
    EXPECT_EQ(engine_.action_macros.count("qj#fix_file_size"), 1u);
    EXPECT_TRUE(engine_.action_macros.count("qj#factorial") == 0);
    try {
        // The valid name in front shows that the failure comes from the misspelt one, which the
        // message must quote.
        load_standard_macros(engine_, {"qj#factorial", "qj#factorail"});
        ADD_FAILURE() << "no failure";
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.printable(), "Failure(\"Unknown standard macro: -qj#factorail-\")");
    }
}

TEST_F(Macros, building_again_replaces_with_an_equal_macro) {
    // An empty macro is planted under the name: a build that kept existing entries would leave its
    // body empty and fail the check below.
    engine_.patch_macros["qj#factorial"] = patch_macro{};
    standard_macros(engine_, "qj#factorial");
    // This has to be a copy. The second build writes to the same map entry, and a reference would
    // compare that entry with itself.
    const patch_macro first = engine_.patch_macros.at("qj#factorial");
    EXPECT_FALSE(first.body.empty());
    standard_macros(engine_, "qj#factorial");
    EXPECT_TRUE(engine_.patch_macros.at("qj#factorial").body == first.body);
    EXPECT_TRUE(engine_.patch_macros.at("qj#factorial").locals == first.locals);
}

TEST_F(Macros, factorial_is_the_macro_written_in_tp2) {
    standard_macros(engine_, "qj#factorial");
    // The LOCAL_SET of the index to itself gives each level its own index, started from the
    // caller's value. The result is not local, so all levels multiply into the same variable.
    const tp_action parsed = parse_action(
        "DEFINE_PATCH_MACRO qj#factorial BEGIN "
        "LOCAL_SET qj#factorial_index = qj#factorial_index "
        "PATCH_IF qj#factorial_index > 1 THEN BEGIN "
        "SET qj#factorial_result = qj#factorial_result * qj#factorial_index "
        "SET qj#factorial_index = qj#factorial_index - 1 "
        "LAUNCH_PATCH_MACRO qj#factorial END END");
    const auto& d = as<Act::DEFINE_PATCH_MACRO>(parsed);
    const patch_macro& m = engine_.patch_macros.at("qj#factorial");
    EXPECT_TRUE(m.locals == d.locals);
    EXPECT_TRUE(m.body == d.body);
}

TEST_F(Macros, factorial_multiplies_into_the_callers_result) {
    standard_macros(engine_, "qj#factorial");
    Capture::screen quiet;
    Case_ins::resolver paths;
    Load::game g = Load::load_null_game(paths, {});
    const tp_file tp;
    tp_run run(g, tp, "SETUP-T.TP2", handlers());
    struct row {
        int index, result, expected;
    };
    // Below 1 the macro stops at once instead of recursing without end.
    const row rows[] = {{5, 1, 120}, {4, 1, 24}, {1, 7, 7}, {3, 2, 12}, {0, 9, 9}, {-3, 2, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.index);
        vars_.set_int32("qj#factorial_index", r.index);
        vars_.set_int32("qj#factorial_result", r.result);
        // Index 5 with result 1 goes 5, 20, 60, 120 and stops at index 1. The starting result is a
        // factor and is not reset: index 3 with result 2 gives 2 * 3 * 2 = 12, and index 1 leaves
        // 7 as it was.
        run.patch("", "", {Pat::LAUNCH_PATCH_MACRO{"qj#factorial"}});
        EXPECT_EQ(vars_.get_int32("%qj#factorial_result%"), r.expected);
        // Each level lowers its index before launching the next, so an unchanged value here proves
        // that the index is local.
        EXPECT_EQ(vars_.get_int32("%qj#factorial_index%"), r.index);
    }
}

TEST_F(Macros, fix_file_size_is_the_macro_written_in_tp2) {
    standard_macros(engine_, "qj#fix_file_size");
    const action_macro& m = engine_.action_macros.at("qj#fix_file_size");

    // The SPRINT values are texts to substitute, which TP2 text writes as
    // translatable strings: those are checked apart.
    ASSERT_EQ(m.locals.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const auto& l = std::get<Local::LOCAL_SPRINT>(*m.locals[i]);
        EXPECT_TRUE(l.variable == get_pe_string(i == 0 ? "file" : "old"));
        EXPECT_TRUE(l.value == get_pe_tlk_string(""));
    }
    // The macro x is parsed only to obtain the node for LOCAL_SET i = 0, the third local.
    const tp_action local = parse_action("DEFINE_ACTION_MACRO x BEGIN LOCAL_SET i = 0 END");
    const auto& d = as<Act::DEFINE_ACTION_MACRO>(local);
    EXPECT_TRUE(m.locals[2] == d.locals.at(0));

    ASSERT_EQ(m.body.size(), 1u);
    const auto& top = as<Act::ACTION_IF>(m.body[0]);
    const tp_action expected = parse_action(
        "ACTION_IF NOT FILE_EXISTS_IN_GAME ~qj#removedF%qj#fix_file_size_category%.txt~ THEN "
        "BEGIN "
        "COPY ~qj#fix_file_size_base.txt~ ~override/qj#removedF%qj#fix_file_size_category%.txt~ "
        "COPY_EXISTING_REGEXP GLOB ~%qj#fix_file_size_regexp%~ ~override~ "
        "  PATCH_IF %SOURCE_SIZE% < %qj#fix_file_size_min% THEN BEGIN "
        "    INNER_ACTION BEGIN APPEND ~qj#removedF%qj#fix_file_size_category%.txt~ ~%file%~ END "
        "  END BUT_ONLY_IF_IT_CHANGES "
        "COPY_EXISTING ~qj#removedF%qj#fix_file_size_category%.txt~ ~override~ "
        "  READ_2DA_ENTRIES_NOW qj#fix_file_size_list 1 "
        "  FOR (SET i = 0; %i% < %qj#fix_file_size_list%; SET i = %i% + 1) BEGIN "
        "    READ_2DA_ENTRY_FORMER qj#fix_file_size_list %i% 0 old "
        "    INNER_ACTION BEGIN COPY_EXISTING ~%qj#fix_file_size_target%~ ~override/%old%~ END "
        "  END BUT_ONLY_IF_IT_CHANGES "
        "END");
    const auto& expected_if = as<Act::ACTION_IF>(expected);
    EXPECT_TRUE(top.condition == expected_if.condition);
    EXPECT_TRUE(top.else_actions.empty());
    // The text has three actions and the built macro four, as the inlined file comes first. Built
    // actions 1, 2 and 3 therefore match parsed actions 0, 1 and 2.
    ASSERT_EQ(top.then_actions.size(), 4u);
    // The inlined file holds a single space, which the first COPY puts into override as the start
    // of the list. The tests that run the macro expect that space.
    EXPECT_TRUE(top.then_actions[0] ==
                tp_action(Act::INLINED_FILE{"qj#fix_file_size_base.txt", " "}));
    EXPECT_TRUE(top.then_actions[1] == expected_if.then_actions[0]);
    EXPECT_TRUE(top.then_actions[3] == expected_if.then_actions[2]);

    // The search copy, but for the SPRINT in front of its inner action.
    const tp_copy& built = as<Act::COPY>(top.then_actions[2]).copy;
    const tp_copy& parsed = as<Act::COPY>(expected_if.then_actions[1]).copy;
    // These flags stand for COPY_EXISTING_REGEXP GLOB in the text.
    EXPECT_TRUE(built.copy_existing && built.copy_regexp && built.copy_glob);
    EXPECT_TRUE(built.copy_pairs == parsed.copy_pairs);
    EXPECT_TRUE(built.copy_when == parsed.copy_when);
    EXPECT_EQ(built.copy_backup, parsed.copy_backup);
    ASSERT_EQ(built.copy_patches.size(), 1u);
    const auto& built_if = as<Pat::PATCH_IF>(built.copy_patches[0]);
    const auto& parsed_if = as<Pat::PATCH_IF>(parsed.copy_patches.at(0));
    EXPECT_TRUE(built_if.condition == parsed_if.condition);
    // Again one more than in the text: the SPRINT comes first, so built patch 1 is compared with
    // parsed patch 0.
    ASSERT_EQ(built_if.then_patches.size(), 2u);
    // The SPRINT must precede the inner action, which appends %file% to the list and so needs the
    // name of the current file in it.
    const auto& sprint = as<Pat::SPRINT>(built_if.then_patches[0]);
    EXPECT_TRUE(sprint.variable == get_pe_string("file"));
    EXPECT_TRUE(sprint.value == get_pe_tlk_string("%SOURCE_FILE%"));
    EXPECT_TRUE(built_if.then_patches[1] == parsed_if.then_patches.at(0));
}

TEST(MacroNodes, helpers_build_literal_nodes) {
    EXPECT_EQ(pe_to_str(get_pe_int("12")), "12");
    EXPECT_TRUE(get_pe_string("x") == literal("x"));
    // The same text is expected in the first and third fields, with the other two empty.
    EXPECT_TRUE(get_lse("hi") == Dlg::tlk_string(Dlg::Local_string{Tlk::lse{"hi", "", "hi", ""}}));
}

namespace {

// The fixture game as the current folder, with qj#fix_file_size loaded and
// set to list the spells SPWI101 (archived) and SPWI102 (override) when they
// are smaller than min, replacing them by target.
class fix_file_size_game {
public:
    // The fixture files are copied to the current folder before the game is loaded from it, so the
    // caller must already be in a temporary folder.
    fix_file_size_game(int min, const std::string& target) {
        std::filesystem::copy(
            std::filesystem::path(Pyfix::of("tp2/install/kits_fixtures.py").path()) / "game", ".",
            std::filesystem::copy_options::recursive);
        game_ = Load::load_game(paths_, {.game_paths = {"."}});
        load_standard_macros(the_run_.session.engine, {"qj#fix_file_size"});
        the_run_.vars.set_string("qj#fix_file_size_category", "spl");
        // The pattern takes in SPWI101 and SPWI102 but not SPWI103 or SPWI901. The doubled
        // backslash reaches the macro as one, making the dot literal.
        the_run_.vars.set_string("qj#fix_file_size_regexp", "SPWI10[12]\\.SPL");
        the_run_.vars.set_int32("qj#fix_file_size_min", min);
        the_run_.vars.set_string("qj#fix_file_size_target", target);
    }
    // Each launch makes a new run over the same game and variables, so a second one meets the list
    // file the first left in override.
    void launch() {
        tp_handlers handlers;
        handlers.run_session = &the_run_.session;
        tp_run run(game_, tp_, "SETUP-T.TP2", handlers);
        process_action(run, Act::LAUNCH_ACTION_MACRO{"qj#fix_file_size"});
    }
    Case_ins::resolver& paths() { return paths_; }
    // The variables the macro runs with: its run's.
    Var::store& vars() { return the_run_.vars; }

private:
    Support::session_fixture the_run_;
    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    // Declared after paths_, which its initialiser uses. The constructor replaces this value once
    // the game's files are in place.
    Load::game game_ = Support::game_with(paths_);
    tp_file tp_;
};

}  // namespace

TEST_F(Macros, fix_file_size_with_nothing_too_small_only_leaves_its_list) {
    Support::temp_cwd cwd;
    Capture::screen quiet;
    fix_file_size_game g(10, "SPWI101.SPL");
    // Read before the launch, to compare with the file afterwards.
    const std::string spell = Util::read_whole_file(g.paths(), "override/SPWI102.SPL");
    g.launch();
    // Only the base file's space is there, so no name was appended.
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/qj#removedFspl.txt"), " ");
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/SPWI102.SPL"), spell);
    // The list shows the work was done: a second launch changes nothing.
    g.vars().set_int32("qj#fix_file_size_min", 100000);
    // A minimum of 100000 would make both spells too small; only the macro's check for an existing
    // list keeps them out.
    g.launch();
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/qj#removedFspl.txt"), " ");
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/SPWI102.SPL"), spell);
    // Its locals leave no trace in the caller's variables.
    EXPECT_FALSE(g.vars().is_set("%file%") || g.vars().is_set("%old%") || g.vars().is_set("%i%"));
}

TEST_F(Macros, fix_file_size_replaces_the_small_files_it_lists) {
    Support::temp_cwd cwd;
    Capture::screen quiet;
    fix_file_size_game g(100, "SPWI901.SPL");
    g.launch();
    // The archived SPWI101 and the override SPWI102 are both too small.
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/qj#removedFspl.txt"),
              " \r\nSPWI101.SPL\r\nSPWI102.SPL\r\n");
    const std::string target = Util::read_whole_file(g.paths(), "override/SPWI901.SPL");
    // This spell was in an archive; the replacement is written to override under the name read
    // from the list.
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/SPWI101.SPL"), target);
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/SPWI102.SPL"), target);
    // SPWI103 must still read as empty although 0 is below the minimum of 100: the pattern does
    // not match it, so it is neither listed nor replaced.
    EXPECT_EQ(Util::read_whole_file(g.paths(), "override/SPWI103.SPL"), "");
}
