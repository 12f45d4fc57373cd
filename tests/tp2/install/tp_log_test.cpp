// The installation log in memory and as written: the queries the installer and
// the evaluator ask, the printed list, and saved files compared with logs the
// fixture writer made on its own.
#include "tp2/install/tp_log.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "support/temp_cwd.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_options.h"
#include "tp2/language/tparser.h"

namespace {

using Tp::log_entry;
using Tp::mod_status;
constexpr mod_status I = mod_status::Installed;
constexpr mod_status T = mod_status::Temporarily_Uninstalled;
constexpr mod_status P = mod_status::Permanently_Uninstalled;

std::string fixture(const std::string& name) {
    return Pyfix::of("tp2/install/log_fixtures.py").read(name);
}

class TpLog : public Support::fresh_run {
protected:
    Tp::installation_log log_;
};

TEST_F(TpLog, queries_match_base_names_and_skip_permanently_uninstalled_entries) {
    log_.entries = {
        {"MODS/SETUP-A.TP2", 2, 0, std::nullopt, I},  {"SETUP-B.TP2", 1, 4, std::nullopt, P},
        {"SETUP-B.TP2", 3, 4, std::nullopt, T},       {"SETUP-B.TP2", 0, 5, std::nullopt, P},
        {"SETUP-C.TP2", 0, 1, std::nullopt, P},       {"SETUP-C.TP2", 4, 1, std::nullopt, I},
        {"MODS\\SETUP-D.TP2", 1, 0, std::nullopt, I},
    };
    struct row {
        const char* tp2;
        long long n;
        bool installed;
        bool temporarily;
    };
    const row rows[] = {
        {"setup-a.tp2", 0, true, false},
        {"other/Setup-A.TP2", 0, true, false},
        {"SETUP-A.TP2", 1, false, false},
        {"SETUP-A", 0, false, false},
        {"A.TP2", 0, false, false},
        {"setup-b.tp2", 4, true, true},  // the temporary entry still counts
        {"setup-b.tp2", 5, false, false},
        {"SETUP-C.TP2", 1, true, false},  // listed twice, one entry still in
        {"setup-d.tp2", 0, true, false},  // a Windows path matches too
    };
    for (const row& r : rows) {
        EXPECT_EQ(log_.already_installed(r.tp2, r.n), r.installed) << r.tp2 << " " << r.n;
        EXPECT_EQ(log_.temporarily_uninstalled(r.tp2, r.n), r.temporarily) << r.tp2 << " " << r.n;
    }
    EXPECT_EQ(log_.installed_lang_index("setup-a.tp2"), 2);
    EXPECT_EQ(log_.installed_lang_index("SETUP-B.TP2"), 3);
    EXPECT_EQ(log_.installed_lang_index("x/setup-c.tp2"), 4);
    EXPECT_EQ(log_.installed_lang_index("SETUP-E.TP2"), std::nullopt);
}

TEST_F(TpLog, print_lists_every_entry_with_its_status) {
    log_.entries = {
        {"A.TP2", 0, 1, std::string("Name"), I},
        {"B/C.TP2", 12, 345, std::nullopt, P},
        {"D.TP2", 3, 2, std::string(""), T},
    };
    Capture::screen screen;
    log_.print();
    EXPECT_EQ(screen.text(),
              "A.TP2  0  1 ~Name~ Installed\n"
              "B/C.TP2 12 345  Permanently_Uninstalled\n"
              "D.TP2  3  2 ~~ Temporarily_Uninstalled\n");
}

TEST_F(TpLog, components_are_numbered_from_zero_and_by_designated) {
    Case_ins::resolver paths;
    paths.inlined_files()["X.TP2"] =
        "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c0~ BEGIN ~c1~ BEGIN ~c10~ DESIGNATED 10 BEGIN ~c11~ "
        "BEGIN ~c3~ DESIGNATED 3 SUBCOMPONENT ~g~ SUBCOMPONENT ~h~";
    Tp::tp_file tp =
        Util::parse_file<Tp::tp_file>(paths, "X.TP2", "parsing .tp2 files",
                                      [](Util::lexbuf& lb) { return Tparser::tp_file(lb); });
    tp.tp_filename = "X.TP2";
    const std::map<long long, std::string> expected = {
        {0, "c0"}, {1, "c1"}, {10, "c10"}, {11, "c11"}, {3, "c3"}};
    for (const auto& [n, text] : expected) {
        const Tp::tp_mod& mod = Tp::get_nth_module(tp, n, true);
        EXPECT_EQ(std::get<Dlg::Local_string>(mod.mod_name).lse.male(), text);
    }
    EXPECT_EQ(std::get<Dlg::Local_string>(*Tp::subcomp_group(Tp::get_nth_module(tp, 3, false)))
                  .lse.male(),
              "g");
    EXPECT_FALSE(Tp::subcomp_group(Tp::get_nth_module(tp, 0, false)));
    Capture::screen screen;
    EXPECT_THROW(Tp::get_nth_module(tp, 2, false), Util::Not_found);
    EXPECT_EQ(screen.text(), "");
    EXPECT_THROW(Tp::get_nth_module(tp, 12, true), Util::Not_found);
    EXPECT_EQ(screen.text(), "X.TP2's 12th component not found.");
}

// The TP2 file and TRA files the saved names come from; the second language
// names a TRA path with a backslash and one that does not exist.
constexpr const char* mymod_tp2 =
    "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
    "LANGUAGE ~English~ ~english~ ~mymod/english.tra~\n"
    "LANGUAGE ~Deutsch~ ~german~ ~mymod\\german.tra~ ~mymod/missing.tra~\n"
    "BEGIN @1\n"
    "BEGIN @2 SUBCOMPONENT @10\n"
    "BEGIN ~Stronger doors~ SUBCOMPONENT ~Armour~\n"
    "BEGIN @3 DESIGNATED 10\n"
    "BEGIN ~Last~ SUBCOMPONENT @11\n";
constexpr const char* english_tra =
    "@1 = ~Cloaks~ @2 = ~Doors~ @10 = ~Armour~ @3 = ~Line one\r\nline two~ @11 = ~Gr\noup~";
constexpr const char* german_tra =
    "@1 = ~Umh\xe4nge~ @2 = ~St\xe4rkere T\xfcren~ @10 = ~R\xfcstung~";

// The header of a log saved in the normal form.
constexpr const char* normal_header =
    "// Log of Currently Installed Quenk Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] "
    "Component Name\n";

class TpLogSave : public TpLog {
protected:
    Dc::strings strings_;

