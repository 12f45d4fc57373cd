#include "strings/tlk_string.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

void expect_fields(const Dlg::packed_lse& p, const Tlk::lse& l) {
    EXPECT_EQ(p.male(), l.lse_male);
    EXPECT_EQ(p.male_sound(), l.lse_male_sound);
    EXPECT_EQ(p.female(), l.lse_female);
    EXPECT_EQ(p.female_sound(), l.lse_female_sound);
    EXPECT_EQ(p.unpacked(), l);
}

// Each text comes back as it went in, through a copy, an assignment and a
// move, whichever fields are empty, shared or hold NUL bytes: a female text
// held once because it is the male one must not stand in for an empty one.
TEST(PackedLse, every_field_comes_back_as_given) {
    const std::vector<Tlk::lse> texts = {
        {"", "", "", ""},
        {"plain", "", "plain", ""},
        {"he", "", "", ""},
        {"", "", "she", ""},
        {"he", "SND1", "she", "SND2"},
        {"same", "M", "same", "F"},
        {"", "SND", "", ""},
        {"nul\0in"s, "", "nul\0in"s, "S\0"s},
        {std::string(70000, 'x'), "", std::string(70000, 'y'), ""},
    };
    for (const Tlk::lse& l : texts) {
        SCOPED_TRACE(l.lse_male.substr(0, 10) + "|" + l.lse_female.substr(0, 10));
        const Dlg::packed_lse p = l;
        expect_fields(p, l);
        Dlg::packed_lse copy(p);
        expect_fields(copy, l);
        Dlg::packed_lse assigned{"other", "O", "", ""};
        assigned = p;
        expect_fields(assigned, l);
        EXPECT_TRUE(assigned == p);
        Dlg::packed_lse moved(std::move(copy));
        expect_fields(moved, l);
        expect_fields(copy, Tlk::lse{});  // a moved-from text is empty
    }
}

// Equality is by the four texts, so texts that differ in one field only, or in
// a female text given empty rather than as the male one, are told apart.
TEST(PackedLse, equal_only_when_all_four_texts_are) {
    const Dlg::packed_lse a{"a", "", "a", ""};
    EXPECT_TRUE(a == (Dlg::packed_lse{"a", "", "a", ""}));
    EXPECT_FALSE(a == (Dlg::packed_lse{"a", "", "", ""}));
    EXPECT_FALSE(a == (Dlg::packed_lse{"a", "S", "a", ""}));
    EXPECT_FALSE(a == (Dlg::packed_lse{"a", "", "a", "S"}));
    EXPECT_FALSE(a == (Dlg::packed_lse{"a", "", "b", ""}));
    EXPECT_TRUE(Dlg::packed_lse{} == (Dlg::packed_lse{"", "", "", ""}));
    EXPECT_EQ((Dlg::tlk_string{Dlg::Local_string{{"x", "", "x", ""}}}),
              (Dlg::tlk_string{Dlg::Local_string{Tlk::lse{"x", "", "x", ""}}}));
}

}  // namespace
