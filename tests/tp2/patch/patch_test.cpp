// The patch interpreter's frame and its byte, string-reference and variable
// patches, on contents held in memory.
#include "tp2/patch/patch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;

// Operands are built as decimal text, so a hex argument reaches the evaluator in decimal:
// n(0x4241) becomes "16961".
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}
tp_pe_string lit(const std::string& text) {
    return literal(text);
}

// Contents are patched under the name f.itm, which is why that name appears in the expected
// refusals. The text loaded by with_old_text matters to the SAY test, where "Old text" must
// already resolve to reference 0 and the first new text to 1.
class Patch : public Support::patch_fixture {
protected:
    Patch() : patch_fixture("f.itm") {}
    void SetUp() override {
        patch_fixture::SetUp();
        with_old_text();
    }
};

// One expected string checks both the outcome and the output. A patch that succeeds silently ends
// in a bare "|", so an unexpected warning fails the case as surely as wrong contents do. Expected
// bytes that include NUL need std::string with an explicit length, since a plain literal would be
// cut at the first NUL.
struct byte_case {
    const char* what;
    tp_patch patch;
    std::string before;
    std::string after;  // or "!" and the failure, "|" and the printed text
};

TEST_F(Patch, byte_writes_and_their_bounds) {
    using namespace Pat;
    // This already includes the "|" separator, so the cases that use it append only the printed
    // error.
    const std::string oob = "!Failure(\"f.itm: write out of bounds\")|";
    // A write of w bytes into L bytes is accepted for offsets 0 to L - w: a short in 4 bytes
    // passes at 2 and is refused at 3 and at -1. Numbers go in low byte first, so 0x44434241 reads
    // "ABCD". WRITE_SHORT drops the high bits, while WRITE_BYTE takes -256 to 255, wrapping
    // negatives (-1 gives 0xff, -256 gives 0), and fails on 256 or -257. For WRITE_ASCII a length
    // pads with NUL bytes or cuts the text.
    const std::vector<byte_case> cases = {
        // The refused bytes are shown whole, NUL bytes included.
        {"long into 3 bytes", WRITE_LONG{n(0), n(1)}, "abc",
         oob + "ERROR: illegal 4-byte write (" + std::string("\x01\0\0\0", 4) +
             ") offset 0 of 3-byte file f.itm\n"},
        {"long", WRITE_LONG{n(1), n(0x44434241)}, "xxxxxx", "xABCDx|"},
        {"short at L - 2", WRITE_SHORT{n(2), n(0x4241)}, "xxxx", "xxAB|"},
        {"short at L - 1", WRITE_SHORT{n(3), n(0x4241)}, "xxxx",
         oob + "ERROR: illegal 2-byte write (AB) offset 3 of 4-byte file f.itm\n"},
        {"short at -1", WRITE_SHORT{n(-1), n(0x4241)}, "xxxx",
         oob + "ERROR: illegal 2-byte write (AB) offset -1 of 4-byte file f.itm\n"},
        {"short keeps the low 16 bits", WRITE_SHORT{n(0), n(0x14241)}, "xx", "AB|"},
        {"byte -1", WRITE_BYTE{n(0), n(-1)}, "x", "\xff|"},
        {"byte -256", WRITE_BYTE{n(0), n(-256)}, "x", std::string(1, '\0') + "|"},
        {"byte 256", WRITE_BYTE{n(0), n(256)}, "x", "!Invalid_argument(\"Char.chr\")|"},
        {"byte -257", WRITE_BYTE{n(0), n(-257)}, "x", "!Invalid_argument(\"Char.chr\")|"},
        {"ascii padded", WRITE_ASCII{n(0), "AB", false, n(4)}, "xxxxx",
         std::string("AB\0\0x", 5) + "|"},
        {"ascii cut", WRITE_ASCII{n(0), "AB", false, n(1)}, "xxx", "Axx|"},
        {"ascii as is", WRITE_ASCII{n(0), "AB", false, std::nullopt}, "xxx", "ABx|"},
        {"ascii not substituted", WRITE_ASCII{n(0), "%v%", false, std::nullopt}, "xxx", "%v%|"},
        {"ascii evaluated", WRITE_ASCII{n(0), "%v%", true, std::nullopt}, "xxx", "Zxx|"},
        {"ascii negative length", WRITE_ASCII{n(0), "AB", false, n(-1)}, "xxx",
         "!Invalid_argument(\"String.create\")|"},
        {"ascii past the end", WRITE_ASCII{n(2), "AB", false, std::nullopt}, "xxx",
         oob + "ERROR: illegal 2-byte write (AB) offset 2 of 3-byte file f.itm\n"},
        {"terminated", WRITE_ASCII_TERMINATED{n(0), "%v%"}, "xxx", std::string("Z\0x", 3) + "|"},
        {"insert at L", INSERT_BYTES{n(2), n(3)}, "ab", std::string("ab\0\0\0", 5) + "|"},
        {"insert at 0", INSERT_BYTES{n(0), n(1)}, "ab", std::string("\0ab", 3) + "|"},
        {"insert past L", INSERT_BYTES{n(3), n(1)}, "ab", "!Invalid_argument(\"String.sub\")|"},
        {"insert negative", INSERT_BYTES{n(0), n(-1)}, "ab", "!Invalid_argument(\"String.sub\")|"},
        {"delete all", DELETE_BYTES{n(0), n(3)}, "abc", "|"},
        {"delete middle", DELETE_BYTES{n(1), n(1)}, "abc", "ac|"},
        {"delete past L", DELETE_BYTES{n(1), n(3)}, "abc", "!Invalid_argument(\"String.sub\")|"},
        {"delete at -1", DELETE_BYTES{n(-1), n(1)}, "abc", "!Invalid_argument(\"String.sub\")|"},
        {"remove items", REMOVE_CRE_ITEM{{"SW1H01"}}, "abc", "abc|"},
        {"remove store items", REMOVE_STORE_ITEM{{"SW1H01"}}, "abc", "abc|"},
        {"read patches leave it", READ_LONG{n(0), "x", std::nullopt}, "abcd", "abcd|"},
    };
    // Only the evaluated forms turn "%v%" into "Z". WRITE_ASCII with its flag off writes the three
    // characters as they stand, while WRITE_ASCII_TERMINATED expands them without a flag.
    vars_.set_string("v", "Z");
    for (const byte_case& c : cases) {
        EXPECT_EQ(run(c.before, c.patch), c.after) << c.what;
    }
}

