// Restoring a component's backup folder, on game folders the Python fixture
// writer made on its own from the backup folder's layout.
#include "tp2/install/tp_uninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../support/capture.h"
#include "../../support/pyfix.h"
#include "../../support/temp_cwd.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "tp2/install/action.h"
#include "tp2/install/install_session.h"
#include "tp2/install/session_fixture.h"
#include "tp2/patch/eval.h"

namespace fs = std::filesystem;

namespace {

// The handlers of a driver that hands down nothing but the run's session:
// the string tables are not saved and no TP2 file can be queued.
Tp::tp_handlers no_hooks(Tp::install_session& session) {
    Tp::tp_handlers h;
    h.run_session = &session;
    return h;
}

const Pyfix::folder& cases() {
    return Pyfix::of("tp2/install/uninstall_fixtures.py");
}

// Every regular file under root, by relative path, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    Case_ins::resolver paths;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            files[fs::relative(e.path(), root).string()] =
                Util::read_whole_file(paths, e.path().string());
        }
    }
    return files;
}

void enter_case(const std::string& name) {
    fs::copy(fs::path(cases().path()) / name / "before", ".", fs::copy_options::recursive);
}

// Component 3's folder put back with a resolver of its own, made in the case's
// folder, as an uninstall run starts with one.
int restore_component_3() {
    Case_ins::resolver paths;
    return Tp::restore_backup_folder(paths, "bak/3", "SETUP-T.TP2", 3);
}

}  // namespace

TEST(Restore, GameFolderAfterRestoreIsAsBefore) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cases().path())) {
        names.push_back(e.path().filename().string());
    }
    ASSERT_EQ(names.size(), 7u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        Support::temp_cwd cwd;
        Capture::screen screen;
        enter_case(name);
        restore_component_3();
        EXPECT_EQ(tree("."), tree(fs::path(cases().path()) / name / "after"));
        EXPECT_TRUE(fs::is_directory("bak/3"));
    }
}

TEST(Restore, MessagesNameEachStep) {
    Support::temp_cwd cwd;
    Capture::screen screen;
    enter_case("replaced_and_created");
    EXPECT_EQ(restore_component_3(), 2);
    EXPECT_EQ(screen.text(),
              "Will uninstall   2 files for [SETUP-T.TP2] component 3.\n"
              "  Deleting [override/b.itm] (to restore original game condition)\n"
              "  Restoring backed-up [bak/3/a.itm]\n");
}

TEST(Restore, UnknownCopiesAndCutLinesAreReported) {
    {
        Support::temp_cwd cwd;
        Capture::screen screen;
        enter_case("old_list_shared_copy");
        restore_component_3();
        std::string text = screen.text();
        EXPECT_NE(text.find("WARNING: no backup copy known for [a/spell.spl]: left as it is\n"),
                  std::string::npos);
        EXPECT_NE(text.find("WARNING: no backup copy known for [c/uninstall.3]: left as it is\n"),
                  std::string::npos);
    }
    {
        Support::temp_cwd cwd;
        Capture::screen screen;
        enter_case("truncated_list");
        EXPECT_EQ(restore_component_3(), 1);
        EXPECT_NE(screen.text().find("WARNING: [bak/3/UNINSTALL.3] ends in an unterminated line: "
                                     "skipped\n"),
                  std::string::npos);
    }
}

