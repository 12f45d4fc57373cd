// Installing TP2 files from the command line and from an installation script:
// the queue order, modder mode around each file, the failure line, and the
// lines of a script with their modes and forced components.
#include "tools/tp2_queue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"
#include "tools/string_tables.h"
#include "tp2/install/install_session.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_options.h"

namespace {

using Main::script_line;

// Follows TP2 files from a command line or a script to the installer. The first tests take the
// text functions alone: splitting a script, parsing a line and echoing it. The Tp2Queue tests let
// Main::install_tp2_files and Main::process_script parse real files but hand them a recorder in
// place of the installer. The recorder notes the options it is given and may queue more files
// through the handlers or throw. The tests then compare the recorded calls, the pause flag and the
// captured screen.
TEST(ScriptLine, words_modes_and_components) {
    struct row {
        const char* line;
        script_line expected;
    };
    // A mode letter holds until the next one, so "I 1 2 U 3" installs 1 and 2 and uninstalls 3.
    // Small letters are raised, 0x10 is read as 16, -1 is a component like another, and letters
    // with no number after them add nothing.
    const std::vector<row> rows = {
        {"setup-x.tp2 0 I 1 2 U 3", {"setup-x.tp2", 0, {{1, "I"}, {2, "I"}, {3, "U"}}}},
        {"\t a/b.tp2  \t 2 u 0x10 i -1 ", {"a/b.tp2", 2, {{16, "U"}, {-1, "I"}}}},
        {"x.tp2 0", {"x.tp2", 0, {}}},
        {"x.tp2 1 I U", {"x.tp2", 1, {}}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Main::parse_script_line(r.line), r.expected) << r.line;
    }
}

TEST(ScriptLine, malformed_lines_fail) {
    // The first three lines break the shape: a component before any mode, no language, no words.
    // The other two have the shape but a word where a number belongs, which gives a different
    // message.
    const std::vector<std::pair<const char*, const char*>> bad = {
        {"x.tp2 0 1 I 2", "Failure(\"wrong installation script\")"},
        {"x.tp2", "Failure(\"wrong installation script\")"},
        {" \t ", "Failure(\"wrong installation script\")"},
        {"x.tp2 en I 1", "Failure(\"int_of_string\")"},
        {"x.tp2 0 I one", "Failure(\"int_of_string\")"},
    };
    for (const auto& [line, message] : bad) {
        try {
            Main::parse_script_line(line);
            // Without this a line that is wrongly accepted would pass unnoticed, as nothing else
            // in the try block checks.
            ADD_FAILURE() << "accepted: " << line;
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.printable(), message) << line;
        }
    }
}

TEST(ScriptLine, echo_lists_the_last_component_first_and_lines_split_at_cr_and_lf) {
    EXPECT_EQ(Main::script_line_echo(Main::parse_script_line("setup-x.tp2 0 I 1 2 U 3")),
              "U 3\nI 2\nI 1\n");
    // Line ends of either kind split, alone or mixed, and empty lines are dropped, so a blank line
    // in a script never reaches parse_script_line, which would refuse it.
    EXPECT_EQ(Main::script_lines("a 0\r\n\r\nb 1\rc 2\n\n"),
              (std::vector<std::string>{"a 0", "b 1", "c 2"}));
    EXPECT_TRUE(Main::script_lines("\r\n\n").empty());
}

// One installer call as the fake installer saw it.
struct call {
    std::string name;
    std::vector<long long> install;
    std::vector<long long> uninstall;
    // The recorder copies forced_language here: -1 when the run's options force none, otherwise
    // the number from the script line.
    long long language;
    bool modder;
    // Lets whole lists of calls be compared at once, field by field.
    bool operator==(const call&) const = default;
};

// The session is compared by address: the handlers must refer to the caller's session, not hold a
// copy of it.
TEST(Tp2Handlers, the_installer_gets_the_session_the_queueing_function_and_the_string_saving) {
    std::vector<std::string> queued;
    Support::session_fixture run;
    Main::string_outputs outputs;
    Tp::tp_handlers h = Main::tp_handlers_for(
        run.session, [&queued](const std::string& n) { queued.push_back(n); }, {},
        Main::string_saving(outputs, run.strings, nullptr));
    EXPECT_TRUE(h.enqueue_tp2 && h.strings.save);
    EXPECT_EQ(&h.session(), &run.session);
    h.enqueue_tp2("next.tp2");
    EXPECT_EQ(queued, std::vector<std::string>{"next.tp2"});
}