// Both operands are names with no value, so evaluation stops at whichever comes first and the
// failure names it. That makes the order visible without any side effects.
TEST_F(Patch, operands_are_evaluated_in_the_fixed_order) {
    using namespace Pat;
    auto first = [&](const tp_patch& p) {
        std::string r = run("abcd", p);
        // The 8 is the length of "convert ", which puts the start on the operand's name. One
        // character is enough because the operands have one-letter names.
        return r.substr(r.find("convert ") + 8, 1);
    };
    EXPECT_EQ(first(WRITE_LONG{pe_literal("a"), pe_literal("b")}), "a");
    // INSERT_BYTES is the odd one out: its count, the second operand, is evaluated before its
    // offset.
    EXPECT_EQ(first(INSERT_BYTES{pe_literal("a"), pe_literal("b")}), "b");
    EXPECT_EQ(first(DELETE_BYTES{pe_literal("a"), pe_literal("b")}), "a");
    EXPECT_EQ(first(SET{lit("x"), pe_literal("a")}), "a");
}

TEST_F(Patch, files_written_inserted_and_appended) {
    using namespace Pat;
    // Inlined files are looked up by name in memory, so the patches below can load them without
    // touching the disk.
    paths_.inlined_files()["ten.bin"] = "0123456789";
    paths_.inlined_files()["vars.txt"] = "[%v%]";
    vars_.set_string("v", "Z");
    const std::string twenty(20, '.');
    // Overwriting may not grow the contents: 15 + 10 is 25, past the 20 bytes available. The next
    // check starts at 10, where the file ends exactly at 20 and is accepted.
    EXPECT_EQ(run(twenty, WRITE_FILE{n(15), "ten.bin", false}),
              "!Failure(\"ERROR: cannot process WRITE_FILE\")|Not enough room for [ten.bin] (10 "
              "bytes) if you start at position 15 in a 20 byte buffer!");
    EXPECT_EQ(apply(twenty, WRITE_FILE{n(10), "ten.bin", false}), "..........0123456789");
    // With the last field true the file is inserted instead, so the contents grow. Offset 2 equals
    // the length and appends; offset 3 is past it and fails.
    EXPECT_EQ(apply("ab", WRITE_FILE{n(2), "ten.bin", true}), "ab0123456789");
    EXPECT_EQ(apply("ab", WRITE_FILE{n(1), "ten.bin", true}), "a0123456789b");
    EXPECT_EQ(run("ab", WRITE_FILE{n(3), "ten.bin", true}), "!Invalid_argument(\"String.sub\")|");
    // The flag decides whether variables inside the loaded text are expanded: "[%v%]" stays as it
    // is or becomes "[Z]".
    EXPECT_EQ(apply("ab", APPEND_FILE{"vars.txt", false}), "ab[%v%]");
    EXPECT_EQ(apply("ab", APPEND_FILE{"vars.txt", true}), "ab[Z]");
}

