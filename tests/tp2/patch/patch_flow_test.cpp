// Conditions, loops, includes, macros, inner actions and inner patches, on
// contents held in memory; the patches are parsed from their TP2 text.
#include "tp2/patch/patch_flow.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "tp2/language/tparser.h"
#include "tp2/language/tph.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/printers.h"

namespace {

using namespace Tp;

tp_patches parse_patches(const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tpp", text);
    Util::context_guard adopted;
    return Tparser::tpp_file(*lb);
}

// Defines the patch macros of a file of actions, as the action interpreter
// does when it meets DEFINE_PATCH_MACRO.
void define_macros(engine_state& engine, const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tph", text);
    Util::context_guard adopted;
    for (const tp_action& a : Tparser::tph_file(*lb)) {
        const auto& d = std::get<Act::DEFINE_PATCH_MACRO>(*a);
        engine.patch_macros[d.macro] = patch_macro{d.locals, d.body};
    }
}

std::string value(const Var::store& vars, const std::string& name) {
    const Var::var_value* v = vars.find("%" + name + "%");
    return v == nullptr ? "(unset)" : vars.get_string_exact("%" + name + "%");
}

class Flow : public Support::fresh_run {
protected:
    patch_interpreter& interp() {
        if (!interp_) {
            if (!handlers_.component) {
                handlers_.component = [this] { return &component_; };
            }
            if (!handlers_.interactive) {
                handlers_.interactive = [this] { return interactive_; };
            }
            interp_.emplace(handlers_, engine_);
        }
        return *interp_;
    }
    // The patches of text applied to contents: the new contents, or "!" and
    // the failure; then "|" and what was printed.
    std::string run(const std::string& text, const std::string& contents) {
        const tp_patches patches = parse_patches(text);
        Capture::screen screen;
        std::string r = contents;
        try {
            for (const tp_patch& p : patches) {
                r = interp().process_patch2("f.itm", game_, std::move(r), p);
            }
        } catch (const Util::Error& e) {
            r = "!" + e.printable();
        }
        return r + "|" + screen.text();
    }
    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    Load::game game_ = Support::game_with(paths_);
    // The component the patches run in: its READLN answers.
    component_state component_;
    // Whether the file's components are processed at the player's request.
    bool interactive_ = true;
    // The run's macros and parsed patch files.
    Dc::strings strings_;
    Bcs::ids_cache ids_;
    Var::store vars_;
    engine_state engine_{strings_, ids_, vars_};
    patch_handlers handlers_;
    std::optional<patch_interpreter> interp_;
};

struct flow_case {
    const char* text;
    std::string before;
    std::string after;  // or "!" and the failure; "|" and the printed text
    const char* variable = nullptr;
    const char* variable_value = nullptr;
};

TEST_F(Flow, conditions_and_loops) {
    const std::vector<flow_case> cases = {
        {"FOR (SET i = 0; i < 3; SET i += 1) BEGIN WRITE_BYTE i 7 END", "xxxx", "\7\7\7x|", "i",
         "3"},
        {"FOR (i = 5; i < 3; i += 1) BEGIN WRITE_BYTE 0 7 END", "x", "x|", "i", "5"},
        // The step runs after the body, the condition before each iteration.
        {"FOR (SET i = 0 SET j = 9; i < 2; SET j = i SET i += 1) BEGIN WRITE_BYTE i j END", "xxx",
         std::string("\t\0x|", 4), "j", "1"},
        {"WHILE 0 BEGIN WRITE_BYTE 0 65 SET ran = 1 END", "x", "x|", "ran", "(unset)"},
        {"SET i = 0 WHILE i < 3 BEGIN INSERT_BYTES 0 1 WRITE_BYTE 0 (65 + i) SET i += 1 END", "",
         "CBA|", "i", "3"},
        {"PATCH_IF 0 BEGIN WRITE_BYTE 0 65 END", "x", "x|"},
        {"PATCH_IF 1 THEN BEGIN WRITE_BYTE 0 65 END ELSE BEGIN WRITE_BYTE 0 66 END", "x", "A|"},
        {"PATCH_IF 0 BEGIN WRITE_BYTE 0 65 END ELSE BEGIN WRITE_BYTE 0 66 END", "x", "B|"},
        // ELSE PATCH_IF chains.
        {"SET v = 2 PATCH_IF v = 1 BEGIN WRITE_BYTE 0 65 END ELSE PATCH_IF v = 2 BEGIN "
         "WRITE_BYTE 0 66 END ELSE BEGIN WRITE_BYTE 0 67 END",
         "x", "B|"},
        {"SET v = 3 PATCH_IF v = 1 BEGIN WRITE_BYTE 0 65 END ELSE PATCH_IF v = 2 BEGIN "
         "WRITE_BYTE 0 66 END ELSE BEGIN WRITE_BYTE 0 67 END",
         "x", "C|"},
        // Each item substituted before the first iteration.
        {"SPRINT w ~b~ PATCH_FOR_EACH v IN ~a~ ~%w%~ ~c~ BEGIN SPRINT w ~z~ SPRINT acc "
         "~%acc%%v%~ END",
         "x", "x|", "acc", "%acc%abc"},
        {"PATCH_FOR_EACH v IN BEGIN WRITE_BYTE 0 65 END", "x", "x|", "v", "(unset)"},
        {"PATCH_FOR_EACH v IN ~1~ ~2~ BEGIN WRITE_BYTE v 65 END", "xxx", "xAA|", "v", "2"},
        // A failure in a body ends the loop; what it set before stays.
        {"FOR (i = 0; i < 5; i += 1) BEGIN WRITE_BYTE i 65 END", "xx",
         "!Failure(\"f.itm: write out of bounds\")|"
         "ERROR: illegal 1-byte write (A) offset 2 of 2-byte file f.itm\n",
         "i", "2"},
    };
    for (const flow_case& c : cases) {
        EXPECT_EQ(run(c.text, c.before), c.after) << c.text;
        if (c.variable != nullptr) {
            EXPECT_EQ(value(vars_, c.variable), c.variable_value) << c.text;
        }
        vars_.reset();
    }
}

// Each read sees the contents as the patches before it left them, under the
// name of the file being patched.
TEST_F(Flow, each_inner_patch_gets_its_read_pass) {
    EXPECT_EQ(run("PATCH_IF 1 BEGIN READ_BYTE 0 a WRITE_BYTE 0 65 READ_BYTE 0 b WRITE_BYTE 1 66 "
                  "READ_BYTE 1 c END",
                  "xy"),
              "AB|");
    EXPECT_EQ(value(vars_, "a"), "120");
    EXPECT_EQ(value(vars_, "b"), "65");
    EXPECT_EQ(value(vars_, "c"), "66");
    EXPECT_EQ(run("PATCH_IF 1 BEGIN INSERT_BYTES 0 1 READ_BYTE 3 z END", "xy"),
              "!Failure(\"f.itm: read out of bounds\")|"
              "ERROR: illegal 1-byte read from offset 3 of 3-byte file f.itm\n");
}

TEST_F(Flow, macros_bind_their_locals_for_the_body_only) {
    define_macros(engine_,
                  "DEFINE_PATCH_MACRO ~m~ BEGIN LOCAL_SET x = 1 LOCAL_SPRINT s ~%x%-%t%~ "
                  "LOCAL_TEXT_SPRINT t ~<%s%>~ SPRINT seen ~%x% %s% %t%~ WRITE_BYTE 0 x END "
                  "DEFINE_PATCH_MACRO ~bad~ BEGIN LOCAL_SET x = 7 WRITE_BYTE 9 x END");
    vars_.set_int32("x", 5);
    vars_.set_string("t", "T");
    vars_.set_string("name", "m");
    EXPECT_EQ(run("LAUNCH_PATCH_MACRO ~%name%~", "ab"), std::string("\1b|"));
    // LOCAL_SPRINT sees the outer t, LOCAL_TEXT_SPRINT the local s.
    EXPECT_EQ(value(vars_, "seen"), "1 1-T <1-T>");
    EXPECT_EQ(value(vars_, "x"), "5");
    EXPECT_EQ(value(vars_, "s"), "(unset)");
    EXPECT_EQ(value(vars_, "t"), "T");

    EXPECT_EQ(run("LAUNCH_PATCH_MACRO ~%name%x~", "ab"), "!Failure(\"Unknown macro: -%name%x-\")|");
    // A failing body does not leave its locals hiding the outer values.
    EXPECT_EQ(run("LAUNCH_PATCH_MACRO ~bad~", "ab"),
              "!Failure(\"f.itm: write out of bounds\")|"
              "ERROR: illegal 1-byte write (\a) offset 9 of 2-byte file f.itm\n");
    EXPECT_EQ(value(vars_, "x"), "5");
    vars_.remove_local("x");
    EXPECT_EQ(value(vars_, "x"), "(unset)");
}

// The included files are in memory; in modder mode the parser says each file
// it parses.
TEST_F(Flow, includes_are_parsed_once_until_reincluded) {
    Util::set_modder_mode(true);
    paths_.inlined_files()["a.tpp"] = "WRITE_BYTE 0 65";
    paths_.inlined_files()["b.tpp"] = "WRITE_BYTE 1 66";
    vars_.set_string("b", "b");
    EXPECT_EQ(run("PATCH_INCLUDE ~a.tpp~ ~%b%.tpp~", "xxx"),
              "ABx|[a.tpp] parsed\n[b.tpp] parsed\n");
    EXPECT_EQ(run("PATCH_INCLUDE ~a.tpp~", "xxx"), "Axx|");

    paths_.inlined_files()["a.tpp"] = "WRITE_BYTE 2 67";
    const Util::flags traced{.debug_vexil = true};
    game_.flags = &traced;
    EXPECT_EQ(run("PATCH_INCLUDE ~a.tpp~", "xxx"),
              "Axx|a.tpp is already loaded, restoring the image...\n");
    EXPECT_EQ(run("PATCH_REINCLUDE ~a.tpp~", "xxx"), "xxC|Loading a.tpp...\n[a.tpp] parsed\n");
    EXPECT_EQ(run("PATCH_INCLUDE ~a.tpp~", "xxx"),
              "xxC|a.tpp is already loaded, restoring the image...\n");
    game_.flags = &Load::game::no_flags;
    // A file that does not parse, or is not there, is not cached.
    paths_.inlined_files()["c.tpp"] = "WRITE_BYTE";
    const std::string failed = run("PATCH_INCLUDE ~c.tpp~", "x");
    EXPECT_EQ(failed.substr(0, 21), "!Parsing.Parse_error|");
    EXPECT_NE(failed.find("ERROR: parsing [c.tpp]: Parsing.Parse_error\n"), std::string::npos)
        << failed;
    EXPECT_EQ(engine_.patch_include_cache.count("c.tpp"), 0u);
    EXPECT_EQ(run("PATCH_REINCLUDE ~none.tpp~", "x").substr(0, 11), "!Sys_error(");
    EXPECT_EQ(engine_.patch_include_cache.count("none.tpp"), 0u);
}

// PRETTY_PRINT_2DA includes the patch file the parser holds in memory, which
// puts blanks where the rows have their names in front of the column names.
TEST_F(Flow, pretty_print_2da_runs_its_own_include) {
    // As the run puts it among its game folder's files.
    Tph::init(paths_);
    Util::set_modder_mode(true);
    EXPECT_EQ(run("PRETTY_PRINT_2DA", "2DA V1.0\n0\nA BB\nrow 1 2\n"),
              "2DA V1.0\n0\n  A BB\nrow 1 2\n|[qj#pretty_print.tpp] parsed\n");
}

TEST_F(Flow, inner_actions_need_the_installer) {
    EXPECT_EQ(run("INNER_ACTION BEGIN OUTER_SET y = 1 END", "x"),
              "!Failure(\"INNER_ACTION is not supported by this build\")|");
}

TEST_F(Flow, inner_actions_run_in_order_and_leave_the_contents) {
    std::vector<std::string> ran;
    handlers_.process_action = [&](Load::game& g, const tp_action& a) {
        EXPECT_EQ(&g, &game_);
        ran.push_back(action_to_str(a));
        if (a.is<Act::FAIL>()) {
            throw Util::Failure("action failed");
        }
    };
    EXPECT_EQ(run("INNER_ACTION BEGIN OUTER_SET y = 1 MKDIR ~d~ END WRITE_BYTE 0 65", "x"), "A|");
    EXPECT_EQ(ran, (std::vector<std::string>{"OUTER_SET", "MKDIR"}));
    EXPECT_EQ(run("INNER_ACTION BEGIN FAIL ~no~ OUTER_SET y = 1 END", "x"),
              "!Failure(\"action failed\")|");
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(Flow, inner_patches_work_on_their_own_text) {
    vars_.set_string("x", "ab");
    vars_.set_string("y", "Y");
    EXPECT_EQ(run("INNER_PATCH ~%x%~ BEGIN READ_ASCII 0 seen (2) WRITE_BYTE 0 65 END", "zz"),
              "zz|");
    EXPECT_EQ(value(vars_, "seen"), "ab");
    // The shown name is the text as written, quoted.
    EXPECT_EQ(
        run("INNER_PATCH ~a\"b\\~ BEGIN WRITE_BYTE 5 65 END", "zz"),
        "!Failure(\"INNER_PATCH \\\"a\\\\\\\"b\\\\\\\\\\\": write out of bounds\")|"
        "ERROR: illegal 1-byte write (A) offset 5 of 4-byte file INNER_PATCH \"a\\\"b\\\\\"\n");
    // The result is substituted and saved under the name as written.
    EXPECT_EQ(run("INNER_PATCH_SAVE ~%y%v~ ~%x%~ BEGIN WRITE_BYTE 0 65 INSERT_BYTES 2 3 "
                  "READ_ASCII 0 seen (2) READ_BYTE 4 last WRITE_ASCII 2 ~%y%~ END",
                  "zz"),
              "zz|");
    EXPECT_EQ(value(vars_, "%y%v"), "AbY");
    EXPECT_EQ(value(vars_, "seen"), "Ab");
    EXPECT_EQ(value(vars_, "last"), "0");
    EXPECT_EQ(run("INNER_PATCH_SAVE ~s~ ~%x%~ BEGIN READ_BYTE 2 z END", "zz"),
              "!Failure(\"INNER_PATCH_SAVE \\\"%x%\\\": read out of bounds\")|"
              "ERROR: illegal 1-byte read from offset 2 of 2-byte file INNER_PATCH_SAVE \"%x%\"\n");
}

TEST_F(Flow, inner_patch_file_patches_a_game_file_when_the_game_has_it) {
    {
        Capture::screen quiet;
        paths_.forget();
        game_ = Load::load_game(
            paths_, {.game_paths = {Pyfix::of("tp2/patch/eval_fixtures.py").path() + "/soa"}});
    }
    vars_.set_string("n", "note");
    EXPECT_EQ(
        run("INNER_PATCH_FILE ~%n%.txt~ BEGIN READ_ASCII 0 seen (22) WRITE_BYTE 0 65 END", "zz"),
        "zz|");
    EXPECT_EQ(value(vars_, "seen"), "a needle in a haystack");
    EXPECT_EQ(run("INNER_PATCH_FILE ~%n%.txt~ BEGIN READ_BYTE 22 z END", "zz"),
              "!Failure(\"INNER_PATCH_FILE \\\"%n%.txt\\\": read out of bounds\")|"
              "ERROR: illegal 1-byte read from offset 22 of 22-byte file INNER_PATCH_FILE "
              "\"%n%.txt\"\n");
    // The body does not run for a missing file, nor for an empty one (which
    // counts as missing, with the loader's warning).
    const std::string other_body = "BEGIN SET ran = 1 WRITE_BYTE 0 65 END";
    EXPECT_EQ(run("INNER_PATCH_FILE ~nothing.itm~ " + other_body, "zz"), "zz|");
    EXPECT_EQ(run("INNER_PATCH_FILE ~empty.txt~ " + other_body, "zz").substr(0, 12),
              "zz|WARNING: ");
    EXPECT_EQ(value(vars_, "ran"), "(unset)");
}

class FlowFolder : public Flow {
protected:
    void SetUp() override {
        Flow::SetUp();
        char tmpl[] = "/tmp/quenk-flow-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        for (const char* f : {"b.itm", "a.itm", "a.itmx", "c.spl", "xa.itm"}) {
            std::ofstream(dir_ + "/" + f) << f;
        }
        std::filesystem::create_directory(dir_ + "/b.itmdir");
        paths_.forget();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        paths_.forget();
        Flow::TearDown();
    }
    // The entries the listing gives, in its order, that are in wanted.
    std::vector<std::string> listed(const std::vector<std::string>& wanted) {
        std::vector<std::string> out;
        DIR* d = ::opendir(dir_.c_str());
        while (const dirent* e = ::readdir(d)) {
            if (std::find(wanted.begin(), wanted.end(), e->d_name) != wanted.end()) {
                out.push_back(e->d_name);
            }
        }
        ::closedir(d);
        return out;
    }
    std::string dir_;
};

TEST_F(FlowFolder, bash_for_visits_matching_files_in_reverse_listing_order) {
    vars_.set_string("dir", dir_);
    EXPECT_EQ(run("PATCH_BASH_FOR ~%dir%~ ~[ab]\\.itm~ BEGIN SPRINT acc ~%acc%,%BASH_FOR_FILE%~ "
                  "SPRINT res ~%BASH_FOR_RES%~ END",
                  "x"),
              "x|");
    std::string expected = "%acc%";
    std::vector<std::string> names = listed({"a.itm", "b.itm", "a.itmx"});
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        expected += "," + Util::uppercase(*it);
    }
    // The pattern matches from the first character without reaching the end.
    EXPECT_EQ(value(vars_, "acc"), expected);
    EXPECT_EQ(value(vars_, "BASH_FOR_DIRECTORY"), Util::uppercase(dir_));
    EXPECT_EQ(value(vars_, "BASH_FOR_FILESPEC"), Util::uppercase(dir_ + "/" + names.front()));
    EXPECT_EQ(value(vars_, "res"),
              Util::uppercase(names.front().substr(0, names.front().rfind('.'))));

