// Script files and texts as the installer reads them: texts parsed by their
// name's extension, and BAF files compiled into the override folder.
#include "scripts/script_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "script_game.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

// Runs script text and script files through the handlers against the "bg" test game. Text becomes
// a Bcs::script, which bcs_of() turns back into BCS text for comparison; a file goes on into
// override/ under the current folder. The fixture therefore loads the game and enters its folder
// before each test, and cleans up and leaves it afterwards. This text is the valid script the
// tests share: one block with one trigger and one response.
const char* const baf =
    "IF\n  Global(\"x\",\"GLOBAL\",0)\nTHEN\n  RESPONSE #100\n"
    "    SetGlobal(\"x\",\"GLOBAL\",1)\nEND\n";

class ScriptHandlers : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        g_ = &script_game::use("bg");
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        // The working folder belongs to the whole process, so it is saved here for TearDown to
        // restore.
        old_cwd_ = buf;
        // The compiler writes into override/ of the current folder.
        ASSERT_EQ(::chdir(script_game::folder("bg").c_str()), 0);
    }
    void TearDown() override {
        ::unlink("override/Mine.bcs");
        ::unlink("Mine.baf");
        ::unlink("Broken.baf");
        // Like the unlinks above, this uses a relative name, so it has to run before the chdir
        // back.
        std::filesystem::remove_all("backup");
        EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
        // Destroys the game g_ points to; g_ must not be used after this.
        script_game::forget();
        Support::fresh_run::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        // The stream closes at the end of the statement, so the file is complete when write()
        // returns.
        std::ofstream(name, std::ios::binary) << text;
    }
    std::string bcs_of(const Bcs::script& s) {
        std::string out;
        // The target writes into out, which holds the whole BCS text once save_bcs returns.
        Bcs::out_target t(out);
        Bcs::save_bcs(*g_, {}, t, s);
        return out;
    }
    Load::game* g_ = nullptr;
    std::string old_cwd_;
};

TEST_F(ScriptHandlers, parses_a_text_as_baf_or_bcs_by_the_extension_of_its_name) {
    Capture::screen quiet;
    // The mixed case of "BaF" checks that the extension is matched without regard to case.
    Bcs::script from_baf = Bcs::handle_script_buffer(*g_, script_game::ids(), {}, "mine.BaF", baf);
    ASSERT_EQ(from_baf.size(), 1u);
    const std::string bcs = bcs_of(from_baf);
    // A round trip: the script saved as BCS and parsed again must equal the one read from BAF.
    EXPECT_EQ(Bcs::handle_script_buffer(*g_, script_game::ids(), {}, "mine.bcs", bcs), from_baf);
    // Any other extension is BCS text, so BAF text under it is rejected.
    EXPECT_THROW(Bcs::handle_script_buffer(*g_, script_game::ids(), {}, "mine.txt", baf),
                 Parsing::Parse_error);
    EXPECT_NE(quiet.text().find("ERROR: parsing [mine.txt]: Parsing.Parse_error\n"),
              std::string::npos)
        << quiet.text();
}

TEST_F(ScriptHandlers, compiles_a_baf_file_into_override_keeping_the_case_of_its_name) {
    write("Mine.baf", baf);
    // Gives the compiler an existing file to replace; its text must turn up in the backup below.
    write("override/Mine.bcs", "older");
    Capture::screen quiet;
    // Written as a game file: an older copy is backed up for the uninstaller.
    auto w = Util::backup_writer::component("backup", 1, *g_->paths);
    Bcs::compile_baf_filename(w.get(), *g_, script_game::ids(), {}, {}, "Mine.baf");
    // The writer is gone before its backup folder is read.
    w.reset();
    EXPECT_EQ(Util::read_whole_file(*g_->paths, "override/Mine.bcs"),
              bcs_of(Bcs::handle_baf_filename(*g_, script_game::ids(), {}, "Mine.baf")));
    // The 1 given to component() appears both as the folder and as the suffix of the list, which
    // names the replaced file.
    EXPECT_EQ(Util::read_whole_file(*g_->paths, "backup/1/UNINSTALL.1"), "override/Mine.bcs\n");
    EXPECT_EQ(Util::read_whole_file(*g_->paths, "backup/1/Mine.bcs"), "older");
}

TEST_F(ScriptHandlers, a_baf_file_that_does_not_compile_writes_nothing) {
    // Global( is never closed, so the parser fails when it meets THEN.
    write("Broken.baf", "IF\n  Global(\"x\",\"GLOBAL\",0\nTHEN\nEND\n");
    Capture::screen screen;
    EXPECT_THROW(Bcs::compile_baf_filename(nullptr, *g_, script_game::ids(), {}, {}, "Broken.baf"),
                 Parsing::Parse_error);
    EXPECT_NE(screen.text().find("ERROR: error compiling [Broken.baf]: Parsing.Parse_error\n"),
              std::string::npos)
        << screen.text();
    EXPECT_FALSE(Util::file_exists(*g_->paths, "override/Broken.bcs"));
}

}  // namespace
