// STRING_SET, STRING_SET_EVALUATE and STRING_SET_RANGE run from TP2 text on a
// game whose string tables are built here: which entries change, the undo
// records they leave, and the translation tables they load for themselves.
#include "tp2/install/action_strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_options.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/eval.h"

namespace {

using namespace Tp;

// Builds an entry with only its text set; the other fields keep their defaults, so comparisons in
// these tests look at text alone.
Tlk::tlk_entry entry(const std::string& text) {
    Tlk::tlk_entry e;
    e.text = text;
    return e;
}

// Each test gets its own five-string game, translation file and session, and drives the actions
// through run(). Member order matters: game_ is built from paths_, so paths_ has to be declared
// before it.
class String_actions : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        // dialogf is optional and has to be engaged here, because the loop below and texts()
        // dereference it unconditionally.
        game_.dialogf.emplace();
        // "Gold" stands at both 1 and 3, so a lookup by text has two matches. The second table
        // adds an "f" to all but "Hello", which shows which table a text came from.
        for (const char* t : {"Hello", "Gold", "Silver", "Gold", "Bye"}) {
            game_.dialog.push_back(entry(t));
        }
        for (const char* t : {"Hello", "Goldf", "Silverf", "Goldf", "Byef"}) {
            game_.dialogf->push_back(entry(t));
        }
        // Called after both tables are filled, since it has only game_ to work from.
        Load::create_dialog_search(game_);
        // Equals the number of entries, and acts as the exclusive upper bound: 4 can be set, 5 is
        // refused.
        the_run_.strings.next_strref = 5;
        // @2 has a separate second text, and @6 is a reference to a string number rather than
        // text. @3 and @9 are left undefined, which the Not_found cases depend on.
        Util::write_file_atomically(
            paths_, "s.tra", "@1 = ~One~\n@2 = ~Two~ ~Two, she said~\n@5 = ~Shiny~\n@6 = #3\n");
    }

    // Parses and runs TP2 text, returning the printable form of a Util::Error, or an empty string
    // on success. Other exceptions escape to the test framework.
    std::string run(const std::string& text) {
        tp_file tp;
        handlers_.run_session = &the_run_.session;
        tp_run r(game_, tp, "SETUP-TEST.TP2", handlers_);
        Capture::screen screen;
        std::string failure;
        try {
            auto lb = Util::lex_init_from_string("test.tph", text);
            tp_actions actions;
            {
                // The guard's scope covers parsing only and ends before the actions are run.
                Util::context_guard adopted;
                actions = Tparser::tph_file(*lb);
            }
            process_actions(r, actions);
        } catch (const Util::Error& e) {
            failure = e.printable();
        }
        // Read after the try block, so output printed before a failure is kept too.
        screen_ = screen.text();
        return failure;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (std::size_t i = 0; i < game_.dialog.size(); ++i) {
            t.push_back(game_.dialog[i].text + "/" + (*game_.dialogf)[i].text);
        }
        return t;
    }
    // The undo records, newest first, as number:old dialog/old dialogf.
    std::vector<std::string> undo() const {
        std::vector<std::string> u;
        for (const Load::str_set& s : game_.str_sets) {
            // A record without an old dialogf shows as "(none)", which keeps it distinct from one
            // whose old text was empty.
            u.push_back(std::to_string(s.strref) + ":" + s.old_dialog.text + "/" +
                        s.old_dialogf.value_or(entry("(none)")).text);
        }
        return u;
    }
    // The tests expect 1 after every run, failed ones included: a table loaded by USING must be
    // popped again, leaving the one that was there before.
    std::size_t depth() const { return the_run_.strings.trans_strings.size(); }

    Support::temp_cwd cwd_;
    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    Load::game game_ = Support::game_with(paths_);
    Support::session_fixture the_run_;
    tp_handlers handlers_;
    std::string screen_;
};

TEST_F(String_actions, text_index_overwrites_every_string_saying_it) {
    EXPECT_EQ(run("STRING_SET ~Gold~ @5 USING ~s.tra~"), "");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello/Hello", "Shiny/Shiny", "Silver/Silverf",
                                                 "Shiny/Shiny", "Bye/Byef"}));
    // The newest string first, so its record is the older one.
    EXPECT_EQ(undo(), (std::vector<std::string>{"1:Gold/Goldf", "3:Gold/Goldf"}));
    EXPECT_EQ(depth(), 1u);
    // @5 was found during the run but not afterwards, so the table from s.tra is gone and not
    // merely hidden.
    EXPECT_THROW(the_run_.strings.translation_of(5, false), Util::Not_found);
    EXPECT_TRUE(game_.dialog_mod);
    EXPECT_TRUE(game_.dialogf_mod);
}

TEST_F(String_actions, number_index_and_female_texts) {
    // No string says "4", yet ~4~ selects string 4: quoted digits work as a number. ~New~ has one
    // text, so it fills both tables, while @2 supplies one for each.
    EXPECT_EQ(run("STRING_SET 2 @2 ~4~ ~New~ USING ~s.tra~"), "");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello/Hello", "Gold/Goldf", "Two/Two, she said",
                                                 "Gold/Goldf", "New/New"}));
    EXPECT_EQ(undo(), (std::vector<std::string>{"4:Bye/Byef", "2:Silver/Silverf"}));
}