    // EXACT_MATCH: a literal text, without regard to case; two sets in order.
    vars_.set_string("acc", "");
    EXPECT_EQ(run("PATCH_BASH_FOR ~%dir%~ EXACT_MATCH ~A.ITM~ ~%dir%~ ~c~ BEGIN SPRINT acc "
                  "~%acc%,%BASH_FOR_RES%~ END",
                  "x"),
              "x|");
    names = listed({"a.itm", "a.itmx"});
    expected = ",C";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        expected += "," + Util::uppercase(it->substr(0, it->rfind('.')));
    }
    EXPECT_EQ(value(vars_, "acc"), expected);

    EXPECT_EQ(run("PATCH_BASH_FOR ~%dir%/none~ ~.*~ BEGIN END", "x").substr(0, 11), "!Sys_error(");
}

TEST_F(Flow, readln_reads_when_interactive_and_replays_otherwise) {
    std::vector<std::string> lines = {"first", "second"};
    engine_.read_line = [&] {
        std::string l = lines.front();
        lines.erase(lines.begin());
        return l;
    };
    EXPECT_EQ(run("PATCH_READLN ~a~ PATCH_READLN b", "x"), "x|");
    EXPECT_EQ(value(vars_, "a"), "first");
    EXPECT_EQ(value(vars_, "b"), "second");
    ASSERT_EQ(component_.readln_replies.size(), 2u);
    EXPECT_EQ(component_.readln_replies[0].variable, "b");
    EXPECT_EQ(component_.readln_replies[0].answer, "second");

    // Replayed front first, whatever variable each answer was given for.
    interactive_ = false;
    EXPECT_EQ(run("PATCH_READLN ~c~", "x"), "x|");
    EXPECT_EQ(value(vars_, "c"), "second");
    EXPECT_EQ(component_.readln_replies.size(), 1u);
    EXPECT_EQ(run("PATCH_READLN ~c~ PATCH_READLN ~d~", "x"),
              "!Failure(\"Missing READLN strings\")|Not enough backed up entries in your replies");
    EXPECT_EQ(value(vars_, "c"), "first");
    EXPECT_EQ(value(vars_, "d"), "(unset)");
}

