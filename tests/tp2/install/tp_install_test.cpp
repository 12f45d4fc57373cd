// The installer run on small TP2 files in a temporary game folder, with the
// player's answers fed line by line.
#include "tp2/install/tp_install.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"
#include "tp2/install/install_session.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_questions.h"
#include "tp2/install/tp_records.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace {

using Tp::log_entry;
using Tp::mod_status;
// Short names for the statuses in the log tables below. An entry there reads: TP2 name, language
// index, component number, saved component name if there is one, status.
constexpr mod_status I = mod_status::Installed;
constexpr mod_status T = mod_status::Temporarily_Uninstalled;
constexpr mod_status P = mod_status::Permanently_Uninstalled;

void write(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    // A bare file name has no parent path, so folders are made only for names such as
    // "bak/0/UNINSTALL.0".
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path());
    }
    // Binary mode keeps the bytes as given: no line end is translated, so later comparisons of
    // whole files hold on every platform.
    std::ofstream(path, std::ios::binary) << text;
}

// The parser sees only the lexer's buffer, so the file name is filled in afterwards. Errors in the
// text leave as exceptions, which one test below relies on.
Tp::tp_file parse_tp2(Case_ins::resolver& paths, const std::string& name) {
    Tp::tp_file tp = Util::parse_file<Tp::tp_file>(
        paths, name, "parsing .tp2 files", [](Util::lexbuf& lb) { return Tparser::tp_file(lb); });
    tp.tp_filename = name;
    return tp;
}

// Resumes one character after each match, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        ++n;
    }
    return n;
}

// Gives each test a temporary folder, a game loaded from it and a session with empty strings,
// variables and log. A test may call SetUp again to start another run: session, handlers and game
// are then new, but files already written and answers not yet taken stay.
class TpInstall : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        // A fresh run's strings, IDS maps, variables, session and options.
        the_run.restart();
        // Replacing the handlers drops their options and their pointer to the session, so the
        // pointer is set again at once.
        handlers = Tp::tp_handlers{};
        handlers.run_session = &session;
        // Set after the_run.restart(), which assigns a new session over the old one and would take
        // this hook with it. Answers are taken from the front. Running out of them throws, as the
        // end of input would, so a test with too few answers cannot wait forever.
        session.engine.read_line = [this] {
            if (answers.empty()) {
                throw Tp::answers_ended();
            }
            std::string a = answers.front();
            answers.pop_front();
            return a;
        };
        // Loaded anew so that game settings changed by an earlier run in the same test do not
        // reach the next one.
        game = Load::load_null_game(cwd.paths, {});
    }

    // Writes the TP2 file and runs it; returns what was printed.
    std::string run(const std::string& tp2_text, const std::string& name = "SETUP-T.TP2") {
        write(name, tp2_text);
        // Capturing starts before the parse in the next statement, so what the parser prints is
        // returned along with the installer's output.
        Capture::screen screen;
        Tp::handle_tp(game, handlers, name, parse_tp2(cwd.paths, name));
        return screen.text();
    }

    // Component numbers of the Installed entries in log order, whichever TP2 file they belong to.
    // Entries with either uninstalled status are left out, so an empty result does not mean an
    // empty log.
    std::vector<long long> logged() const {
        std::vector<long long> out;
        for (const log_entry& e : session.log.entries) {
            if (e.status == I) {
                out.push_back(e.component);
            }
        }
        return out;
    }

    // Declared first, so the folder is there before the members below are made and is removed
    // after they are gone.
    Support::temp_cwd cwd;
    Load::game game;
    Support::session_fixture the_run;
    // restart() assigns into the_run's members and does not replace the_run itself, so these two
    // references stay good across SetUp calls.
    Var::store& vars = the_run.vars;
    Tp::install_session& session = the_run.session;
    Tp::tp_handlers handlers;
    // The player's replies, one for each line the installer reads. SetUp does not clear them; a
    // test assigns a new list before each run that asks something.
    std::deque<std::string> answers;
};