// A copy that cannot be read does not stop the restore: every other path is
// put back, and the list and the copies stay so that another try finishes it.
TEST(Restore, FailedCopyGoesOnAndKeepsTheBackups) {
    Support::session_fixture run;
    Support::temp_cwd cwd;
    Capture::screen screen;
    enter_case("replaced_and_created");
    const std::string copy = Util::read_whole_file(cwd.paths, "bak/3/a.itm");
    fs::remove("bak/3/a.itm");
    fs::create_directory("bak/3/a.itm");
    auto before = tree(".");
    Tp::tp_file tp;
    tp.backup_dir = "bak";
    Load::game game = Support::game_with(cwd.paths);
    EXPECT_FALSE(
        Tp::uninstall_tp2_component(game, tp, "SETUP-T.TP2", 3, {}, no_hooks(run.session)));
    before.erase("override/b.itm");
    EXPECT_EQ(tree("."), before);
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "override/a.itm"), "new A");
    EXPECT_TRUE(fs::exists("bak/3/UNINSTALL.3"));
    EXPECT_NE(screen.text().find("Error Uninstalling [SETUP-T.TP2] component 3:\n"),
              std::string::npos);
    // Once the copy can be read, the same uninstall finishes the work.
    fs::remove("bak/3/a.itm");
    Util::write_file_atomically(cwd.paths, "bak/3/a.itm", copy);
    EXPECT_TRUE(Tp::uninstall_tp2_component(game, tp, "SETUP-T.TP2", 3, {}, no_hooks(run.session)));
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "override/a.itm"), "old A");
    EXPECT_FALSE(fs::exists("override/b.itm"));
    EXPECT_FALSE(fs::exists("bak/3/UNINSTALL.3"));
    EXPECT_FALSE(fs::exists("bak/3/a.itm"));
}

namespace {

// Component 3 of the "replaced_and_created" case, having changed string 0
// of game from "old" to "new".
Tp::tp_file installed_with_a_string_change(Load::game& game) {
    enter_case("replaced_and_created");
    Tp::tp_file tp;
    tp.backup_dir = "bak";
    game.dialog = {Tlk::tlk_entry{0, "", 0, 0, "new"}};
    game.str_sets = {Load::str_set{0, Tlk::tlk_entry{0, "", 0, 0, "old"}, std::nullopt}};
    Tp::record_strset_uninstall_info(game, "bak/3/UNSETSTR.3");
    return tp;
}

}  // namespace

// A shell command appending what to the file calls, with whether
// override/b.itm and the string record are still there.
Tp::tp_action noting(bool interactive, const std::string& what) {
    const std::string command = "echo " + what +
                                " $(test -e override/b.itm && echo 1 || echo 0)"
                                " $(test -e bak/3/UNSETSTR.3 && echo 1 || echo 0) >> calls";
    if (interactive) {
        return Tp::tp_action{Tp::Act::AT_INTERACTIVE_UNINSTALL{command}};
    }
    return Tp::tp_action{Tp::Act::AT_UNINSTALL{command}};
}

TEST(Uninstall, ComponentRunsFilesStringsCommandsInOrder) {
    Support::session_fixture run;
    Support::temp_cwd cwd;
    Capture::screen screen;
    Load::game game = Support::game_with(cwd.paths);
    Tp::tp_file tp = installed_with_a_string_change(game);
    // Component 3's commands, and another component's that must not run.
    tp.components.resize(4);
    tp.components[2].mod_actions = {noting(false, "component 2")};
    tp.components[3].mod_actions = {noting(false, "at"), noting(true, "interactive")};
    std::vector<std::string> saved;
    Tp::tp_handlers handlers;
    handlers.run_session = &run.session;
    handlers.strings.dialog = true;
    handlers.strings.save = [&](Load::game&, bool& written) {
        written = true;
        saved.push_back(game.dialog[0].text);
        std::ofstream("calls", std::ios::app)
            << "save " << (fs::exists("override/b.itm") ? 1 : 0) << " "
            << (fs::exists("bak/3/UNSETSTR.3") ? 1 : 0) << "\n";
    };
    EXPECT_TRUE(
        Tp::uninstall_tp2_component(game, tp, "SETUP-T.TP2", 3, {.interactive = true}, handlers));
    // The strings are saved once the files are back and before their record
    // goes; the commands run last.
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "calls"), "save 0 1\nat 0 0\ninteractive 0 0\n");
    EXPECT_EQ(saved, std::vector<std::string>{"old"});
    EXPECT_EQ(game.dialog[0].text, "old");
    EXPECT_FALSE(fs::exists("bak/3/UNSETSTR.3"));
    std::string text = screen.text();
    EXPECT_NE(text.find("Uninstalled      2 files for [SETUP-T.TP2] component 3.\n"),
              std::string::npos);
}