TEST_F(Patch, say_resolves_then_checks_the_bounds) {
    using namespace Pat;
    const Dlg::tlk_string old_text = Dlg::Local_string{{"Old text", "", "Old text", ""}};
    const Dlg::tlk_string new_text = Dlg::Local_string{{"New", "", "New", ""}};
    // "Old text" resolves to 0, so the four bytes from offset 1 become NUL and the bytes on either
    // side stay.
    EXPECT_EQ(apply("xxxxxx", SAY{n(1), old_text}), std::string("x\0\0\0\0x", 6));
    // The new text is queued even though the write is refused.
    EXPECT_EQ(run("xx", SAY{n(0), new_text}),
              "!Failure(\"f.itm: write out of bounds\")|ERROR: illegal 4-byte write (New) offset "
              "0 of 2-byte file f.itm\n");
    ASSERT_EQ(strings_.strings_to_add.size(), 1u);
    // The refused SAY already queued this text, so the same text gets reference 1 again, written
    // low byte first, and adds no second entry.
    EXPECT_EQ(apply("xxxx", SAY{n(0), new_text}), std::string("\1\0\0\0", 4));
    vars_.set_string("who", "New");
    EXPECT_EQ(apply("xxxx", SAY_EVALUATED{n(0), "%who%"}), std::string("\1\0\0\0", 4));
    // The error shows the text before expansion, "%who%", although the reference itself is
    // resolved from the expanded "New".
    EXPECT_EQ(run("xx", SAY_EVALUATED{n(0), "%who%"}),
              "!Failure(\"f.itm: write out of bounds\")|ERROR: illegal 4-byte write (%who%) "
              "offset 0 of 2-byte file f.itm\n");
    // Still one entry after the later SAY and SAY_EVALUATED patches, since all of them come down
    // to the same text.
    EXPECT_EQ(strings_.strings_to_add.size(), 1u);
}