TEST_F(TpInstall, designated_numbers_and_the_last_index) {
    const std::string text =
        "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~c0~ BEGIN ~c1~ BEGIN ~c10~ DESIGNATED 10 BEGIN ~c11~";
    write("SETUP-T.TP2", text);
    const Tp::tp_file tp = parse_tp2(cwd.paths, "SETUP-T.TP2");
    // DESIGNATED 10 moves the counter, and the component after it goes on from there: 0, 1, 10,
    // 11. Here the result is the last number itself.
    EXPECT_EQ(Tp::get_last_module_index(tp), 11);
    std::vector<long long> numbers;
    for (const auto& [n, mod] : Tp::component_numbers(tp)) {
        numbers.push_back(n);
    }
    EXPECT_EQ(numbers, (std::vector<long long>{0, 1, 10, 11}));
    write("U.TP2", "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~a~ BEGIN ~b~ BEGIN ~c~");
    EXPECT_EQ(Tp::get_last_module_index(parse_tp2(cwd.paths, "U.TP2")),
              3);  // one past the last number

    handlers.options.install.always_yes = true;
    const std::string out = run(text);
    EXPECT_EQ(logged(), (std::vector<long long>{0, 1, 10, 11}));
    // The list has the newest first: c11 is installed last and stands at the front.
    EXPECT_EQ(session.installer.installed_this_run.front(), "\nSUCCESSFULLY INSTALLED [c11]\n");
    EXPECT_EQ(session.installer.installed_this_run.size(), 4u);
    EXPECT_NE(out.find("\nInstalling [c10]\n"), std::string::npos);
    // The backup folder and the record's suffix use the designated number 10, not the component's
    // position in the file, which is 2.
    EXPECT_TRUE(Util::file_exists(cwd.paths, "bak/10/ARGS.10"));
    EXPECT_TRUE(Util::file_exists(cwd.paths, "Quenk.log"));

    // A number past 32 bits is no number, instead of wrapping onto 0.
    SetUp();
    // 4294967296 is 2^32, which cut to 32 bits gives 0. Component 0 therefore gets an uninstall
    // list beforehand, and finding it unchanged shows that the number never reached component 0's
    // backups.
    write("bak/0/UNINSTALL.0", "override/a.itm\n");
    handlers.options.install.always_yes = true;
    // The parse fails while the arguments of handle_tp are being made, so the installer itself
    // never starts and nothing is logged.
    EXPECT_THROW(run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~huge~ DESIGNATED 4294967296"),
                 Parsing::Parse_error);
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "bak/0/UNINSTALL.0"), "override/a.itm\n");
    EXPECT_TRUE(logged().empty());
}

TEST_F(TpInstall, high_level_questions_need_five_distinct_components) {
    struct row {
        const char* components;
        bool asked;
    };
    // Four components are one too few and five are enough. The third row has eight, but its five
    // subcomponents count as one: 3 + 1 = 4. The last two rows have five, yet a GROUP or
    // ASK_EVERY_COMPONENT turns the high-level question off.
    const row rows[] = {
        {"BEGIN ~a~ BEGIN ~b~ BEGIN ~c~ BEGIN ~d~", false},
        {"BEGIN ~a~ BEGIN ~b~ BEGIN ~c~ BEGIN ~d~ BEGIN ~e~", true},
        // Five members of one group count once.
        {"BEGIN ~a~ BEGIN ~b~ BEGIN ~c~ BEGIN ~s1~ SUBCOMPONENT ~g~ BEGIN ~s2~ SUBCOMPONENT ~g~ "
         "BEGIN ~s3~ SUBCOMPONENT ~g~ BEGIN ~s4~ SUBCOMPONENT ~g~ BEGIN ~s5~ SUBCOMPONENT ~g~",
         false},
        {"BEGIN ~a~ BEGIN ~b~ BEGIN ~c~ BEGIN ~d~ BEGIN ~e~ GROUP ~x~", false},
        {"ASK_EVERY_COMPONENT BEGIN ~a~ BEGIN ~b~ BEGIN ~c~ BEGIN ~d~ BEGIN ~e~", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.components);
        SetUp();
        // Skip everything at the high level, else decline each component.
        answers = {"s", "n", "n", "n", "n", "n", "n"};
        const std::string out =
            run(std::string("BACKUP ~bak~ AUTHOR ~me~ ") + r.components, "setup-foo.tp2");
        const std::string line =
            "\nThe setup-foo.tp2 mod has 5 distinct optional components.\nTo save time";
        // One flag decides both checks: where the high-level question is asked, the answer s
        // settles all the components and no single one is asked about. Elsewhere the single
        // questions must appear.
        EXPECT_EQ(out.find(line) != std::string::npos, r.asked);
        EXPECT_EQ(out.find("Install Component [") == std::string::npos, r.asked);
        EXPECT_TRUE(logged().empty());
    }
}