// Strings put back into tables the run does not write would be lost with
// their record: the uninstall stops, the record and the backups stay.
TEST(Uninstall, StringsTheRunDoesNotSaveStopIt) {
    Support::session_fixture run;
    Support::temp_cwd cwd;
    Capture::screen screen;
    Load::game game = Support::game_with(cwd.paths);
    const Tp::tp_file tp = installed_with_a_string_change(game);
    EXPECT_TRUE(Tp::strings_would_be_lost(game, "bak", 3, Tp::string_saving{}));
    Tp::string_saving dialog_only;
    dialog_only.dialog = true;
    EXPECT_FALSE(Tp::strings_would_be_lost(game, "bak", 3, dialog_only));
    EXPECT_FALSE(
        Tp::uninstall_tp2_component(game, tp, "SETUP-T.TP2", 3, {}, no_hooks(run.session)));
    EXPECT_TRUE(fs::exists("bak/3/UNSETSTR.3"));
    EXPECT_TRUE(fs::exists("bak/3/UNINSTALL.3"));
    EXPECT_NE(screen.text().find("this run does not save dialog.tlk"), std::string::npos);
    // A record that changes nothing any more loses nothing.
    game.dialog[0].text = "old";
    EXPECT_FALSE(Tp::strings_would_be_lost(game, "bak", 3, Tp::string_saving{}));
}

TEST(Uninstall, MissingListRestoresNothing) {
    Support::session_fixture run;
    Support::temp_cwd cwd;
    Capture::screen screen;
    enter_case("replaced_and_created");
    fs::remove("bak/3/UNINSTALL.3");
    auto before = tree(".");
    Tp::tp_file tp;
    tp.backup_dir = "bak";
    Load::game game = Support::game_with(cwd.paths);
    Tp::uninstall_tp2_component(game, tp, "SETUP-T.TP2", 3, {}, no_hooks(run.session));
    EXPECT_EQ(tree("."), before);
    EXPECT_EQ(screen.text().rfind("Error Uninstalling [SETUP-T.TP2] component 3:\nSys_error(", 0),
              0u);
}

namespace {

Tlk::tlk_entry entry(const std::string& text, int flags = 1) {
    return Tlk::tlk_entry{flags, "SND" + text.substr(0, 2), 7, -3, text};
}

}  // namespace

// Changes are undone newest first, so two changes of one number leave the
// value from before the first; a number past the table's end is skipped.
TEST(Strings, RecordUndoesChangesNewestFirst) {
    Support::temp_cwd cwd;
    Capture::screen screen;
    Load::game game = Support::game_with(cwd.paths);
    game.dialog = {entry("zero"), entry("second")};
    game.dialogf = Tlk::table{entry("f-zero"), entry("f-second")};
    // Newest first: 1 was changed to "first" then to "second"; 2 was in range
    // when changed.
    game.str_sets = {
        Load::str_set{1, entry("first"), entry("f-first")},
        Load::str_set{2, entry("gone"), entry("f-gone")},
        Load::str_set{1, entry(std::string("orig\0inal\xe9", 10), 9), entry("f-orig")}};
    Tp::record_strset_uninstall_info(game, "UNSETSTR.3");
    EXPECT_TRUE(game.str_sets.empty());
    Tp::uninstall_strset(game, "UNSETSTR.3");
    EXPECT_EQ(game.dialog,
              (Tlk::table{entry("zero"), entry(std::string("orig\0inal\xe9", 10), 9)}));
    EXPECT_EQ(*game.dialogf, (Tlk::table{entry("f-zero"), entry("f-orig")}));
    EXPECT_TRUE(game.dialog_mod);
    EXPECT_TRUE(game.dialogf_mod);
    EXPECT_FALSE(fs::exists("UNSETSTR.3"));
}

