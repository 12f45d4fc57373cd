/*
 * Checks which strings pass as resource names, and that a refused name is reported together with
 * the file it came from.
 */
#include "resources/resref.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"

namespace {

TEST(Resref, accepts_only_names_that_stay_inside_their_folder) {
    for (const char* good : {"A", "AR0602", "12345678", "X.Y", "%$#~-_!"}) {
        EXPECT_TRUE(Resref::is_resource_name(good)) << good;
    }
    // The explicit length 3 keeps the NUL and the B; a view made from the bare literal would stop
    // at "A", a good name.
    const std::string_view bad[] = {"",     "123456789", "..",   "A..B",
                                    "../X", "A/B",       "A\\B", std::string_view("A\0B", 3)};
    for (std::string_view name : bad) {
        EXPECT_FALSE(Resref::is_resource_name(name)) << name;
    }
    // These 13 characters pass only because of the second argument: without it, nine are already
    // refused above.
    EXPECT_TRUE(Resref::is_resource_name("LONGER_THAN_8", 32));
}

TEST(Resref, check_names_the_file_it_came_from) {
    EXPECT_EQ(Resref::check_resource_name("FOO", "BAR.DLG"), "FOO");
    try {
        Resref::check_resource_name("../x", "BAR.DLG");
        ADD_FAILURE();
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.text(), "invalid resource name [../x] in BAR.DLG");
    }
}

}  // namespace
