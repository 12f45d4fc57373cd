#include "tp2/install/tp_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "resources/load.h"

namespace {

using namespace std::string_literals;

// The bytes of each record are what an installation of an earlier run left in
// its backup folder: pinned here, so that a change of a writer cannot pass
// unseen as long as its reader changes with it.

Tlk::tlk_entry entry(int flags, std::string sound, int volume, int pitch, std::string text) {
    return Tlk::tlk_entry{flags, std::move(sound), volume, pitch, std::move(text)};
}

TEST(TpRecords, string_record_bytes_are_pinned_and_read_back) {
    Load::game game;
    game.str_sets = {
        Load::str_set{7, entry(1, "S", 2, 3, "old"), entry(4, "", 5, 6, "f")},
        // Without a female table the dialog entry stands in for it.
        Load::str_set{-1, entry(8, "", 0, 0, "z"), std::nullopt},
    };
    const std::string bytes = Tp::strset_record_bytes(game);
    // Flags, volume, pitch, then the sound and the text each after its length.
    const std::string stand_in = "\x08\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0z"s;
    EXPECT_EQ(bytes,
              "QUENKSTR\x01"
              "\x02\0\0\0"
              "\x07\0\0\0"
              "\x01\0\0\0\x02\0\0\0\x03\0\0\0\x01\0\0\0S\x03\0\0\0old"
              "\x04\0\0\0\x05\0\0\0\x06\0\0\0\0\0\0\0\x01\0\0\0f"
              "\xff\xff\xff\xff"s +
                  stand_in + stand_in);
    const auto back = Tp::read_strset_record(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].strref, 7);
    EXPECT_EQ(back[0].dialog, entry(1, "S", 2, 3, "old"));
    EXPECT_EQ(back[0].dialogf, entry(4, "", 5, 6, "f"));
    EXPECT_EQ(back[1].strref, -1);
    EXPECT_EQ(back[1].dialogf, entry(8, "", 0, 0, "z"));
    // A record cut anywhere is refused, never read past its end.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_THROW(Tp::read_strset_record(bytes.substr(0, cut)), Util::Error) << cut;
    }
}

TEST(TpRecords, args_and_readln_record_bytes_are_pinned) {
    const std::vector<std::string> args = {"a", ""};
    const std::string args_bytes = Tp::args_record_bytes(args);
    EXPECT_EQ(args_bytes, "QUENKARG\x01\x02\0\0\0\x01\0\0\0a\0\0\0\0"s);
    EXPECT_EQ(Tp::read_args_record(args_bytes), args);

    const std::string readln_bytes = Tp::readln_record_bytes({{"%x%", "y"}, {"v", ""}});
    EXPECT_EQ(readln_bytes,
              "QUENKRLN\x01\x02\0\0\0"
              "\x03\0\0\0%x%\x01\0\0\0y"
              "\x01\0\0\0v\0\0\0\0"s);
    const auto replies = Tp::read_readln_record(readln_bytes);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].variable, "%x%");
    EXPECT_EQ(replies[0].answer, "y");
    EXPECT_EQ(replies[1].variable, "v");
    EXPECT_EQ(replies[1].answer, "");
}

}  // namespace