TEST(Strings, WithoutFemaleTableTheDialogEntryStandsIn) {
    Support::temp_cwd cwd;
    Load::game game = Support::game_with(cwd.paths);
    game.dialog = {entry("new")};
    game.str_sets = {Load::str_set{0, entry("old"), std::nullopt}};
    std::string bytes = Tp::strset_record_bytes(game);
    Tp::record_strset_uninstall_info(game, "UNSETSTR.1");
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "UNSETSTR.1"), bytes);
    Tp::uninstall_strset(game, "UNSETSTR.1");
    EXPECT_EQ(game.dialog, (Tlk::table{entry("old")}));
    EXPECT_FALSE(game.dialogf);
}

// A damaged record changes nothing, is reported and goes; nothing to record
// writes no file.
TEST(Strings, DamagedOrMissingRecords) {
    Support::temp_cwd cwd;
    Capture::screen screen;
    Load::game game = Support::game_with(cwd.paths);
    game.dialog = {entry("now")};
    game.str_sets = {Load::str_set{0, entry("old"), std::nullopt}};
    std::string bytes = Tp::strset_record_bytes(game);
    game.str_sets.clear();
    for (const std::string& bad : {bytes.substr(0, bytes.size() - 1), std::string("x"),
                                   bytes.substr(0, 9) + std::string("\xff\xff\xff\x7f", 4)}) {
        Util::write_file_atomically(cwd.paths, "UNSETSTR.2", bad);
        Tp::uninstall_strset(game, "UNSETSTR.2");
        EXPECT_EQ(game.dialog, (Tlk::table{entry("now")}));
        EXPECT_FALSE(fs::exists("UNSETSTR.2"));
    }
    EXPECT_NE(screen.text().find(
                  "WARNING: Unable to uninstall STRING_SET references from [UNSETSTR.2]: "),
              std::string::npos);
    Tp::record_strset_uninstall_info(game, "UNSETSTR.4");
    EXPECT_FALSE(fs::exists("UNSETSTR.4"));
    Tp::uninstall_strset(game, "UNSETSTR.4");
}

// Changes saved on the way (a table save in the middle of a component) are
// already in the record; the later ones go in front of them.
TEST(Strings, RecordKeepsTheComponentsEarlierChanges) {
    Support::temp_cwd cwd;
    Load::game game = Support::game_with(cwd.paths);
    game.dialog = {entry("zero"), entry("third")};
    game.str_sets = {Load::str_set{1, entry("first"), std::nullopt}};
    Tp::record_strset_uninstall_info(game, "UNSETSTR.7");
    game.str_sets = {Load::str_set{1, entry("second"), std::nullopt},
                     Load::str_set{0, entry("orig"), std::nullopt}};
    Tp::record_strset_uninstall_info(game, "UNSETSTR.7");
    const auto changes = Tp::read_strset_record_file(cwd.paths, "UNSETSTR.7");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].dialog, entry("second"));
    EXPECT_EQ(changes[2].dialog, entry("first"));
    Tp::uninstall_strset(game, "UNSETSTR.7");
    EXPECT_EQ(game.dialog, (Tlk::table{entry("orig"), entry("first")}));
}

// A component whose string changes cannot be recorded is not installed: the
// failure is raised after the warning.
TEST(Strings, FailedWriteKeepsChanges) {
    Support::temp_cwd cwd;
    Capture::screen screen;
    Load::game game = Support::game_with(cwd.paths);
    game.str_sets = {Load::str_set{0, entry("old"), std::nullopt}};
    EXPECT_THROW(Tp::record_strset_uninstall_info(game, "no/such/folder/UNSETSTR.5"),
                 Util::Sys_error);
    EXPECT_EQ(game.str_sets.size(), 1u);
    EXPECT_EQ(screen.text().rfind("WARNING: Unable to write STRING_SET uninstall info to "
                                  "[no/such/folder/UNSETSTR.5]: ",
                                  0),
              0u);
}