TEST_F(TpInstall, high_level_answers_set_the_plan) {
    const std::string text =
        "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~c0~ BEGIN ~c1~ BEGIN ~c2~ BEGIN ~c3~ BEGIN ~c4~";
    // With c0 logged as installed the file has both kinds of component, so there is a question for
    // the four new ones and another for the installed one.
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("c0"), I}};
    answers = {"what", "i", "s"};  // install the new ones, leave the installed one
    std::string out = run(text);
    // "what" is no valid answer, so the first question is printed twice before i is taken.
    EXPECT_EQ(count(out, "NOT YET installed?"), 2u);
    EXPECT_EQ(out.find("Install Component ["), std::string::npos);
    EXPECT_EQ(logged(), (std::vector<long long>{0, 1, 2, 3, 4}));

    // x asks for components by name.
    SetUp();
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("c0"), I}};
    answers = {"x", "a"};
    // C3 finds c3 whatever the case, i installs it, and the empty line names no further component.
    // Only c3 gets a question of its own, and c0 stays installed.
    answers.insert(answers.end(), {"C3", "i", ""});
    out = run(text);
    EXPECT_EQ(count(out, "Install Component ["), 1u);
    EXPECT_EQ(logged(), (std::vector<long long>{0, 3}));

    SetUp();
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("c0"), I}};
    // The same two questions the other way round: s leaves the four new components out, u removes
    // c0.
    answers = {"s", "u"};
    out = run(text);
    EXPECT_NE(out.find("\nRemoving [c0] (component #0)\n"), std::string::npos);
    EXPECT_TRUE(logged().empty());
}

TEST_F(TpInstall, group_questions_open_their_components) {
    const std::string text =
        "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~a~ GROUP ~Tweaks~ BEGIN ~b~ GROUP ~Fixes~ "
        "BEGIN ~c~ GROUP ~Tweaks~ BEGIN ~d~";
    // Fixes is asked first: its last component comes before Tweaks' last.
    answers = {"maybe", "n", "y", "i", "i", "n"};
    // "maybe" repeats the Fixes question and n closes that group, so b is never asked about. y
    // opens Tweaks, i and i install its members a and c, and the last n declines d, which has no
    // group.
    const std::string out = run(text);
    const auto fixes = out.find("\nWould you like to display the components from [Fixes]?\n");
    const auto tweaks = out.find("\nWould you like to display the components from [Tweaks]?\n");
    ASSERT_NE(fixes, std::string::npos);
    ASSERT_NE(tweaks, std::string::npos);
    EXPECT_LT(fixes, tweaks);
    // Once for the bad answer and once for the n that was accepted.
    EXPECT_EQ(count(out, "[Fixes]?\n[Y]es, [N]o? "), 2u);
    EXPECT_EQ(out.find("Install Component [b]"), std::string::npos);
    EXPECT_EQ(logged(), (std::vector<long long>{0, 2}));
}

TEST_F(TpInstall, failing_component_is_rolled_back_and_skipped_under_yes) {
    // With always_yes there is nobody to choose differently after a failure: asking again would
    // only fail again. The component is skipped and the next one still gets its turn.
    handlers.options.install.always_yes = true;
    const std::string out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~bad~ FAIL ~no~ BEGIN ~good~");
    EXPECT_NE(out.find("\nERROR Installing [bad], rolling back to previous state\n"),
              std::string::npos);
    EXPECT_NE(out.find("Automatically Skipping [bad] because of error.\n"), std::string::npos);
    EXPECT_NE(out.find("\nInstalling [good]\n"), std::string::npos);
    EXPECT_EQ(logged(), (std::vector<long long>{1}));
    // The failure stays in the exit status although a later component was installed.
    EXPECT_EQ(Util::exit_status(), 1);
    // The rollback read and removed the uninstall list; the ARGS record stays.
    EXPECT_FALSE(Util::file_exists(cwd.paths, "bak/0/UNINSTALL.0"));
    EXPECT_TRUE(Util::file_exists(cwd.paths, "bak/0/ARGS.0"));
    EXPECT_EQ(session.installer.installed_this_run,
              std::vector<std::string>{"\nSUCCESSFULLY INSTALLED [good]\n"});
}

