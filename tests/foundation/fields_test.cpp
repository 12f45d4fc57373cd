#include "foundation/fields.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"

namespace {

TEST(Fields, cursor_started_past_the_end_reads_nothing) {
    std::string buf = "abcd";
    Util::byte_reader r(buf, 9);
    EXPECT_EQ(r.left(), 0u);
    EXPECT_THROW(r.u8(), Util::Invalid_argument);
    EXPECT_THROW(r.u32(), Util::Invalid_argument);
    EXPECT_THROW(r.text(0), Util::Invalid_argument);
    EXPECT_THROW(r.skip(0), Util::Invalid_argument);
    r.seek(4);
    EXPECT_EQ(r.bytes(0), "");
    EXPECT_THROW(r.u8(), Util::Invalid_argument);
}

}  // namespace
