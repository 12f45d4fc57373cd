/*
 * Checks the variable store: how %name% references in a text are replaced, how locals cover
 * globals, how texts are read as integers, and what a reset, a clearing and the trace do. Each
 * test works on the fixture's own new store, so bindings do not carry over. Names bound with
 * set_string or set_int32 are looked up with percent signs, whereas the predefined ones are bound
 * bare, so DESC is found and %DESC% is not.
 */
#include "foundation/var.h"

#include <gtest/gtest.h>

#include <climits>

#include "foundation/arch.h"
#include "foundation/failure.h"
#include "support.h"
#include "support/fresh_run.h"

namespace {

class VarTest : public Support::fresh_run {
protected:
    // A store as it is made, without the platform's variables.
    Var::store vars_;
};

TEST_F(VarTest, substitutes_references_in_one_pass_from_the_left) {
    vars_.set_string("a", "x");
    vars_.set_int32("n", -42);
    vars_.set_string("loop", "%a%");
    vars_.set_string("multi\nline", "ML");
    struct row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"%a%%b%", "x%b%"},       // b unbound stays
        {"%a%b%", "xb%"},         // the reference is %a%, the rest is plain
        {"100%", "100%"},         // a single percent sign
        {"%%", "%%"},             // percent signs around nothing
        {"%%a%", "%x"},           // the second sign opens the reference
        {"n=%n%", "n=-42"},       // integers in decimal
        {"%loop%", "%a%"},        // replacements are not scanned again
        {"%multi\nline%", "ML"},  // line breaks inside a reference
        {"", ""},
        {"no refs here", "no refs here"},
        {"%DESC%", "%DESC%"},  // predefined names have no percent signs
    };
    for (const row& r : rows) {
        EXPECT_EQ(vars_.get_string(std::string(r.text)), r.expected) << r.text;
        // Both entry points must agree: get_string hands back a string of its own, substitute a
        // view that may lie in the buffer.
        std::string buffer;
        EXPECT_EQ(vars_.substitute(r.text, buffer), r.expected) << r.text;
    }
}

TEST_F(VarTest, substitute_returns_the_text_itself_when_nothing_is_replaced) {
    vars_.set_string("a", "x");
    std::string text(1024, 'q');
    std::string buffer;
    std::string_view out = vars_.substitute(text, buffer);
    // The same address proves that no copy was made; such a view is good only as long as the text
    // handed in.
    EXPECT_EQ(out.data(), text.data());
    std::string unbound = "only %unbound% refs";
    EXPECT_EQ(vars_.substitute(unbound, buffer).data(), unbound.data());
    EXPECT_TRUE(buffer.empty());
    // 1024 characters are too many for a string's in-place storage, so moves keep the heap
    // address, and the same pointer at the end shows that get_string passed the text through.
    std::string moved = text;
    const char* storage = moved.data();
    std::string back = vars_.get_string(std::move(moved));
    EXPECT_EQ(back.data(), storage);
}

TEST_F(VarTest, locals_hide_and_uncover_the_global_value) {
    vars_.set_int32("i", 5);
    vars_.add_local_int32("i", 1);
    vars_.set_int32("i", 7);  // changes the local
    EXPECT_EQ(vars_.get_string("%i%"), "7");
    vars_.remove_local("i");
    EXPECT_EQ(vars_.get_string("%i%"), "5");
    // With no global s beneath it, removing the local leaves the name unbound, and an unbound
    // reference stays as written.
    vars_.add_local_string("s", "local");
    vars_.remove_local("s");
    EXPECT_FALSE(vars_.is_set("%s%"));
    vars_.remove_local("never_bound");  // nothing happens
    EXPECT_EQ(vars_.get_string("%s%"), "%s%");
}