    void SetUp() override {
        TpLog::SetUp();
        paths_.inlined_files()["SETUP-MYMOD.TP2"] = mymod_tp2;
        paths_.inlined_files()["mymod/english.tra"] = english_tra;
        paths_.inlined_files()["mymod/german.tra"] = german_tra;
        log_.entries = {
            {"SETUP-MYMOD.TP2", 0, 0, std::string("Cloaks"), I},
            {"SETUP-MYMOD.TP2", 1, 1, std::nullopt, I},
            {"SETUP-MYMOD.TP2", 0, 2, std::nullopt, P},
            {"SETUP-MYMOD.TP2", 0, 10, std::nullopt, I},
            {"SETUP-MYMOD.TP2", 0, 11, std::nullopt, I},
            {"SETUP-MYMOD.TP2", 0, 12, std::nullopt, I},  // no such component
            {"MISSING.TP2", 0, 0, std::nullopt, I},
            {"SETUP-MYMOD.TP2", 0, 1, std::nullopt, T},
            {"SETUP-MYMOD.TP2", 7, 0, std::nullopt, I},  // no such language
            {"MISSING.TP2", 0, 1, std::nullopt, I},
            {"SETUP-~1.TP2", 0, 0, std::nullopt, I},
        };
    }

    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    Load::game game = Support::game_with(paths_);
};

// How often text holds what.
std::size_t times(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
        ++count;
    }
    return count;
}

