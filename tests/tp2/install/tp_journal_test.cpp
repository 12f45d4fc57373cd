// The journal of work in progress: its text read back whatever the names hold,
// the journals that cannot be read, and the file following the work.
#include "tp2/install/tp_journal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "support/temp_cwd.h"

namespace {

using Tp::pending_work;

// Fills in an entry in one call. The last flag is written as a different word for each kind: an
// installing line says logged or unlogged, while an uninstalling line refuses "logged" and uses
// words such as permanently.
pending_work work(pending_work::kind k, std::string tp2, std::string backup, long long n,
                  pending_work::phase p, bool flag) {
    pending_work w;
    w.what = k;
    w.tp2 = std::move(tp2);
    w.backup = std::move(backup);
    w.component = n;
    w.at = p;
    w.logged_or_permanent = flag;
    return w;
}

// Compares all six fields that work() sets, so a field lost on the way through the text shows up.
bool same(const pending_work& a, const pending_work& b) {
    return a.what == b.what && a.tp2 == b.tp2 && a.backup == b.backup &&
           a.component == b.component && a.at == b.at &&
           a.logged_or_permanent == b.logged_or_permanent;
}

TEST(Journal, text_reads_back_whatever_the_names_hold) {
    // The names hold what could break a line made of fields with spaces between them: a space, a
    // percent sign, a tab, a line end and a zero byte. The folder "%20" must come back as these
    // three characters and not as a space. 2147483647 is the largest component number accepted.
    const std::vector<pending_work> all = {
        work(pending_work::kind::installing, "SETUP-A.TP2", "a/backup", 0,
             pending_work::phase::files, true),
        work(pending_work::kind::installing, "MY MOD/SETUP 100%.TP2", "my mod/back\tup\n", -7,
             pending_work::phase::cleanup, false),
        work(pending_work::kind::uninstalling, std::string("N\0UL.TP2", 8), "b", 2147483647,
             pending_work::phase::files, false),
        work(pending_work::kind::uninstalling, "Z.TP2", "%20", 3, pending_work::phase::cleanup,
             true),
    };
    const std::string text = Tp::journal_text(all);
    // A percent sign is itself written as %25, so "100%" becomes "100%25" and reading back is
    // unambiguous. The line end at the front shows that the entry starts a line of its own.
    EXPECT_NE(text.find("\ninstalling MY%20MOD/SETUP%20100%25.TP2 my%20mod/back%09up%0A -7 "
                        "cleanup unlogged\n"),
              std::string::npos)
        << text;
    const std::vector<pending_work> back = Tp::parse_journal(text);
    // Stops the test here on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(back.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(same(back[i], all[i])) << i;
    }
}

TEST(Journal, journals_that_cannot_be_read_fail_naming_the_file) {
    // A valid beginning, so that in the rows using it only what follows can be at fault.
    const std::string head = "// Quenk journal: work a stopped run left unfinished\nversion 1\n";
    // Each row pairs a text with a part of the message expected for it. Two spaces in a row make
    // an empty field, which is how the empty names are written. The last two numbers lie just
    // outside the 32-bit range, one past each end.
    const struct {
        std::string text;
        const char* why;
    } bad[] = {
        {"", "it has no version line"},
        {"version 2\n", "it is not a journal of this version"},
        {head + "installing A.TP2 b 0 files logged", "its last line is cut short"},
        {head + "installing A.TP2 b x files logged\n", "\"x\" is not a number"},
        {head + "installing A.TP2 b 0 later logged\n", "unknown phase \"later\""},
        {head + "uninstalling A.TP2 b 0 files logged\n", "unknown word \"logged\""},
        {head + "installing A%2.TP2 b 0 files logged\n", "a broken %XX in \"A%2.TP2\""},
        {head + "installing A.TP2 b 0 files\n", "an unknown line"},
        {head + "removed A.TP2 0 1 -\n", "an unknown line"},
        // The file is deleted with its last entry: its head alone was cut.
        {head, "it names no work (it was cut short)"},
        {Tp::journal_text({}), "it names no work (it was cut short)"},
        {head + "// a comment\n\n", "it names no work (it was cut short)"},
        {"// Quenk journal: work a stopped run left unfinished\n", "it has no version line"},
        {"// Quenk journal: work a stopped", "its last line is cut short"},
        // No run writes these: an empty backup folder would be the root.
        {head + "installing A.TP2  0 files logged\n", "an empty backup folder"},
        {head + "installing  b 0 files logged\n", "an empty TP2 file name"},
        {head + "installing A.TP2 b 2147483648 files logged\n",
         "\"2147483648\" is not a component number"},
        {head + "uninstalling A.TP2 b -2147483649 files permanently\n",
         "\"-2147483649\" is not a component number"},
    };
    for (const auto& b : bad) {
        try {
            // Reading the text must throw. Coming back from the call is the failure, and an
            // exception of another type leaves the loop and fails the test as well.
            Tp::parse_journal(b.text);
            ADD_FAILURE() << b.why;
        } catch (const Util::Failure& e) {
            // rfind with position 0 matches only at the start, so the message has to begin with
            // the journal's name. The reason may stand anywhere after it.
            EXPECT_EQ(e.text().rfind("[Quenk.journal] cannot be read: ", 0), 0u) << e.text();
            EXPECT_NE(e.text().find(b.why), std::string::npos) << e.text();
        }
    }
}

// The file is there exactly while there is work in it, and says what memory
// says; a journal of an earlier run is read back, cleanup entries included.
TEST(Journal, file_follows_the_work) {
    Support::temp_cwd cwd;
    Tp::journal j;
    // Loading where there is no file is no error and gives an empty journal.
    j.load(cwd.paths);
    EXPECT_TRUE(j.work().empty());
    const pending_work a =
        work(pending_work::kind::installing, "A.TP2", "a", 1, pending_work::phase::files, true);
    const pending_work b =
        work(pending_work::kind::uninstalling, "B.TP2", "b", 2, pending_work::phase::cleanup, true);
    // begin writes the file at once: the second journal below reads both entries while j still
    // holds them in memory.
    j.begin(cwd.paths, a);
    j.begin(cwd.paths, b);
    Tp::journal next;
    next.load(cwd.paths);
    ASSERT_EQ(next.work().size(), 2u);
    // Entries keep the order in which they were begun, so index 1 is b, and its phase comes back
    // from the file too.
    EXPECT_EQ(next.work()[1].at, pending_work::phase::cleanup);
    // Work may end in another order than it began. Ending b leaves a in the file, and ending a,
    // the last entry, deletes it.
    next.end(cwd.paths, b);
    next.end(cwd.paths, a);
    EXPECT_FALSE(std::filesystem::exists(Tp::journal_file_name));
}

}  // namespace