TEST_F(VarTest, get_int32_reads_texts_as_32_bit_integers) {
    struct row {
        const char* text;
        std::int32_t expected;
    } rows[] = {
        {"0x10", 16},
        {"-12", -12},
        {"0b101", 5},
        {"0o17", 15},
        {"1_000", 1000},
        {"0xFFFFFFFF", -1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-0x1", -1},
        {"0x80000000", INT_MIN},
    };
    // Prefixed texts may fill all 32 bits and wrap to the signed value, so 0x80000000 is INT_MIN.
    // Decimal ones must fit the signed range, so 2147483648 is refused below.
    for (const row& r : rows) {
        vars_.set_string("v", r.text);
        EXPECT_EQ(vars_.get_int32("%v%"), r.expected) << r.text;
    }
    // A value wider than 32 bits is no number, never its low bits.
    for (const char* bad : {"", "abc", "12x", " 1", "0x", "1.5", "2147483648", "-2147483649",
                            "4294967296", "99999999999", "0x100000000", "0x7FFFFFFFFFFFFFFF",
                            "0b111111111111111111111111111111111"}) {
        vars_.set_string("v", bad);
        try {
            vars_.get_int32("%v%");
            ADD_FAILURE() << "accepted [" << bad << "]";
        } catch (const Util::Failure& f) {
            EXPECT_EQ(f.printable(), "Failure(\"int_of_string\")");
        }
    }
    // An unbound name raises Not_found here, whereas get_string gives the text back unchanged.
    EXPECT_THROW(vars_.get_int32("%unbound%"), Util::Not_found);
    EXPECT_THROW(vars_.get_string_exact("%unbound%"), Util::Not_found);
    vars_.set_int32("neg", INT_MIN);
    EXPECT_EQ(vars_.get_string_exact("%neg%"), "-2147483648");
    EXPECT_EQ(vars_.get_int32("%neg%"), INT_MIN);
}

// A reset puts the store back as it was made: the predefined names alone, no
// trace, no kept argv.
TEST_F(VarTest, reset_puts_back_a_new_store) {
    ASSERT_TRUE(vars_.is_set("QUENK_VER"));
    // The count comes from the new store, so comparing it after the reset shows a name left over
    // or lost.
    const std::size_t seeded = vars_.variables().size();
    vars_.set_string("mine", "1");
    vars_.add_local_int32("mine", 2);
    // Overwriting a predefined value shows that the reset binds it anew: 1 must turn back into
    // 199.
    vars_.assoc("QUENK_VER", 1);
    vars_.set_debug_assign(true);
    vars_.saved_argv().emplace();
    vars_.reset();
    EXPECT_EQ(vars_.get_string("%mine%"), "%mine%");
    EXPECT_EQ(vars_.get_int32("QUENK_VER"), 199);  // seeded again
    EXPECT_EQ(vars_.variables().size(), seeded);
    EXPECT_FALSE(vars_.debug_assign());
    EXPECT_FALSE(vars_.saved_argv().has_value());
}

TEST_F(VarTest, predefined_names_are_bare_and_come_back_after_clearing) {
    EXPECT_EQ(vars_.variables().size(), 98u);
    EXPECT_EQ(vars_.get_int32("DESC"), 84);
    EXPECT_EQ(vars_.get_int32("BIO"), 460);
    EXPECT_EQ(vars_.get_int32("EXISTANCE5"), 460);
    EXPECT_EQ(vars_.get_int32("SCRIPT_DEFAULT"), 616);
    EXPECT_EQ(vars_.get_int32("DIALOG"), 716);
    EXPECT_EQ(vars_.get_int32("QUENK_VER"), 199);
    EXPECT_FALSE(vars_.is_set("%DESC%"));
    Arch2::associate_these(vars_);
    vars_.set_string("mine", "1");
    vars_.clear_var();
    EXPECT_TRUE(vars_.variables().empty());
    // clear_var empties the store, predefined names included, so they have to be bound again with
    // these two calls.
    vars_.all_the_assoc();
    Arch2::associate_these(vars_);
    EXPECT_EQ(vars_.get_int32("AREA_SCRIPT"), 148);
    EXPECT_EQ(vars_.get_string_exact("%QUENK_OS%"), "unix");
    EXPECT_FALSE(vars_.is_set("%mine%"));
}

TEST_F(VarTest, debug_assign_traces_assignments_and_every_substitution) {
    quenk_test::capture out;
    vars_.set_debug_assign(true);
    vars_.set_int32("i", -3);
    vars_.set_string("s", "text");
    vars_.add_local_int32("i", 4);
    vars_.add_local_string("s", "inner");
    vars_.get_string(std::string("plain"));
    std::string buffer;
    vars_.substitute("<%s%>", buffer);
    // The exact text pins the wording: a local integer is traced as SET, a local string as
    // LOCAL_SET; integers stand bare, strings between tildes. The text "plain" has nothing to
    // replace and is traced all the same.
    EXPECT_EQ(out.screen(),
              "SET %i% = -3\n"
              "SET %s% = ~text~\n"
              "SET %i% = 4\n"
              "LOCAL_SET %s% = ~inner~\n"
              "GET ~plain~ = ~plain~\n"
              "GET ~<%s%>~ = ~<inner>~\n");
}

}  // namespace