// The run's options reach the file's actions, the patches they run and the
// installation log through the handlers.
TEST_F(TpInstall, the_handlers_options_reach_actions_patches_and_the_log) {
    // One component uses three paths: OUTER_SET is an action, the SET inside OUTER_PATCH is a
    // patch, and the log is written when the file is done. Each expression has a value of its own,
    // 5 and 20, so the printed lines show which of the two was evaluated with the option on.
    handlers.options.install.always_yes = true;
    handlers.options.install.quick_log = true;
    handlers.options.eval.debug_value = true;
    const std::string out =
        run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~c0~ OUTER_SET x = 2 + 3 "
            "OUTER_PATCH ~~ BEGIN SET y = 4 * 5 END");
    EXPECT_NE(out.find("Value [(2) + (3)] = 5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Value [(4) * (5)] = 20\n"), std::string::npos) << out;
    const std::string log = Util::read_whole_file(cwd.paths, "Quenk.log");
    // With quick_log a line ends after the component number. The next check makes sure that the
    // name c0 is nowhere in the file.
    EXPECT_NE(log.find("~SETUP-T.TP2~ #0 #0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("c0"), std::string::npos) << log;
}

TEST_F(TpInstall, empty_backup_folder_installs_nothing) {
    handlers.options.install.always_yes = true;
    // The COPY names a source that does not exist, but the run must stop before getting that far.
    const std::string out = run("BACKUP ~~ AUTHOR ~me~ BEGIN ~x~ COPY ~a~ ~b~");
    EXPECT_NE(out.find("ERROR: Failure(\"SETUP-T.TP2 has an empty BACKUP folder\")\n"),
              std::string::npos);
    // The file is refused before its component is announced, so there is nothing to roll back and
    // nothing to log.
    EXPECT_EQ(out.find("Installing [x]"), std::string::npos);
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(Util::exit_status(), 1);
}

TEST_F(TpInstall, asked_component_that_fails_is_asked_again) {
    // Without always_yes the failure leads back to the question, so a second answer is needed; n
    // then gives the ordinary "Skipping" line and not the automatic one.
    answers = {"y", "n"};
    const std::string out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~bad~ FAIL ~no~");
    EXPECT_EQ(count(out, "Install Component [bad]"), 2u);
    EXPECT_NE(out.find("\nSkipping [bad]\n"), std::string::npos);
    EXPECT_EQ(out.find("Automatically Skipping"), std::string::npos);
    // Looks at the entries themselves, not logged(): the failed component must leave no entry of
    // any status.
    EXPECT_TRUE(session.log.entries.empty());
}

TEST_F(TpInstall, component_question_is_asked_again_on_a_bad_answer) {
    // "maybe" is not understood, u is refused because the component is not installed, and i
    // installs it. Each of the first two brings the prompt back, which makes three prompts.
    answers = {"maybe", "u", "i"};
    const std::string out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~one~");
    EXPECT_EQ(count(out, "\nInstall Component [one]?\n[I]nstall, or [N]ot Install or [Q]uit? "),
              3u);
    EXPECT_NE(out.find("\nYou can't uninstall the non-installed component [one] (component #0)\n"),
              std::string::npos);
    EXPECT_EQ(logged(), (std::vector<long long>{0}));
    // Bad answers are no errors and leave the exit status at 0.
    EXPECT_EQ(Util::exit_status(), 0);

    // Q leaves the rest alone, but for forced subcomponents.
    SetUp();
    answers = {"q"};
    // q at the first question means that two is never asked about. The third component is
    // installed even so, without a question, because its subcomponent is forced.
    const std::string quit =
        run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~one~ BEGIN ~two~ BEGIN ~f~ FORCED_SUBCOMPONENT ~g~");
    EXPECT_EQ(count(quit, "Install Component ["), 1u);
    EXPECT_EQ(logged(), (std::vector<long long>{2}));
}

TEST_F(TpInstall, missing_required_file_skips_or_uninstalls) {
    const std::string text =
        "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~needy~ REQUIRE_FILE ~override/x.itm~ ~need x~ "
        "BEGIN ~other~";
    // One answer is enough: needy is settled by its missing file, and n is for other.
    answers = {"n"};
    std::string out = run(text);
    EXPECT_NE(out.find("\nSKIPPING: [needy]\n\tneed x\n"), std::string::npos);
    EXPECT_EQ(out.find("Install Component [needy]"), std::string::npos);

    SetUp();
    // The same missing file with needy already installed. The requirement now removes it, and its
    // entry stays in the log as permanently uninstalled.
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("needy"), I}};
    answers = {"n"};
    out = run(text);
    EXPECT_NE(out.find("\nRemoving [needy] (component #0)\n"), std::string::npos);
    ASSERT_EQ(session.log.entries.size(), 1u);
    EXPECT_EQ(session.log.entries[0].status, P);

    SetUp();
    // With the file in place needy is asked about like any other component, so this run takes two
    // answers, and n leaves the installed one as it is.
    write("override/x.itm", "x");
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("needy"), I}};
    answers = {"n", "n"};
    out = run(text);
    EXPECT_EQ(out.find("Removing [needy]"), std::string::npos);
    EXPECT_EQ(session.log.entries[0].status, I);

    // A deprecated component goes; one that needs a missing component is skipped.
    SetUp();
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("old"), I}};
    // Needs no answers: old is removed for being deprecated, and late is skipped because the log
    // holds no component 3 of setup-x.tp2.
    out =
        run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~old~ DEPRECATED ~gone~ "
            "BEGIN ~late~ REQUIRE_COMPONENT ~setup-x.tp2~ 3 ~needs x~");
    EXPECT_NE(out.find("\nNOTE: [old] is deprecated. Uninstalling!\n\tgone\n"), std::string::npos);
    EXPECT_NE(out.find("\nSKIPPING: [late]\n\tneeds x\n"), std::string::npos);
    EXPECT_EQ(session.log.entries[0].status, P);
}