// The temporary folder is a member, so it is already the current folder when SetUp writes the TP2
// files. The name missing.tp2, used by two tests, is left out of them on purpose.
class Tp2Queue : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        game_ = Load::load_null_game(cwd_.paths, {});
        for (const char* f : {"a.tp2", "b.tp2", "c.tp2", "setup-x.tp2", "y.tp2"}) {
            write(f, "BACKUP ~bk~ AUTHOR ~me~ BEGIN ~one~");
        }
    }
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    // Records each call; a file named in queue_from queues the files given.
    Main::tp_runner recorder() {
        // The lambda keeps a pointer to the fixture, so a runner must not outlive its test.
        return [this](Load::game&, const Tp::tp_handlers& h, const std::string& name,
                      const Tp::tp_file& tp) {
            EXPECT_EQ(tp.tp_filename, name);
            // Every file of the run shares the run's session.
            EXPECT_EQ(&h.session(), &session_);
            const Tp::install_options& o = h.options.install;
            last_options_ = o;
            calls_.push_back({name, o.force_install_list, o.force_uninstall_list, o.forced_language,
                              Util::modder_mode()});
            // For a file without an entry, the brackets create an empty list and the loop does
            // nothing.
            for (const std::string& next : queue_from_[name]) {
                h.enqueue_tp2(next);
            }
            // Thrown after the call is recorded, so a failing file still counts: the failure test
            // expects one call, not none.
            if (name == fail_in_) {
                throw Util::Failure("boom");
            }
        };
    }
    Support::temp_cwd cwd_;
    Support::session_fixture the_run_;
    // Refers into the_run_, and saving_ below is built from outputs_ and the_run_.strings. Members
    // are made in the order declared, so these must come first.
    Tp::install_session& session_ = the_run_.session;
    Main::string_outputs outputs_;
    Tp::string_saving saving_ = Main::string_saving(outputs_, the_run_.strings, nullptr);
    Load::game game_;
    std::vector<call> calls_;
    std::map<std::string, std::vector<std::string>> queue_from_;
    std::string fail_in_;
    bool pause_ = false;                // the run's pause at exit
    Tp::tp_options opts_;               // the run's options
    Tp::install_options last_options_;  // those the last file ran with
};

TEST_F(Tp2Queue, files_run_in_order_and_queued_files_after_those_waiting) {
    const std::vector<std::string> files = {"a.tp2", "missing.tp2", "b.tp2"};
    // c.tp2 is queued while a.tp2 runs and b.tp2 still waits, so it goes behind b.tp2. The missing
    // file is passed over without a call.
    queue_from_["a.tp2"] = {"c.tp2"};
    Capture::screen screen;
    Main::install_tp2_files(session_, game_, files, {5}, {}, opts_, saving_, pause_, recorder());
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0], (call{"a.tp2", {5}, {}, -1, false}));
    EXPECT_EQ(calls_[1].name, "b.tp2");
    EXPECT_EQ(calls_[2].name, "c.tp2");
    // Modder mode comes back; the queueing line goes to the log only.
    EXPECT_TRUE(Util::modder_mode());
    EXPECT_EQ(screen.text().find("Enqueuing"), std::string::npos);
    // A forced component means nobody waits at the keyboard.
    EXPECT_FALSE(pause_);
}

TEST_F(Tp2Queue, the_pause_is_asked_for_unless_an_answer_option_was_given) {
    const std::vector<std::string> files = {"a.tp2"};
    Capture::screen screen;
    // The flag is written both ways: this run turns it on, and the run with always_yes turns the
    // same flag off again.
    Main::install_tp2_files(session_, game_, files, {}, {}, opts_, saving_, pause_, recorder());
    EXPECT_TRUE(pause_);
    opts_.install.always_yes = true;
    Main::install_tp2_files(session_, game_, files, {}, {}, opts_, saving_, pause_, recorder());
    EXPECT_FALSE(pause_);
}

TEST_F(Tp2Queue, a_failure_names_the_file_and_stops_the_queue) {
    fail_in_ = "a.tp2";
    Capture::screen screen;
    EXPECT_THROW(Main::install_tp2_files(session_, game_, {"a.tp2", "b.tp2"}, {}, {}, opts_,
                                         saving_, pause_, recorder()),
                 Util::Failure);
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_NE(screen.text().find("ERROR: problem parsing TP file [a.tp2]: Failure(\"boom\")\n"),
              std::string::npos)
        << screen.text();
    // Modder mode must be restored on the way out of an exception too, not just after a normal
    // end.
    EXPECT_TRUE(Util::modder_mode());

    // A file that does not parse fails the same way, after the parser's line.
    write("b.tp2", "BACKUP");
    // The parser's own exception type reaches the caller; it is reported twice but not turned into
    // a Util::Failure.
    EXPECT_THROW(Main::install_tp2_files(session_, game_, {"b.tp2"}, {}, {}, opts_, saving_, pause_,
                                         recorder()),
                 Parsing::Parse_error);
    EXPECT_NE(screen.text().find("ERROR: parsing [b.tp2]: Parsing.Parse_error\n"
                                 "ERROR: problem parsing TP file [b.tp2]: Parsing.Parse_error\n"),
              std::string::npos)
        << screen.text();
}