TEST_F(TpLogSave, names_come_from_each_entry_s_file_and_translation) {
    Support::temp_cwd cwd;
    strings_.add_trans_strings({{1, Dlg::Local_string{{"outer", "", "outer", ""}}}});
    // In modder mode the TP2 parser says each file it parses; the TRA loader
    // always says each file it reads.
    Util::set_modder_mode(true);
    Capture::screen screen;
    log_.save(strings_, game, false);
    EXPECT_EQ(Util::read_whole_file(paths_, "Quenk.log"), fixture("saved_normal.log"));
    const std::string out = screen.text();
    EXPECT_EQ(out.rfind("Saving This Log:\n"
                        "SETUP-MYMOD.TP2  0  0 ~Cloaks~ Installed\n"
                        "SETUP-MYMOD.TP2  1  1  Installed\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("SETUP-MYMOD.TP2's 12th component not found."), std::string::npos) << out;
    // A component removed for a while is saved as such, not as an error.
    EXPECT_EQ(out.find("Internal Error"), std::string::npos) << out;
    // Each file once per save (a missing one adds nothing, see below).
    EXPECT_EQ(times(out, "[SETUP-MYMOD.TP2] parsed\n"), 1u) << out;
    EXPECT_EQ(times(out, "[mymod/english.tra] has 5 translation strings\n"), 1u) << out;
    EXPECT_EQ(times(out, "[mymod/german.tra] has 3 translation strings\n"), 1u) << out;
    EXPECT_EQ(times(out, " translation strings\n"), 2u) << out;
    // The entries' translations came and went in tables of their own.
    EXPECT_EQ(strings_.trans_strings.size(), 1u);
    EXPECT_EQ(strings_.translation_of(1, false),
              (Dlg::tlk_string{Dlg::Local_string{{"outer", "", "outer", ""}}}));
    EXPECT_EQ(Util::context_depth(), 0u);
}

TEST_F(TpLogSave, quick_log_writes_no_names) {
    Support::temp_cwd cwd;
    Capture::screen screen;
    log_.save(strings_, game, /*quick=*/true);
    EXPECT_EQ(Util::read_whole_file(paths_, "Quenk.log"), fixture("saved_quick.log"));
}

TEST_F(TpLogSave, saving_again_replaces_the_whole_file) {
    Support::temp_cwd cwd;
    Util::write_file_atomically(paths_, "Quenk.log", std::string(10000, 'x'));
    log_.entries = {{"A.TP2", 0, 0, std::nullopt, I}};
    Capture::screen screen;
    log_.save(strings_, game, false);
    EXPECT_EQ(Util::read_whole_file(paths_, "Quenk.log"),
              std::string(normal_header) + "~A.TP2~ #0 #0 // ??? -> ???\n");
    log_.entries.clear();
    log_.save(strings_, game, false);
    EXPECT_EQ(Util::read_whole_file(paths_, "Quenk.log"), fixture("header_only.log"));
}

// A TP2 file that does not parse names its entries like one that is not
// there, and is tried once per save however many entries it has.
TEST_F(TpLogSave, a_tp2_file_that_does_not_parse_is_tried_once_and_gives_placeholders) {
    Support::temp_cwd cwd;
    paths_.inlined_files()["BROKEN.TP2"] = "BACKUP";
    log_.entries = {{"BROKEN.TP2", 0, 0, std::nullopt, I},
                    {"MISSING.TP2", 0, 0, std::nullopt, I},
                    {"BROKEN.TP2", 0, 1, std::nullopt, P}};
    Capture::screen screen;
    log_.save(strings_, game, false);
    EXPECT_EQ(Util::read_whole_file(paths_, "Quenk.log"),
              std::string(normal_header) +
                  "~BROKEN.TP2~ #0 #0 // ??? -> ???\n"
                  "~MISSING.TP2~ #0 #0 // ??? -> ???\n"
                  "// Recently Uninstalled: ~BROKEN.TP2~ #0 #1 // ??? -> ???\n");
    EXPECT_EQ(times(screen.text(), "ERROR: parsing [BROKEN.TP2]: "), 1u) << screen.text();
}

TEST_F(TpLogSave, a_log_that_cannot_be_written_fails_and_stays_as_it_was) {
    Support::temp_cwd cwd;
    std::filesystem::create_directory("Quenk.log");
    Capture::screen screen;
    EXPECT_THROW(log_.save(strings_, game, false), Util::Sys_error);
    EXPECT_TRUE(std::filesystem::is_directory("Quenk.log"));
    EXPECT_EQ(screen.text(), "");
}

}  // namespace