TEST_F(TpInstall, no_log_record_installs_without_an_entry) {
    handlers.options.install.always_yes = true;
    // The second argument is empty on purpose: the record must keep it as an argument and not take
    // it for the end of the list.
    vars.set_string("argv[0]", "a b");
    vars.set_string("argv[1]", "");
    run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~quiet~ NO_LOG_RECORD BEGIN ~loud~");
    EXPECT_EQ(logged(), (std::vector<long long>{1}));
    // The quiet component counts among those installed in this run although it has no log entry.
    EXPECT_EQ(session.installer.installed_this_run.size(), 2u);
    // Interactive installs keep the --args values beside the backups.
    EXPECT_EQ(Tp::read_args_record(Tp::read_record(cwd.paths, "bak/0/ARGS.0")),
              (std::vector<std::string>{"a b", ""}));
    // The record is there and readable even though nothing was asked during the installation; it
    // just holds no replies.
    EXPECT_EQ(Tp::read_readln_record(Tp::read_record(cwd.paths, "bak/1/READLN.1")).size(), 0u);
}

TEST_F(TpInstall, subcomponent_group_is_asked_once_with_its_members) {
    const std::string text =
        "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~s1~ SUBCOMPONENT ~g~ BEGIN ~s2~ SUBCOMPONENT ~g~ "
        "BEGIN ~s3~ SUBCOMPONENT ~g~ (0)";
    const std::string menu =
        "\nInstall Component [g]?\n[N]o, [Q]uit or choose one:\n 1] s1\n 2] s2\n";
    // 3 is out of range because s3 is not listed, so the menu is shown again, and 2 then picks s2,
    // component 1.
    answers = {"3", "2"};
    std::string out = run(text);
    EXPECT_EQ(count(out, menu), 2u);  // s3's predicate is false: not listed
    // s2 belongs to a group that s1 has already opened, so its own turn brings no second menu.
    EXPECT_NE(out.find("Already Asked About [g]\n"), std::string::npos);
    EXPECT_EQ(logged(), (std::vector<long long>{1}));

    // Choosing another member replaces the installed one.
    SetUp();
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("s1"), I}};
    answers = {"2"};
    out = run(text);
    EXPECT_NE(out.find(" 1] s1 (currently installed)\n 2] s2\n"), std::string::npos);
    EXPECT_NE(out.find("Uninstalling All Other Subcomponents of [g]\n"), std::string::npos);
    // s1's entry is no longer Installed, so the group ends with one installed member, as before
    // the change.
    EXPECT_EQ(logged(), (std::vector<long long>{1}));

    // A predicate that cannot be evaluated is reported once, not asked forever.
    SetUp();
    answers = {"n"};
    // The name in the predicate has no value, which ends in Not_found. The group is dropped after
    // one report, and the single n is left for x.
    out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~s1~ SUBCOMPONENT ~g~ (nonsense > 0) BEGIN ~x~");
    EXPECT_EQ(count(out, "ERROR: Not_found\n"), 1u);
    EXPECT_NE(out.find("\nSkipping [x]\n"), std::string::npos);

    // Under --yes the second member finds its group taken.
    SetUp();
    handlers.options.install.always_yes = true;
    // Nobody chooses under always_yes, so the first member in file order is installed; s3 is out
    // because of its predicate.
    out = run(text);
    EXPECT_NE(out.find("Skipping [s2] because another subcomponent of [g] is already "
                       "installed.\n"),
              std::string::npos);
    EXPECT_EQ(logged(), (std::vector<long long>{0}));
}

