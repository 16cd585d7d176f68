#include "helper/service/privileged_disabled_item_record_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/error.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Store = PrivilegedDisabledItemRecordStore;

class RecordStoreTest : public ::testing::Test {
  protected:
    testing::ScopedSystemRoot root;
    Store store;
    const std::string path = root.path() + "/Library/LaunchDaemons/com.example.plist";
};

TEST_F(RecordStoreTest, KeepsOneRecordPerPathInAPrivateFolder) {
    EXPECT_EQ(store.folderPath(), root.path() + "/var/db/brivane/disabled-launch-items");
    EXPECT_FALSE(store.find(path));

    store.write(Store::makeRecord(path, "system", "first", true, "one"));
    const PrivilegedDisabledItemRecord second =
        Store::makeRecord(path, "gui/501", std::nullopt, false, "two");
    store.write(second);
    EXPECT_EQ(store.find(path), second);
    EXPECT_EQ(second.sha256, "3fc4ccfe745870e2c0d99f71f30ff0656c8dedd41cc1d7d3d376b0dbe685e2f3");
    EXPECT_FALSE(store.find(path + ".other"));

    struct stat status {};
    ASSERT_EQ(::stat(store.folderPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(store.folderPath())) {
        ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << entry.path();
    }

    store.remove(path);
    EXPECT_FALSE(store.find(path));
    EXPECT_TRUE(std::filesystem::is_empty(store.folderPath()));
}

TEST_F(RecordStoreTest, ContentThatNoLongerMatchesItsDigestIsRefused) {
    store.write(Store::makeRecord(path, "system", "label", true, "original"));
    for (const auto& entry : std::filesystem::directory_iterator(store.folderPath())) {
        if (entry.path().extension() == ".plist")
            std::ofstream(entry.path(), std::ios::trunc) << "changed";
    }
    try {
        store.find(path);
        ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "The helper's record of " + path + " is damaged.");
    }
}

TEST_F(RecordStoreTest, AFolderOthersCouldChangeIsNotUsed) {
    std::filesystem::create_directories(root.path() + "/var/db");
    ASSERT_EQ(::chmod((root.path() + "/var/db").c_str(), 0777), 0);
    EXPECT_THROW(store.write(Store::makeRecord(path, "system", "l", true, "x")), Error);
    EXPECT_FALSE(std::filesystem::exists(store.folderPath()));
}

}  // namespace
}  // namespace brivane