TEST_F(String_actions, using_file_name_is_substituted) {
    the_run_.vars.set_string("TRA", "s.tra");
    EXPECT_EQ(run("STRING_SET 0 @1 USING ~%TRA%~"), "");
    EXPECT_EQ(game_.dialog[0].text, "One");
}

TEST_F(String_actions, refusals_keep_what_was_done_before) {
    struct row {
        const char* tp2;
        const char* failure;
        const char* printed;
    };
    // In the first row 12 is out of range as well, but the #44 refusal is what gets reported. In
    // the fourth, the pair 0 @1 is applied before 5 is refused.
    const std::vector<row> rows = {
        {"STRING_SET 12 #44", "Failure(\"SET_STRING does not allow #strrefs\")", ""},
        {"STRING_SET 0 @6 USING ~s.tra~", "Failure(\"SET_STRING does not allow #strrefs\")", ""},
        {"STRING_SET ~Nothing~ ~x~", "Failure(\"ERROR: STRING_SET\")",
         "ERROR: Cannot find string [Nothing]\n"},
        {"STRING_SET 0 @1 ~5~ ~B~ USING ~s.tra~", "Failure(\"SET_STRING out of range\")",
         "SET_STRING 5 out of range 0 -- 5\n"},
        {"STRING_SET ~-1~ ~B~", "Failure(\"SET_STRING out of range\")",
         "SET_STRING -1 out of range 0 -- 5\n"},
        {"STRING_SET 0 @9 USING ~s.tra~", "Not_found", "ERROR: No translation provided for @9\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tp2);
        // Only the records are cleared; changed strings carry over from row to row.
        game_.str_sets.clear();
        EXPECT_EQ(run(r.tp2), r.failure);
        // An empty printed text matches any output, so those rows check nothing about the screen.
        EXPECT_NE(screen_.find(r.printed), std::string::npos) << screen_;
        EXPECT_EQ(depth(), 1u);
    }
    // STRING_SET 0 @1 ~5~ ~B~ changed string 0 before it failed, and kept its
    // record.
    EXPECT_EQ(game_.dialog[0].text, "One");
}

TEST_F(String_actions, evaluate_takes_values_up_to_the_last_string) {
    the_run_.vars.set_int32("BASE", 2);
    EXPECT_EQ(run("STRING_SET_EVALUATE %BASE% + 2 ~Last~"), "");
    EXPECT_EQ(game_.dialog[4].text, "Last");
    // 2 + 3 gives 5, one past the last string, whereas 2 + 2 above gives 4 and is accepted. The
    // refused call leaves no undo record.
    EXPECT_EQ(run("STRING_SET_EVALUATE %BASE% + 3 ~Past~"), "Failure(\"SET_STRING out of range\")");
    EXPECT_EQ(undo(), (std::vector<std::string>{"4:Bye/Byef"}));
    const Util::flags traced{.debug_vexil = true};
    // game_ holds just the address, so traced has to stay in scope for the run below.
    game_.flags = &traced;
    EXPECT_EQ(run("STRING_SET_EVALUATE 1 @1 USING ~s.tra~"), "");
    EXPECT_NE(screen_.find("Setting 1 to \"One\"\n"), std::string::npos) << screen_;
}

TEST_F(String_actions, range_takes_each_number_from_the_tra_file) {
    // Both ends are included, and each number serves twice: string 1 takes @1 and string 2 takes
    // @2.
    EXPECT_EQ(run("STRING_SET_RANGE #1 #2 USING ~s.tra~"), "");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello/Hello", "One/One", "Two/Two, she said",
                                                 "Gold/Goldf", "Bye/Byef"}));
    EXPECT_EQ(undo(), (std::vector<std::string>{"2:Silver/Silverf", "1:Gold/Goldf"}));
    EXPECT_EQ(depth(), 1u);
    EXPECT_THROW(the_run_.strings.translation_of(1, false), Util::Not_found);
}

TEST_F(String_actions, empty_range_changes_nothing) {
    // The end is 3 * 3 = 9, below the start of 10, so no number is visited. Visiting 10 would have
    // failed, as neither string 10 nor @10 exists.
    EXPECT_EQ(run("STRING_SET_RANGE #10 (3 * 3) USING ~s.tra~"), "");
    EXPECT_TRUE(game_.str_sets.empty());
    EXPECT_FALSE(game_.dialog_mod);
}

TEST_F(String_actions, failing_range_pops_its_table_and_keeps_earlier_changes) {
    // String 3 exists but @3 does not, so the failure comes from the translation lookup, after
    // strings 1 and 2 were already set.
    EXPECT_EQ(run("STRING_SET_RANGE #1 #3 USING ~s.tra~"), "Not_found");
    EXPECT_EQ(undo(), (std::vector<std::string>{"2:Silver/Silverf", "1:Gold/Goldf"}));
    EXPECT_EQ(depth(), 1u);
}

}  // namespace