TEST_F(TpInstall, member_removed_for_its_predicate_leaves_the_group_not_installed) {
    // s1 goes because its predicate fails; the forced group then needs a
    // choice on every round, a bad answer included: N is no way out.
    const std::string text =
        "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~s1~ SUBCOMPONENT ~g~ (0) "
        "BEGIN ~s2~ FORCED_SUBCOMPONENT ~g~";
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("s1"), I}};
    // x is no number and n is not offered for a forced group, so each brings the menu back. 1 then
    // picks s2, the only member left and therefore first in the list. That makes three menus.
    answers = {"x", "n", "1"};
    const std::string out = run(text);
    EXPECT_EQ(count(out,
                    "Uninstalling the component s1 because its predicate is no longer "
                    "true.\n"),
              1u);
    EXPECT_EQ(count(out, "\nInstall Component [g]?\nchoose one:\n 1] s2\n"), 3u);
    // The group must not be treated as installed because of s1's old entry: the choices for an
    // installed component would offer a way to keep things as they are.
    EXPECT_EQ(count(out, "[R]e-install, [N]o Change"), 0u);
    EXPECT_EQ(logged(), (std::vector<long long>{1}));
}

TEST_F(TpInstall, language_menu_and_a_tra_override_of_a_prompt) {
    // @1 is the component's name in each language. Only the German file also has @-1020, which
    // replaces the installer's own "Skipping" text.
    write("t/en.tra", "@1 = ~Cloaks~");
    write("t/de.tra", "@1 = ~Umhaenge~ @-1020 = ~Passing over~");
    // 7 is past the last language and x is no number, so the menu appears three times before 1
    // picks Deutsch. The n is for the component.
    answers = {"7", "x", "1", "n"};
    const std::string out =
        run("BACKUP ~bak~ AUTHOR ~me~ LANGUAGE ~English~ ~en~ ~t/en.tra~ "
            "LANGUAGE ~Deutsch~ ~de~ ~t\\de.tra~ BEGIN @1");
    EXPECT_EQ(count(out, "\nChoose your language:\n 0 [English]\n 1 [Deutsch]\n"), 3u);
    EXPECT_NE(out.find("Using Language [Deutsch]\n"), std::string::npos);
    EXPECT_NE(out.find("\nPassing over [Umhaenge]\n"), std::string::npos);
    // The variable gets the second string of LANGUAGE, "de", not the displayed name.
    EXPECT_EQ(vars.get_string("%LANGUAGE%"), "de");

    // Unattended runs take the logged language; --language wins over it.
    const std::string two =
        "BACKUP ~bak~ AUTHOR ~me~ LANGUAGE ~English~ ~en~ ~t/en.tra~ "
        "LANGUAGE ~Deutsch~ ~de~ ~t/de.tra~ BEGIN @1";
    // -1 stands for no forced language, so the logged language 1 is used. 0 is a real choice and
    // must win over the log.
    for (long long forced : {-1LL, 0LL}) {
        SetUp();
        // The logged component 5 is not in the file: its entry serves only to say which language
        // was used before.
        session.log.entries = {{"SETUP-T.TP2", 1, 5, std::nullopt, I}};
        handlers.options.install.always_yes = true;
        handlers.options.install.forced_language = forced;
        const std::string text = run(two);
        EXPECT_EQ(text.find("Choose your language"), std::string::npos);
        EXPECT_NE(text.find(forced < 0 ? "Using Language [Deutsch]" : "Using Language [English]"),
                  std::string::npos);
        // The last entry is the one just added, and it must record the language really used, not
        // the one found in the log.
        EXPECT_EQ(session.log.entries.back().language, forced < 0 ? 1 : 0);
    }
}