namespace {

using Tp::mod_status;

// Components 0..count-1 of SETUP-T.TP2, each having created one file, installed
// in number order. Each component's uninstall commands append its number and
// "at" or "interactive" to the file commands.
void install_three(Case_ins::resolver& paths, Tp::installation_log& log, int count = 3) {
    std::string tp2 = "BACKUP ~bak~ AUTHOR ~me~ LANGUAGE ~English~ ~english~\n";
    for (int n = 0; n < count; ++n) {
        tp2 += Util::sprintf(
            "BEGIN ~c%d~ AT_UNINSTALL ~echo %d at >> commands~ "
            "AT_INTERACTIVE_UNINSTALL ~echo %d interactive >> commands~\n",
            n, n, n);
    }
    Util::write_file_atomically(paths, "SETUP-T.TP2", tp2);
    for (int n = 0; n < count; ++n) {
        std::string file = Util::sprintf("new%d.itm", n);
        fs::create_directories(Util::sprintf("bak/%d", n));
        Util::write_file_atomically(paths, Util::sprintf("bak/%d/UNINSTALL.%d", n, n), file + "\n");
        Util::write_file_atomically(paths, file, "made");
        log.entries.push_back(
            Tp::log_entry{"SETUP-T.TP2", 0, n, std::nullopt, mod_status::Installed});
    }
}

std::vector<mod_status> statuses(const Tp::installation_log& log) {
    std::vector<mod_status> out;
    for (const auto& e : log.entries) {
        out.push_back(e.status);
    }
    return out;
}

}  // namespace

TEST(Chain, NewerComponentsGoFirstAndComeBackLater) {
    Support::session_fixture run;
    Tp::install_session& session = run.session;
    Var::store& vars = run.vars;
    Support::temp_cwd cwd;
    Capture::screen screen;
    install_three(cwd.paths, session.log);
    Load::game game = Support::game_with(cwd.paths);
    EXPECT_TRUE(
        Tp::uninstall(game, "mods/setup-t.tp2", 0, {.interactive = true}, no_hooks(session)));
    EXPECT_EQ(statuses(session.log),
              (std::vector<mod_status>{mod_status::Permanently_Uninstalled,
                                       mod_status::Temporarily_Uninstalled,
                                       mod_status::Temporarily_Uninstalled}));
    // Only the target's interactive commands run.
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "commands"), "2 at\n1 at\n0 at\n0 interactive\n");
    std::string text = screen.text();
    auto at = [&](const char* s) { return text.find(s); };
    EXPECT_LT(at("We must temporarily uninstall [SETUP-T.TP2] component 2\n"),
              at("We must temporarily uninstall [SETUP-T.TP2] component 1\n"));
    EXPECT_LT(at("Uninstalled      1 files for [SETUP-T.TP2] component 1."),
              at("Uninstalled      1 files for [SETUP-T.TP2] component 0."));
    EXPECT_FALSE(fs::exists("new0.itm") || fs::exists("new1.itm") || fs::exists("new2.itm"));

    // Once temporarily uninstalled, only its interactive commands are left.
    fs::remove("commands");
    Util::write_file_atomically(cwd.paths, "new1.itm", "reinstalled elsewhere");
    EXPECT_TRUE(Tp::uninstall(game, "SETUP-T.TP2", 1, {.interactive = true}, no_hooks(session)));
    EXPECT_EQ(Util::read_whole_file(cwd.paths, "commands"), "1 interactive\n");
    EXPECT_EQ(vars.get_string("%TP2_AUTHOR%"), "me");
    EXPECT_EQ(vars.get_string("%LANGUAGE%"), "english");
    EXPECT_EQ(session.log.entries[1].status, mod_status::Permanently_Uninstalled);
    EXPECT_TRUE(fs::exists("new1.itm"));

    EXPECT_FALSE(Tp::uninstall(game, "SETUP-T.TP2", 1, {.interactive = true}, no_hooks(session)));
    EXPECT_NE(screen.text().find("Internal Error: trying to uninstall non-installed mod component "
                                 "[SETUP-T.TP2] 1\n"),
              std::string::npos);
}

