// Kit extraction in process: the table readers, and the TP2 text of a kit read
// back through our own TP2 grammar.
#include "tools/kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "resources/game_with.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "tools/output.h"
#include "tp2/language/tparser.h"

namespace {

// Tries the table readers on short literal tables, then a whole extraction on a small game in a
// temporary folder. Text first goes through Kit::lines, whose result the column and line readers
// take. The last test puts tables in the override folder, lets Kit::extract send its text to a
// string and its files to a kits folder, and parses that string again to compare the fields. This
// constant repeats a heading on purpose.
const Kit::table weapprof =
    Kit::lines("2DA V1.0\r\n*\r\n  ID MYKIT MYKIT OTHER\r\n\r\nSWORD 1 2 3 4\n\rAXE 5 6 7 8\r\n");

TEST(Kit, splits_at_runs_of_line_ends_and_blanks) {
    EXPECT_EQ(Kit::lines("a\r\n\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Kit::words("  a \t b\t"), (std::vector<std::string>{"a", "b"}));
}

// The heading line has no cell above the row names, so heading n stands over word n + 1 of a row.
// The last MYKIT is heading 2, counted from 0, and gives word 3 of "SWORD 1 2 3 4", which is 3. A
// row too short for the column throws, while an unknown key gives an empty list.
TEST(Kit, a_column_is_the_last_heading_equal_to_the_key) {
    EXPECT_EQ(Kit::get_col(weapprof, "MYKIT"), (std::vector<std::string>{"3", "7"}));
    EXPECT_EQ(Kit::get_col(weapprof, "OTHER"), (std::vector<std::string>{"4", "8"}));
    EXPECT_TRUE(Kit::get_col(weapprof, "mykit").empty());
    const Kit::table short_row = Kit::lines("ID MYKIT\nSWORD\n");
    EXPECT_THROW(Kit::get_col(short_row, "MYKIT"), Util::Invalid_argument);
}

// The first matching line wins, so MYKIT finds MYKITS; a blank after the key is what singles out
// the exact name.
TEST(Kit, a_line_is_found_by_a_pattern_at_its_start) {
    const Kit::table t = Kit::lines("XMYKIT 0\nMYKITS 1\nMYKIT 2\n");
    EXPECT_EQ(Kit::get_line(t, "MYKIT"), "MYKITS 1");
    EXPECT_EQ(Kit::get_line(t, "MYKIT "), "MYKIT 2");
    EXPECT_EQ(Kit::get_line(t, "M.KIT 2"), "MYKIT 2");
    Capture::screen screen;
    EXPECT_EQ(Kit::get_line(t, "NONE"), "!XXX YOU MUST FIX ME XXX!");
    EXPECT_EQ(screen.text(), "Kit.extract: cannot find line starting with ~NONE~\n");
    EXPECT_THROW(Kit::get_line_starting_with(t, "NONE"), Util::Not_found);
}

class KitGame : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        char tmpl[] = "/tmp/quenk-kit-XXXXXX";
        // mkdtemp writes the chosen name into its argument, so this has to be an array and not a
        // pointer to a literal.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/override");
        std::filesystem::create_directories(dir_ + "/kits");
        g_.game_dir = dir_;
        g_.override_dirs = {dir_ + "/override"};
        // An entry's place is its string number: 1 to 3 are the numbers in the kit's KITLIST.2DA
        // line. Entry 1 holds tildes, the mark that delimits TP2 strings.
        for (const char* t : {"zero", "Low ~kit~", "Mixed", "Help"}) {
            Tlk::tlk_entry e;
            e.text = t;
            g_.dialog.push_back(e);
        }
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Support::fresh_run::TearDown();
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/override/" + name, std::ios::binary) << bytes;
    }
    std::string dir_;
    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    // Built from paths_, which must therefore stay declared above it.
    Load::game g_ = Support::game_with(paths_);
};

TEST_F(KitGame, writes_text_that_our_tp2_grammar_reads_as_add_kit_and_copy) {
    put("KITLIST.2DA",
        "2DA V1.0\r\n*\r\n0 NONE 0 0 0 * 0 0 0\r\n2 MYKIT 1 2 3 CLABMY 0 0x10 2\r\n");
    put("CLASWEAP.2DA", "MYKIT 1 1\r\n");
    put("WEAPPROF.2DA", "  MYKIT\r\nSWORD 3\r\nAXE 0\r\n");
    for (const char* t : {"ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT", "DUALCLAS"}) {
        put(std::string(t) + ".2DA", "MYKIT 0 1\r\n");
    }
    put("KITTABLE.2DA", "A B C D E F G KITMINE\r\n");
    put("KITMINE.2DA", "X 2\r\n");
    put("25STWEAP.2DA", "  MYKIT\r\nSWORD 4\r\n");
    put("LUABBR.2DA", "MYKIT\r\n");
    // GA_SPMY01 names the spell without its prefix: SPMY01.SPL is the file expected among the
    // extracted ones.
    put("CLABMY.2DA", "2DA V1.0\r\n****\r\nABILITY1 GA_SPMY01\r\n");
    std::string spell = "SPL V1  " + std::string(120, '\0');
    spell[8] = 1;
    put("SPMY01.SPL", spell);

    std::string text;
    {
        Capture::screen screen;
        Main::output out;
        out.write = [&text](std::string_view s) { text += s; };
        out.dir = dir_ + "/kits";
        Kit::extract(g_, out, 1);
        EXPECT_NE(screen.text().find("Kit.extract: Processing MYKIT\n"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/kits/CLABMY.2DA"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/kits/SPMY01.SPL"));

    // The extracted text is bare actions, so a header and a BEGIN are put in front to make it a
    // TP2 file.
    std::unique_ptr<Util::lexbuf> lb =
        Util::lex_init_from_string("kits.tp2", "BACKUP ~backup~ AUTHOR ~me~ BEGIN ~kits~\n" + text);
    Util::context_guard adopted;
    Tp::tp_file f;
    {
        Capture::screen screen;
        f = Tparser::tp_file(*lb);
    }
    ASSERT_EQ(f.components.size(), 1u);
    const Tp::tp_actions& acts = f.components[0].mod_actions;
    ASSERT_EQ(acts.size(), 2u) << text;
    const Tp::Act::ADD_KIT* kit = acts[0].get_if<Tp::Act::ADD_KIT>();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->kit.kit_name, "MYKIT");
    EXPECT_EQ(kit->kit.kit_clasweap, "MYKIT 1 1");
    // Cells 3 and 0 both come with a blank on either side, hence the two blanks between them.
    EXPECT_EQ(kit->kit.kit_weapprof, "MYKIT 3  0 ");
    EXPECT_EQ(kit->kit.kit_clab, dir_ + "/kits/CLABMY.2DA");
    EXPECT_EQ(kit->kit.kit_tables, " KITMINE ");
    EXPECT_EQ(kit->kit.kit_kitlist_tail, "0x10 2");
    EXPECT_EQ(kit->kit.kit_luabbr, "Fi0");
    const Tp::Act::COPY* copy = acts[1].get_if<Tp::Act::COPY>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->copy.copy_pairs.size(), 1u);
    EXPECT_EQ(copy->copy.copy_patches.size(), 1u);
}

}  // namespace