TEST_F(Patch, variable_patches_leave_the_contents) {
    using namespace Pat;
    // The lookup takes the name with its percent signs, so the helper adds them.
    auto value = [this](const char* name) {
        return vars_.get_string_exact(std::string("%") + name + "%");
    };
    EXPECT_EQ(apply("abc", SET{lit("x"), n(5)}), "abc");
    // TEXT_SPRINT stores a local, which hides the 5 that SET stored under the same name. Removing
    // the local below brings the 5 back, so the two values must be checked in this order.
    EXPECT_EQ(apply("abc", TEXT_SPRINT{lit("x"), lit("a")}), "abc");
    EXPECT_EQ(value("x"), "a");
    vars_.remove_local("x");
    EXPECT_EQ(value("x"), "5");

    // The length is an upper limit: 3 cuts "abcdef" to "abc", 10 leaves "abc" whole without
    // padding, and a negative length fails.
    apply("", SNPRINT{n(3), lit("s"), tp_pe_string(lit("abcdef"))});
    EXPECT_EQ(value("s"), "abc");
    apply("", SNPRINT{n(10), lit("s"), tp_pe_string(lit("abc"))});
    EXPECT_EQ(value("s"), "abc");
    EXPECT_EQ(run("", SNPRINT{n(-1), lit("s"), tp_pe_string(lit("abc"))}),
              "!Invalid_argument(\"String.sub\")|");
    vars_.set_int32("n", 7);
    apply("", SPRINT{lit("p"), tp_pe_string(lit("n=%n%"))});
    EXPECT_EQ(value("p"), "n=7");
    // The value may also be a dialogue string instead of a string expression, and its variables
    // are expanded in the same way.
    apply("", SPRINT{lit("p"), Dlg::tlk_string(Dlg::Local_string{{"t %n%", "", "t", ""}})});
    EXPECT_EQ(value("p"), "t 7");
    // The result has one space for each character of the operand, here three.
    apply("", SPACES{lit("sp"), lit("abc")});
    EXPECT_EQ(value("sp"), "   ");
    apply("", QUOTE{lit("q"), lit("a.b")});
    EXPECT_EQ(value("q"), "a\\.b");
    // Characters with a meaning in patterns each get a backslash, the backslash itself included,
    // while the plain x is left alone.
    apply("", QUOTE{lit("q"), lit("$^.*+?[]\\x")});
    EXPECT_EQ(value("q"), "\\$\\^\\.\\*\\+\\?\\[\\]\\\\x");
    // Case conversion reaches beyond ASCII: bytes 0xe9 and 0xc9 are a lower and upper case pair in
    // Latin-1. Byte 0xf7 is the division sign there, so it must survive both directions even
    // though it lies among the lower case letters.
    vars_.set_string("c", "Ab\xe9\xc9\xf7");
    apply("", TO_UPPER{lit("c")});
    EXPECT_EQ(value("c"), "AB\xc9\xc9\xf7");
    apply("", TO_LOWER{lit("c")});
    EXPECT_EQ(value("c"), "ab\xe9\xe9\xf7");
    // Changing the case of an unset variable fails; it does not create an empty one.
    EXPECT_EQ(run("", TO_UPPER{lit("unset")}), "!Not_found|");
}

// A read patch does all its work in the READ pass: the value is there once the
// interpreter returns, read from the contents handed in, and a read outside
// them names the file being patched.
TEST_F(Patch, the_read_pass_runs_first) {
    const tp_patch read = Pat::READ_BYTE{n(0), "r", std::nullopt};
    // The byte is written as an octal escape because a hex escape would also swallow the b, c and
    // d after it as hex digits.
    EXPECT_EQ(interp_.process_patch2("g.cre", game_, "\2bcd", read), "\2bcd");
    EXPECT_EQ(vars_.get_int32("%r%"), 2);
    // The offset operand is the variable r, still 2 from the read above, so 0x41 ("A") replaces
    // the third byte.
    EXPECT_EQ(interp_.process_patch2("g.cre", game_, "\2bcd",
                                     Pat::WRITE_BYTE{pe_literal("r"), pe_literal("0x41")}),
              "\2bAd");
    // These calls go straight to the interpreter, so the output has to be captured here, before
    // the failing read prints its error.
    Capture::screen screen;
    // Four bytes from offset 2 would end at 6, past the 4 bytes there are.
    const tp_patch past_the_end = Pat::READ_LONG{n(2), "x", std::nullopt};
    EXPECT_THROW(interp_.process_patch2("g.cre", game_, "abcd", past_the_end), Util::Failure);
    EXPECT_EQ(screen.text(), "ERROR: illegal 4-byte read from offset 2 of 4-byte file g.cre\n");
}

}  // namespace