TEST_F(TpInstall, flags_of_the_file_are_restored_at_its_end) {
    // The list starts with an entry of its own, so the test fails if a.itm is left in it and also
    // if it is simply cleared.
    game.ok_missing_list = {"OLD.ITM"};
    game.script_style = Load::script_style::BG;
    handlers.options.install.always_yes = true;
    run("BACKUP ~bak~ AUTHOR ~me~ ALLOW_MISSING ~a.itm~ SCRIPT_STYLE IWD2 BEGIN ~c~");
    EXPECT_EQ(game.ok_missing_list, std::vector<std::string>{"OLD.ITM"});
    EXPECT_EQ(game.script_style, Load::script_style::BG);
}

TEST_F(TpInstall, reinstall_pass_puts_removed_components_back_in_log_order) {
    write("SETUP-B.TP2",
          "BACKUP ~bakb~ AUTHOR ~b~ BEGIN ~b0~ BEGIN ~b1~ REQUIRE_FILE ~gone.itm~ ~no~ "
          "BEGIN ~b2~");
    // Removing a0 means first taking off everything installed after it from the log: b1 and b2. b0
    // is older and is not touched. The entry of SETUP-C is already uninstalled and takes no part.
    session.log.entries = {
        {"SETUP-B.TP2", 0, 0, std::string("b0"), I}, {"SETUP-A.TP2", 0, 0, std::string("a0"), I},
        {"SETUP-B.TP2", 0, 1, std::string("b1"), I}, {"SETUP-B.TP2", 0, 2, std::string("b2"), I},
        {"SETUP-C.TP2", 0, 0, std::nullopt, P},
    };
    // The pass replays what b2 was first installed with.
    write("bakb/2/ARGS.2", Tp::args_record_bytes({"old"}));
    // A reply record that cannot be read costs only a warning; b2 is still put back.
    write("bakb/2/READLN.2", "damaged");
    // This run has an argument of its own. The pass must set it aside for b2 and use "old" from
    // b2's record, then write "old" back to the record.
    vars.set_string("argv[0]", "new");
    handlers.options.install.force_uninstall_list = {0};
    handlers.options.install.specified_components = true;
    const std::string out = run("BACKUP ~baka~ AUTHOR ~a~ BEGIN ~a0~", "SETUP-A.TP2");
    EXPECT_EQ(vars.get_string("%argv[0]%"), "old");
    EXPECT_EQ(Tp::read_args_record(Tp::read_record(cwd.paths, "bakb/2/ARGS.2")),
              std::vector<std::string>{"old"});
    EXPECT_NE(out.find("WARNING: Unable to read readln references from [bakb/2/READLN.2]: "),
              std::string::npos);
    const auto first = out.find("\nRe-Installing [SETUP-B.TP2] component  1 ~b1~\n");
    const auto second = out.find("\nRe-Installing [SETUP-B.TP2] component  2 ~b2~\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // b1 comes before b2 in the log and must be tried first, though it is then turned down for its
    // missing file.
    EXPECT_LT(first, second);
    EXPECT_NE(out.find("\n[SETUP-B.TP2] component 1 ~b1~ fails component requirements, *not* "
                       "Re-Installing.\n"),
              std::string::npos);
    // Components taken off and handled again go to the end of the log, behind SETUP-C. a0 keeps
    // its place with its new status, and b1 becomes permanently uninstalled because gone.itm is
    // missing.
    const std::vector<log_entry> expected = {
        {"SETUP-B.TP2", 0, 0, std::string("b0"), I}, {"SETUP-A.TP2", 0, 0, std::string("a0"), P},
        {"SETUP-C.TP2", 0, 0, std::nullopt, P},      {"SETUP-B.TP2", 0, 1, std::string("b1"), P},
        {"SETUP-B.TP2", 0, 2, std::string("b2"), I},
    };
    EXPECT_EQ(session.log.entries, expected);
    // The pass installs without asking.
    EXPECT_EQ(vars.get_string("%INTERACTIVE%"), "0");
}

TEST_F(TpInstall, reinstall_keeps_old_backups_when_the_old_installation_stays) {
    // The newer component's TP2 file is gone, so nothing can be uninstalled.
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("c"), I},
                           {"SETUP-GONE.TP2", 0, 0, std::nullopt, I}};
    // These stand for the backups of the old installation, with the original a.itm in them.
    // Installing over them would lose the only copy of that file.
    write("bak/0/UNINSTALL.0", "override/a.itm\n");
    write("bak/0/a.itm", "original");
    handlers.options.install.always_reinstall = true;
    const std::string out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~c~");
    EXPECT_NE(out.find("WARNING: unable to uninstall: Failure(\"uninstallation error\")\n"),
              std::string::npos);
    EXPECT_NE(out.find("cannot reinstall [c]: its old installation could not be removed"),
              std::string::npos);
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "bak/0/UNINSTALL.0"), "override/a.itm\n");
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "bak/0/a.itm"), "original");
    // Both entries are still there: a refused reinstall changes neither the log nor the backups.
    EXPECT_EQ(session.log.entries.size(), 2u);
    EXPECT_EQ(Util::exit_status(), 1);
}

