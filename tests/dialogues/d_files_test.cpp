// In-memory texts parsed, and the D files and buffers the installer uses:
// located errors, the one-dialogue rule of a D text, D files queued for the
// compiler, and an in-memory DLG printed as D text.
#include "dialogues/d_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dialogues/dc_compile.h"
#include "dialogues/dlexer.h"
#include "dialogues/dlg.h"
#include "dialogues/dparser.h"
#include "dialogues/emit_options.h"
#include "dialogues/tra_load.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"

namespace {

const char* const one_state = "BEGIN ~FOO~\nIF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END\n";

std::vector<Dc::d_action> d_entry(Util::lexbuf& lb) {
    return Dparser::d_file(Dlexer::initial, lb, nullptr, nullptr, {});
}

class DHandlers : public Support::fresh_run {
protected:
    Case_ins::resolver paths_;
    Load::game game_ = Load::load_null_game(paths_, {});
    Dc::strings strings_;
    Bcs::ids_cache ids_;
    Var::store vars_;
};

// The states of the one dialogue a D text compiles into.
std::size_t states_compiled(Dc::label_counters& labels, Dc::strings& strings, Load::game& g,
                            Bcs::ids_cache& ids, const std::string& text) {
    const std::string bytes = Dc::handle_d_buffer(labels, strings, g, ids, "x.d", text);
    return Dlg::load_dlg_strict("x", bytes).states.size();
}

TEST_F(DHandlers, parse_buffer_returns_the_result_and_reports_a_failure_where_it_lies) {
    Capture::screen screen;
    std::vector<Dc::d_action> ok = Util::parse_buffer<std::vector<Dc::d_action>>(
        "ok.d", one_state, "parsing .d files", d_entry);
    EXPECT_EQ(ok.size(), 1u);
    EXPECT_NE(screen.text().find("[ok.d] parsed\n"), std::string::npos) << screen.text();

    EXPECT_THROW(Util::parse_buffer<std::vector<Dc::d_action>>("bad.d", "BEGIN ~FOO~\nIF ~~ THEN",
                                                               "parsing .d files", d_entry),
                 Parsing::Parse_error);
    const std::string text = screen.text();
    // The grammar's own message, then the located report of the failure, then
    // the line naming the text.
    const std::size_t located = text.find("\n[bad.d]  ERROR at line 2 column");
    ASSERT_NE(located, std::string::npos) << text;
    const std::size_t summary = text.find(
        "\tParsing.Parse_error\nERROR: parsing [bad.d]: "
        "Parsing.Parse_error\n",
        located);
    EXPECT_NE(summary, std::string::npos) << text;
    EXPECT_EQ(Util::context_depth(), 0u);
}

TEST_F(DHandlers, a_d_text_must_create_exactly_one_dialogue_before_the_compiler_runs) {
    const std::vector<std::string> not_one = {
        std::string(one_state) + "BEGIN ~BAR~\nIF ~~ THEN BEGIN b SAY #2 IF ~~ THEN EXIT END\n",
        "APPEND ~FOO~\nIF ~~ THEN BEGIN b SAY #2 IF ~~ THEN EXIT END\nEND\n",
        "",
    };
    Load::game g = Load::load_null_game(paths_, {});
    Dc::label_counters labels;
    Capture::screen screen;
    // After each failure the next text compiles alone: nothing of the failed
    // one (FOO created twice, a state appended) is left to meet it.
    for (const std::string& text : not_one) {
        try {
            Dc::handle_d_buffer(labels, strings_, g, ids_, "x.d", text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.printable(), "Failure(\"COMPILE_D_TO_DLG -- must simply define a DLG\")");
        }
        EXPECT_EQ(states_compiled(labels, strings_, g, ids_, one_state), 1u) << text;
    }
    // A text that does not parse fails with the parser's error.
    EXPECT_THROW(Dc::handle_d_buffer(labels, strings_, g, ids_, "x.d", "BEGIN"),
                 Parsing::Parse_error);
    EXPECT_EQ(states_compiled(labels, strings_, g, ids_, one_state), 1u);
}

TEST_F(DHandlers, d_files_queue_their_statements_paired_with_the_file_name) {
    Support::temp_cwd cwd;
    std::ofstream("two.d") << one_state
                           << "APPEND ~FOO~\nIF ~~ THEN BEGIN b SAY #2 IF ~~ THEN EXIT END\nEND\n";
    std::ofstream("broken.d") << "APPEND";
    Capture::screen screen;
    Dc::compilation c;
    Dc::handle_d_filename(c, game_, ids_, {}, "two.d");
    ASSERT_EQ(c.pending.size(), 2u);
    EXPECT_EQ(c.pending[0].first, "two.d");
    EXPECT_TRUE(std::holds_alternative<Dc::Create>(c.pending[0].second));
    EXPECT_TRUE(std::holds_alternative<Dc::Append>(c.pending[1].second));
    // A file that fails drops everything queued so far.
    EXPECT_THROW(Dc::handle_d_filename(c, game_, ids_, {}, "broken.d"), Parsing::Parse_error);
    EXPECT_TRUE(c.pending.empty());
    EXPECT_NE(screen.text().find("ERROR: parsing [broken.d]: Parsing.Parse_error\n"),
              std::string::npos);
    EXPECT_THROW(Dc::handle_d_filename(c, game_, ids_, {}, "missing.d"), Util::Sys_error);
}

TEST_F(DHandlers, nothing_queued_writes_nothing_and_clears_the_compilation) {
    Support::temp_cwd cwd;
    Load::game g = Load::load_null_game(cwd.paths, {});
    Dc::compilation c;
    c.dialogues["LEFT"] = Dlg::dlg{"LEFT", {}, 0};
    Dc::emit_dlg_files(c, nullptr, strings_, g, ".");
    EXPECT_TRUE(c.dialogues.empty());
    EXPECT_FALSE(Util::file_exists(cwd.paths, "LEFT.dlg"));
}

TEST_F(DHandlers, an_in_memory_dlg_prints_as_plain_d_text_whatever_the_command_line_set) {
    Dlg::dlg d{"MINE", {}, 0};
    Dlg::state s;
    s.say = Dlg::Tlk_index{1};
    s.trans.push_back(Dlg::make_trans_of_next(Dlg::Exit{}));
    d.states.push_back(s);
    d.states.push_back(s);
    std::string bytes;
    Dlg::save_dlg(d, bytes);

    Load::game g = Load::load_null_game(paths_, {});
    // The run's emit options never reach it: it prints with its own.
    Capture::screen screen;
    const std::string text = Dc::handle_dlg_buffer(g, vars_, "mine.dlg", bytes);
    EXPECT_NE(text.find("BEGIN ~MINE.DLG~"), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN 0"), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("//"), std::string::npos) << text;
    // A damaged DLG stops the conversion instead of coming back empty.
    EXPECT_THROW(Dc::handle_dlg_buffer(g, vars_, "mine.dlg", bytes.substr(0, 20)), Util::Failure);
}

TEST_F(DHandlers, a_missing_tra_file_is_ignored) {
    Capture::screen screen;
    Dc::handle_tra_filename(paths_, strings_, "no/such.tra");
    EXPECT_EQ(screen.text(), "");
}

}  // namespace