TEST_F(Tp2Queue, a_script_runs_each_component_alone_and_queued_files_become_lines) {
    write("install.txt", "setup-x.tp2 3 I 1 2 U 3\r\n\r\nmissing.tp2 1 i 4\nb.tp2 2 u 7\n");
    queue_from_["setup-x.tp2"] = {"y.tp2"};
    // Set so that the check of last_options_ means something: a script line must run without the
    // always_yes of the run's options. In the same way pause_ starts as true and has to end as
    // false.
    opts_.install.always_yes = true;
    pause_ = true;
    Capture::screen screen;
    Main::process_script(session_, game_, "install.txt", opts_, saving_, pause_, recorder());
    // The first line becomes three calls with one component each, all in language 3. The line for
    // missing.tp2 is echoed as "I 4" but makes no call.
    const std::vector<call> expected = {{"setup-x.tp2", {1}, {}, 3, false},
                                        {"setup-x.tp2", {2}, {}, 3, false},
                                        {"setup-x.tp2", {}, {3}, 3, false},
                                        {"b.tp2", {}, {7}, 2, false}};
    EXPECT_EQ(calls_, expected);
    EXPECT_FALSE(last_options_.always_yes);
    EXPECT_TRUE(last_options_.specified_components);
    EXPECT_FALSE(pause_);
    // The queued file came last, as a line with language 0 and no components:
    // parsed, nothing installed.
    const std::string text = screen.text();
    // Each search starts where the one before matched, so the four checks prove the order as well
    // as the presence. Once one fails, npos is the next start and the later ones fail too.
    const std::size_t first = text.find("U 3\nI 2\nI 1\n[setup-x.tp2] parsed\n");
    const std::size_t missing = text.find("I 4\n", first);
    const std::size_t b = text.find("U 7\n[b.tp2] parsed\n", missing);
    const std::size_t y = text.find("[y.tp2] parsed\n", b);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(missing, std::string::npos) << text;
    EXPECT_NE(b, std::string::npos) << text;
    EXPECT_NE(y, std::string::npos) << text;
}

TEST_F(Tp2Queue, a_script_line_runs_the_exit_commands_after_its_file) {
    write("install.txt", "a.tp2 0 I 1\nb.tp2 0 I 1\n");
    // Kept in a variable because the lambda below holds it by reference for the whole of
    // process_script.
    Main::tp_runner inner = recorder();
    Capture::screen screen;
    Main::process_script(session_, game_, "install.txt", opts_, saving_, pause_,
                         [&inner](Load::game& g, const Tp::tp_handlers& h, const std::string& n,
                                  const Tp::tp_file& tp) {
                             inner(g, h, n, tp);
                             Util::add_at_exit("true " + n);
                         });
    const std::string text = screen.text();
    const std::size_t a = text.find("Executing: [true a.tp2]\n");
    EXPECT_NE(a, std::string::npos) << text;
    // The command queued by a.tp2 has to run before b.tp2 is even parsed, not at the end of the
    // script.
    EXPECT_LT(a, text.find("[b.tp2] parsed\n"));
    EXPECT_NE(text.find("Executing: [true b.tp2]\n"), std::string::npos) << text;
    // The list must be empty after its commands have run, or they would be there to run again.
    EXPECT_TRUE(Util::at_exit_commands().empty());
}

TEST_F(Tp2Queue, a_malformed_script_line_fails_without_naming_a_file) {
    // 7 stands before any mode letter, so the line is refused before its file is opened.
    write("install.txt", "a.tp2 0 7\n");
    Capture::screen screen;
    EXPECT_THROW(
        Main::process_script(session_, game_, "install.txt", opts_, saving_, pause_, recorder()),
        Util::Failure);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(screen.text().find("problem parsing TP file"), std::string::npos);
    // An unreadable script installs nothing.
    Main::process_script(session_, game_, "no-such-script.txt", opts_, saving_, pause_, recorder());
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