TEST_F(Flow, print_silent_and_verbose) {
    vars_.set_int32("x", 5);
    EXPECT_EQ(run("PATCH_PRINT ~hello %x%~", "x"), "x|\nhello 5\n");
    EXPECT_EQ(run("PATCH_SILENT INNER_PATCH ~~ BEGIN WRITE_BYTE 0 0 END", "x"),
              "!Failure(\"INNER_PATCH \\\"\\\": write out of bounds\")|");
    EXPECT_TRUE(Util::silent_mode());
    EXPECT_EQ(run("PATCH_SILENT PATCH_PRINT ~shown~", "x"), "x|\nshown\n");
    EXPECT_FALSE(Util::silent_mode());
    EXPECT_EQ(run("PATCH_SILENT PATCH_VERBOSE", "x"), "x|");
    EXPECT_FALSE(Util::silent_mode());
}

TEST_F(Flow, random_seed_repeats_the_sequence_and_falls_back_quietly) {
    EXPECT_EQ(run("PATCH_RANDOM_SEED 42 SET a = RANDOM(1 1000000) SET b = RANDOM(1 1000000) "
                  "PATCH_RANDOM_SEED 21 + 21 SET c = RANDOM(1 1000000)",
                  "x"),
              "x|");
    EXPECT_EQ(value(vars_, "a"), value(vars_, "c"));
    EXPECT_NE(value(vars_, "a"), value(vars_, "b"));
    // An unset variable prints no conversion message and seeds from the system.
    EXPECT_EQ(run("PATCH_RANDOM_SEED unset SET d = RANDOM(1 10)", "x"), "x|");
    EXPECT_TRUE(engine_.eval.report_int_errors);
}

}  // namespace
