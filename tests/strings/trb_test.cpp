// The TRB form of a translation list: every kind of value comes back as it
// went in, and a file cut anywhere is refused rather than read in part.
#include "strings/trb.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/failure.h"

namespace {

Dc::trans_pairs sample() {
    using namespace std::string_literals;
    return {{0, Dlg::Local_string{Tlk::lse{"Hello", "HI01", "Salut", "SA01"}}},
            {-3, Dlg::Tlk_index{123456789012LL}},
            {2147483648LL, Dlg::Trans_string{-1}},
            {7, Dlg::Local_string{Tlk::lse{"NUL \0 inside"s, "", "", ""}}}};
}

TEST(Trb, round_trip_keeps_every_kind_of_value) {
    const Dc::trans_pairs pairs = sample();
    EXPECT_EQ(Dc::pairs_of_trb(Dc::trb_of_pairs(pairs), "x.trb"), pairs);
    EXPECT_TRUE(Dc::pairs_of_trb(Dc::trb_of_pairs({}), "x.trb").empty());
}

TEST(Trb, refuses_the_file_cut_at_every_length) {
    const std::string bytes = Dc::trb_of_pairs(sample());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_THROW(Dc::pairs_of_trb(bytes.substr(0, n), "x.trb"), Util::Failure) << n;
    }
}

TEST(Trb, refuses_a_text_length_past_the_end) {
    std::string bytes = Dc::trb_of_pairs({{1, Dlg::Local_string{Tlk::lse{"a", "", "", ""}}}});
    // The first text's length sits after the header (12), number (8) and kind (1).
    bytes[21] = '\xff';
    bytes[24] = '\x7f';
    try {
        Dc::pairs_of_trb(bytes, "x.trb");
        FAIL();
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.printable(),
                  "Failure(\"[x.trb] is not a TRB file this program can read: truncated\")");
    }
}

}  // namespace
