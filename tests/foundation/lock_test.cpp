/*
 * Checks that one folder_lock keeps a second out of the same folder, that its file vanishes when
 * the lock is destroyed, and that a leftover file does not stop a new lock.
 */
#include "foundation/lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/failure.h"
#include "support/temp_cwd.h"

namespace {

TEST(FolderLock, a_second_holder_is_refused_and_the_file_goes_with_the_lock) {
    Support::temp_cwd cwd;
    {
        Util::folder_lock first(".");
        EXPECT_TRUE(std::filesystem::exists(Util::lock_file_name));
        try {
            // first is still alive here, so the constructor has to throw; ADD_FAILURE is reached
            // only if it returns.
            Util::folder_lock second(".");
            ADD_FAILURE() << "a second lock was taken";
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.text(),
                      "another Quenk run is changing this game folder; wait for it to end, then "
                      "run again");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Util::lock_file_name));
    // A file a killed run left is taken over.
    std::filesystem::create_directories("g");
    { std::ofstream("g/Quenk.lock") << "left"; }
    { Util::folder_lock again("g"); }
    EXPECT_FALSE(std::filesystem::exists("g/Quenk.lock"));
}

}  // namespace
