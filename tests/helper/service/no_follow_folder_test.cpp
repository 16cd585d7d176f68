/*
 * Checks that NoFollowFolder opens a plain path below a temporary root but refuses paths with a
 * parent step, even where the resolved path would name an existing folder.
 */
#include "helper/service/no_follow_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(NoFollowFolder, RefusesAComponentThatLeavesTheFolderItNames) {
    testing::ScopedSystemRoot root;
    root.dir().mkdir("Library/LaunchDaemons");
    root.dir().mkdir("etc");
    EXPECT_EQ(NoFollowFolder::open(root.path() + "/Library/LaunchDaemons").path(),
              root.path() + "/Library/LaunchDaemons");
    // Taken lexically, each of these would still name a folder; none is walked.
    for (const std::string& path :
         {root.path() + "/Library/LaunchDaemons/../../etc", root.path() + "/Library/..",
          root.path() + "/../" + "etc", root.path() + "/Library/./../etc"}) {
        try {
            NoFollowFolder::open(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const NoFollowError& error) {
            // Zero shows that the refusal comes from the path text itself, not from a failed
            // system call, which would bring its own error number.
            EXPECT_EQ(error.errorNumber(), 0) << path;
            EXPECT_NE(error.description().find("leaves the folder it names"), std::string::npos)
                << error.description();
        }
    }
}

}  // namespace
}  // namespace brivane