TEST_F(TpInstall, temporarily_removed_component_answered_n_is_reinstalled) {
    session.log.entries = {{"SETUP-T.TP2", 0, 0, std::string("c"), T}};
    // n means no change, and a component removed only for a while counts as installed, so leaving
    // it unchanged means putting it back.
    answers = {"n"};
    const std::string out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~c~");
    EXPECT_NE(out.find("\nInstalling [c]\n"), std::string::npos);
    EXPECT_EQ(session.log.entries.back(), (log_entry{"SETUP-T.TP2", 0, 0, std::string("c"), I}));
}

TEST_F(TpInstall, end_of_answers_stops_the_file_but_keeps_its_log) {
    // The run goes on (to save the strings of what was installed).
    answers = {"i"};
    std::string out;
    EXPECT_NO_THROW(out = run("BACKUP ~bak~ AUTHOR ~me~ BEGIN ~one~ BEGIN ~two~"));
    // The second question finds no answer. The error follows the prompt on the same line, which
    // shows that it was raised while reading.
    EXPECT_NE(out.find("[Q]uit? ERROR: End_of_file\n"), std::string::npos);
    // The component installed before the input ended stays logged, and the log file is written in
    // spite of the error.
    EXPECT_EQ(logged(), (std::vector<long long>{0}));
    EXPECT_EQ(Util::exit_status(), 1);
    EXPECT_TRUE(Util::file_exists(cwd.paths, "Quenk.log"));
}

TEST(TpRecords, records_read_back_exactly_and_damage_is_rejected) {
    // The length 8 is given because the text has a zero byte in it: 3 + 1 + 4 characters. Without
    // the length the string would stop at "nul".
    const std::vector<std::string> args = {"", "two words", std::string("nul\0byte", 8)};
    EXPECT_EQ(Tp::read_args_record(Tp::args_record_bytes(args)), args);
    const std::vector<Tp::readln_reply> replies = {{"%a%", "yes"}, {"b", ""}};
    const auto back = Tp::read_readln_record(Tp::readln_record_bytes(replies));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].variable, "%a%");
    EXPECT_EQ(back[1].answer, "");
    const std::string bytes = Tp::readln_record_bytes(replies);
    // Every shorter beginning is tried, the empty one included, so no cut may pass as a record
    // with fewer replies. The full length is left out because it is valid.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_THROW(Tp::read_readln_record(bytes.substr(0, cut)), Util::Error) << cut;
    }
    EXPECT_THROW(Tp::read_args_record(bytes), Util::Error);  // another record's magic
    // Bytes after the end of the record count as damage too, even when all before them can be
    // read.
    EXPECT_THROW(Tp::read_args_record(Tp::args_record_bytes(args) + "x"), Util::Error);
}

}  // namespace
