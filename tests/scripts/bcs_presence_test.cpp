/*
 * Runs the checks for resources named in scripts against a small BG game and compares what they
 * print. The trigger and action helpers each call one check under a screen capture of their own,
 * so the text they return belongs to that call alone. Silence means that the file exists or that
 * the number and slot are not checked for files. The last test reaches the same checks through
 * Bcs::save_bcs, as a script being written does.
 */
#include "scripts/bcs_presence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/load.h"
#include "script_game.h"
#include "scripts/bcs.h"
#include "scripts/bcs_options.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

class Presence : public Support::fresh_run {
protected:
    // The base class sets up first and the game is chosen after it; TearDown undoes the two in
    // reverse. The fixture only borrows the game, so game_ must not be used after forget.
    void SetUp() override {
        Support::fresh_run::SetUp();
        game_ = &script_game::use("bg");
    }
    void TearDown() override {
        script_game::forget();
        Support::fresh_run::TearDown();
    }

    std::string trigger(const std::string& text, std::int32_t n, int slot = 1) {
        Capture::screen screen;
        Bcs::check_file_presence_trigger(presence_, text, game_->script_style, n, *game_, slot);
        return screen.text();
    }
    std::string action(const std::string& text, std::int32_t n, int slot) {
        Capture::screen screen;
        Bcs::check_file_presence_action(presence_, text, game_->script_style, n, *game_, slot);
        return screen.text();
    }
    Load::game* game_ = nullptr;
    // Each test gets a new fixture, so switching the flag off in one test does not reach the
    // others.
    Bcs::presence_options presence_{.debug_presence = true};
};

TEST_F(Presence, reports_missing_resources_of_the_tables_types) {
    // Number and slot together pick the file type: action 227 looks for a cre in slot 1 and for a
    // vvc or bam in slot 2, while action 350 checks slot 1 only. Messages show the number in
    // decimal, so 0x4031 appears as 16433. An empty text is passed over.
    const struct {
        bool is_trigger;
        const char* text;
        std::int32_t number;
        int slot;
        const char* printed;
    } cases[] = {
        {true, "SWORD", 1, 1, ""},
        {true, "NOSWORD", 1, 2, "POSSIBLE ERROR: file NOSWORD.itm is not found in trigger 1.\n"},
        {true, "NOSWORD", 0x4001, 1, ""},  // 1 itself, not 0x4001
        {true, "NOSPELL", 0x4031, 1,
         "POSSIBLE ERROR: file NOSPELL.spl is not found in trigger 16433.\n"},
        {true, "", 0x4031, 1, ""},
        {true, "ar1000", 0x40D4, 1, ""},
        {true, "NOWHERE", 0x4023, 1, ""},
        {false, "BOB", 7, 2, ""},
        {false, "NOBODY", 7, 1, "POSSIBLE ERROR: file NOBODY.cre is not found in action 7.\n"},
        {false, "GLOW", 272, 1, ""},
        {false, "NOGLOW", 272, 1,
         "POSSIBLE ERROR: file NOGLOW.vvc/bam is not found in action 272.\n"},
        {false, "NOGLOW", 227, 2,
         "POSSIBLE ERROR: file NOGLOW.vvc/bam is not found in action 227.\n"},
        {false, "NOGLOW", 227, 1, "POSSIBLE ERROR: file NOGLOW.cre is not found in action 227.\n"},
        {false, "NOAREA", 350, 1, "POSSIBLE ERROR: file NOAREA.are is not found in action 350.\n"},
        {false, "NOAREA", 350, 2, ""},
        {false, "SHOP", 150, 1, ""},
        {false, "NOSHOP", 150, 2, "POSSIBLE ERROR: file NOSHOP.sto is not found in action 150.\n"},
        {false, "ANYTHING", 3, 1, ""},
        // An empty file counts as absent; so does a text that is no resource
        // name, which is not looked up at all.
        {false, "EMPTY", 9, 1, "POSSIBLE ERROR: file EMPTY.itm is not found in action 9.\n"},
        {false, "../override/SWORD", 9, 1,
         "POSSIBLE ERROR: file ../override/SWORD.itm is not found in action 9.\n"},
    };
    for (const auto& c : cases) {
        // Only the end of the output is compared. The size test has to come first, because the
        // unsigned subtraction would wrap round for an output shorter than the expected text.
        const std::string printed =
            c.is_trigger ? trigger(c.text, c.number, c.slot) : action(c.text, c.number, c.slot);
        // The reader's own warning about an empty file may come first.
        EXPECT_TRUE(printed.size() >= std::strlen(c.printed) &&
                    printed.compare(printed.size() - std::strlen(c.printed), std::string::npos,
                                    c.printed) == 0)
            << c.text << " " << c.number << "\n"
            << printed;
        // An empty expectation matches the end of any output, so silence needs this test of its
        // own.
        EXPECT_EQ(printed.empty(), *c.printed == '\0') << c.text;
    }
}

TEST_F(Presence, treats_an_allowed_missing_name_as_absent) {
    // Being on this list must not make the check take the file for present; the message still
    // comes out.
    game_->ok_missing_list = {"GHOST.ITM"};
    EXPECT_EQ(action("GHOST", 9, 1), "POSSIBLE ERROR: file GHOST.itm is not found in action 9.\n");
    // The lookups stay quiet: only the possible error is printed.
    EXPECT_EQ(action("NOTHERE", 9, 1),
              "POSSIBLE ERROR: file NOTHERE.itm is not found in action 9.\n");
}

TEST_F(Presence, does_nothing_with_the_flag_off) {
    // The table above shows both calls printing with the flag on, so the silence comes from the
    // flag alone.
    presence_.debug_presence = false;
    EXPECT_EQ(trigger("NOSPELL", 0x4031), "");
    EXPECT_EQ(action("NOBODY", 7, 1), "");
}

TEST_F(Presence, runs_when_the_game_writes_a_script) {
    // The trigger names its file in the first string and the action in the second, so both slots
    // are passed on by the writer.
    Bcs::trigger t;
    t.id = 1;
    t.str1 = "NOSWORD";
    Bcs::action a;
    a.id = 272;
    a.str2 = "NOGLOW";
    std::string out;
    Bcs::out_target target(out);
    Capture::screen screen;
    // One block with one trigger and one response of weight 100. The trigger is written first,
    // which fixes the order of the two messages.
    Bcs::save_bcs(*game_, presence_, target, {{{t}, {{100, {a}}}}});
    EXPECT_EQ(screen.text(),
              "POSSIBLE ERROR: file NOSWORD.itm is not found in trigger 1.\n"
              "POSSIBLE ERROR: file NOGLOW.vvc/bam is not found in action 272.\n");
    // The first 13 characters run up to the trigger's id, which shows that a missing file does not
    // stop the writing.
    EXPECT_EQ(out.substr(0, 13), "SC\nCR\nCO\nTR\n1");
}

}  // namespace
