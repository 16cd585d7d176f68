/*
 * Exercises the store of records for disabled launch items inside a temporary system root. A
 * record is built from a path, a launchd domain and the item's content, saved with write and
 * looked up again by path, which yields nothing, the record, or an error when the stored content
 * has changed. The share test opens a second store with small limits, and the last test loosens a
 * parent folder's mode to see the write refused.
 */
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
    // Declared before the store because members are built in order, and the store's folder is
    // expected to lie under this root.
    testing::ScopedSystemRoot root;
    Store store;
    const std::string path = root.path() + "/Library/LaunchDaemons/com.example.plist";
};

TEST_F(RecordStoreTest, KeepsOneRecordPerPathInAPrivateFolder) {
    EXPECT_EQ(store.folderPath(), root.path() + "/var/db/brivane/disabled-launch-items");
    EXPECT_FALSE(store.find(path));

    // Both records name the same path, so the second write has to replace the first, label
    // included.
    store.write(Store::makeRecord(path, "system", "first", true, "one"));
    const PrivilegedDisabledItemRecord second =
        Store::makeRecord(path, "gui/501", std::nullopt, false, "two");
    store.write(second);
    EXPECT_EQ(store.find(path), second);
    // The digest is taken from the content "two" when the record is made, before any write.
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
        // Only the stored content is altered, so the digest kept from "original" no longer fits
        // it.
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

TEST_F(RecordStoreTest, EachUserHasAShareInCountAndBytes) {
    const Store capped(store.folderPath(), std::nullopt, {2, 4096});
    const auto record = [&](const std::string& name, std::optional<std::uint32_t> uid,
                            std::size_t size = 10) {
        return Store::makeRecord(path + name, "gui/501", "l", false, std::string(size, 'x'), uid);
    };
    capped.write(record(".a", 501));
    capped.write(record(".b", 501));
    // Records of other users, and those kept before shares were counted, are not its own.
    capped.write(record(".c", 502));
    capped.write(record(".d", std::nullopt));
    capped.write(record(".e", std::nullopt));
    const Store::Usage own = capped.usage(501);
    EXPECT_EQ(own.records, 2u);
    // The two contents are 10 bytes each, so a figure above 20 shows that more than the content is
    // counted.
    EXPECT_GT(own.bytes, 20u);
    EXPECT_EQ(capped.usage(502).records, 1u);
    EXPECT_EQ(capped.find(path + ".a")->peerUID, 501u);
    EXPECT_EQ(capped.find(path + ".d")->peerUID, std::nullopt);

    // A third is refused and nothing is written; a record replacing its own fits.
    EXPECT_THROW(capped.requireRoom(record(".f", 501)), Error);
    EXPECT_THROW(capped.write(record(".f", 501)), Error);
    EXPECT_FALSE(capped.find(path + ".f"));
    // Replacing ".a" leaves the count at 2, where counting it as a new record would give 3 and a
    // refusal.
    EXPECT_NO_THROW(capped.write(record(".a", 501, 20)));
    EXPECT_EQ(capped.usage(501).records, 2u);
    // So is one that takes the user past its bytes.
    EXPECT_THROW(capped.write(record(".g", 502, 4000)), Error);
    // One record was held, so the count allowed another. The contents add up to only 4010 bytes,
    // so passing 4096 depends on the bytes counted beyond them.
    EXPECT_FALSE(capped.find(path + ".g"));
    EXPECT_EQ(capped.usage(502).records, 1u);
}

// The loose mode is on the parent, not on the store's own folder, and the refusal has to come
// before that folder is made.
TEST_F(RecordStoreTest, AFolderOthersCouldChangeIsNotUsed) {
    std::filesystem::create_directories(root.path() + "/var/db");
    ASSERT_EQ(::chmod((root.path() + "/var/db").c_str(), 0777), 0);
    EXPECT_THROW(store.write(Store::makeRecord(path, "system", "l", true, "x")), Error);
    EXPECT_FALSE(std::filesystem::exists(store.folderPath()));
}

}  // namespace
}  // namespace brivane