// A newer component whose TP2 file is gone stops the chain: it and everything
// older stay installed, what was removed on the way is marked for reinstall.
TEST(Chain, MissingTp2FileStopsTheChain) {
    Support::session_fixture run;
    Tp::install_session& session = run.session;
    Support::temp_cwd cwd;
    Capture::screen screen;
    install_three(cwd.paths, session.log);
    session.log.entries[1].tp2 = "OTHER.TP2";
    Load::game game = Support::game_with(cwd.paths);
    EXPECT_FALSE(Tp::uninstall(game, "SETUP-T.TP2", 0, {}, no_hooks(session)));
    EXPECT_EQ(statuses(session.log),
              (std::vector<mod_status>{mod_status::Installed, mod_status::Installed,
                                       mod_status::Temporarily_Uninstalled}));
    EXPECT_NE(screen.text().find("Upgrade to the newest versions of this mod and that one and try "
                                 "again.\n[Failure(\"TP2 not found!\")]\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists("new0.itm") && fs::exists("new1.itm"));
    EXPECT_FALSE(fs::exists("new2.itm"));
}

TEST(Chain, FindBestFileTriesPathThenBaseName) {
    Support::temp_cwd cwd;
    fs::create_directory("mods");
    Util::write_file_atomically(cwd.paths, "mods/A.TP2", "");
    Util::write_file_atomically(cwd.paths, "B.TP2", "");
    EXPECT_EQ(Tp::find_best_file(cwd.paths, {"mods/A.TP2", "B.TP2"}), "mods/A.TP2");
    EXPECT_EQ(Tp::find_best_file(cwd.paths, {"gone/B.TP2", "mods/A.TP2"}), "B.TP2");
    EXPECT_EQ(Tp::find_best_file(cwd.paths, {"gone\\x.tp2", "mods/A.TP2"}), "mods/A.TP2");
    try {
        Tp::find_best_file(cwd.paths, {"gone/C.TP2"});
        ADD_FAILURE();
    } catch (const Util::Error& e) {
        EXPECT_EQ(e.printable(), "Failure(\"TP2 not found!\")");
    }
}

// The walk runs the commands the switches allow, through the branches the
// conditions pick, and queues a TP2 file instead of starting a shell; a
// condition that cannot be evaluated selects neither branch.
TEST(Walk, CommandsFollowSwitchesConditionsAndIncludes) {
    Support::session_fixture run;
    Tp::install_session& session = run.session;
    using namespace Tp;
    Support::temp_cwd cwd;
    Capture::screen screen;
    auto at = [](const std::string& c) { return tp_action{Act::AT_UNINSTALL{c}}; };
    auto inter = [](const std::string& c) { return tp_action{Act::AT_INTERACTIVE_UNINSTALL{c}}; };
    tp_pe yes{Pe::One{}};
    tp_pe no{Pe::NOT{yes}};
    tp_pe broken{Pe::String_value{tp_pe_string{Pe_str::Literal{"not a number"}}}};
    tp_file tp;
    tp.flags = {tp_flag{Flag::ALWAYS{{at("always.Tp2")}}}};
    tp_mod mod;
    mod.mod_actions = {
        at("touch at_%N%"),
        inter("interactive.tp2"),
        tp_action{Act::ACTION_IF{yes, {at("then.tp2")}, {at("else.tp2")}}},
        tp_action{Act::ACTION_IF{no, {at("then2.tp2")}, {at("else2.tp2")}}},
        tp_action{Act::ACTION_IF{broken, {at("then3.tp2")}, {at("else3.tp2")}}},
        tp_action{Act::INCLUDE{{"lib.tpa", "lib.tpa"}}},
    };
    // In modder mode the parser says each file it parses.
    Util::set_modder_mode(true);
    cwd.paths.inlined_files()["lib.tpa"] = "AT_UNINSTALL ~included.tp2~";
    tp.components = {tp_mod{}, mod};
    run.vars.set_string("N", "1");
    std::vector<std::string> queued;
    tp_handlers handlers;
    handlers.run_session = &session;
    handlers.enqueue_tp2 = [&](const std::string& f) { queued.push_back(f); };
    Load::game game = Support::game_with(cwd.paths);
    handle_at_uninstall(tp, 1, {}, game, handlers);
    EXPECT_EQ(queued, (std::vector<std::string>{"always.Tp2", "then.tp2", "else2.tp2",
                                                "included.tp2", "included.tp2"}));
    const std::string shown = screen.text();
    EXPECT_NE(shown.find("[lib.tpa] parsed\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[lib.tpa] parsed\n"), shown.rfind("[lib.tpa] parsed\n")) << shown;
    EXPECT_TRUE(fs::exists("at_1"));
    EXPECT_TRUE(session.engine.eval.report_int_errors);

    queued.clear();
    handle_at_uninstall(tp, 1, {.at_uninstall = false, .interactive = true}, game, handlers);
    EXPECT_EQ(queued, (std::vector<std::string>{"interactive.tp2"}));

    // Without the driver's hook a TP2 command fails the walk.
    try {
        handle_al(game, {at("x.tp2")}, {}, no_hooks(session));
        ADD_FAILURE();
    } catch (const Util::Error& e) {
        EXPECT_EQ(e.printable(),
                  "Failure(\"cannot handle recursive\\nTP2 invocation at this time\")");
    }
}

// A condition asks the session's installation log, as it does at install
// time: the walk of a stopped run's work, before any TP2 file, included.
TEST(Walk, ConditionsAskTheSessionsLog) {
    Support::session_fixture run;
    using namespace Tp;
    Support::temp_cwd cwd;
    run.session.log.entries = {
        {"OTHER.TP2", 0, 3, std::nullopt, mod_status::Installed},
        {"OTHER.TP2", 0, 4, std::nullopt, mod_status::Temporarily_Uninstalled}};
    auto at = [](const std::string& c) { return tp_action{Act::AT_UNINSTALL{c}}; };
    auto installed = [&](long long n) {
        return tp_action{Act::ACTION_IF{Pe::MOD_IS_INSTALLED{"other.tp2", n},
                                        {at("yes" + std::to_string(n) + ".tp2")},
                                        {at("no" + std::to_string(n) + ".tp2")}}};
    };
    std::vector<std::string> queued;
    tp_handlers handlers;
    handlers.run_session = &run.session;
    handlers.enqueue_tp2 = [&](const std::string& f) { queued.push_back(f); };
    Load::game game = Support::game_with(cwd.paths);
    handle_al(game, {installed(3), installed(4), installed(5)}, {}, handlers);
    EXPECT_EQ(queued, (std::vector<std::string>{"yes3.tp2", "no4.tp2", "no5.tp2"}));
}

// A file that includes itself, plainly or under a condition (which ignores
// other failures), ends the walk at the install's limit instead of the stack:
// the commands after the include never run, and the failure says why.
TEST(Walk, FileIncludingItselfStopsAtTheInstallsLimit) {
    Support::session_fixture run;
    using namespace Tp;
    Support::temp_cwd cwd;
    cwd.paths.inlined_files()["self.tpa"] =
        "AT_UNINSTALL ~before.tp2~ INCLUDE ~self.tpa~ AT_UNINSTALL ~after.tp2~";
    cwd.paths.inlined_files()["cond.tpa"] =
        "AT_UNINSTALL ~before.tp2~ ACTION_IF 1 THEN BEGIN INCLUDE ~cond.tpa~ END "
        "AT_UNINSTALL ~after.tp2~";
    for (const char* file : {"self.tpa", "cond.tpa"}) {
        std::vector<std::string> queued;
        tp_handlers handlers;
        handlers.run_session = &run.session;
        handlers.enqueue_tp2 = [&](const std::string& f) { queued.push_back(f); };
        Load::game game = Support::game_with(cwd.paths);
        try {
            handle_al(game, {tp_action{Act::INCLUDE{{file}}}}, {}, handlers);
            ADD_FAILURE() << file;
        } catch (const Util::Error& e) {
            EXPECT_EQ(e.printable(),
                      "Failure(\"actions nested more than 1000 deep (a macro or an included "
                      "file that calls itself?)\")")
                << file;
        }
        // One command for each list walked below the limit, none after it.
        const auto before = std::count(queued.begin(), queued.end(), "before.tp2");
        EXPECT_GT(before, max_action_depth / 2 - 10) << file;
        EXPECT_LE(before, max_action_depth) << file;
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "after.tp2"), 0) << file;
    }
}
