/*
 * Exercises the store of disabled login items in a temporary folder made fresh for each test,
 * looking both at what its methods return and at the files on disk. Manifests go in through
 * writeManifest, as one JSON file named after the id, and come back through listManifests, sorted
 * by createdAt with the latest first. Files written by hand into the same folder fix which content
 * is accepted, which is skipped and which error decode throws. Sweeping is judged by whether
 * originalPath still exists.
 */
#include "helper/stores/disabled_login_item_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "helper/model/performance_store_json_error.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/json.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using platform::Uuid;

const platform::WallTime kBase = sys_days(year(2026) / 3 / 5) + hours(9);

DisabledLoginItemManifest manifest(std::string path, platform::WallTime at) {
    // Braced initialisers run in order, so name reads path before originalPath moves it away.
    return DisabledLoginItemManifest{.id = Uuid::random(),
                                     .createdAt = at,
                                     .name = fs::path(path).stem().string(),
                                     .originalPath = std::move(path)};
}

std::size_t filesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(DisabledLoginItemStore, OneManifestPerItemNewestFirst) {
    testing::TempDir dir;
    const DisabledLoginItemStore store(platform::FileURL(dir / "login", true));
    // The folder does not exist yet; that counts as an empty list, not as an error.
    EXPECT_TRUE(store.listManifests().empty());

    const auto first = manifest("/Applications/A.app", kBase);
    const auto other = manifest("/Applications/B.app", kBase + minutes(5));
    const auto second = manifest("/Applications/A.app", kBase + minutes(1));
    EXPECT_EQ(store.manifestURL(first.id).path(), dir / ("login/" + first.id.string() + ".json"));
    store.writeManifest(first);
    store.writeManifest(other);
    // Same originalPath as first but a new id: this write replaces the earlier manifest, so three
    // writes leave two files. The order is then other (9:05) before second (9:01).
    store.writeManifest(second);
    EXPECT_EQ(store.listManifests(), (std::vector{other, second}));
    EXPECT_EQ(filesIn(dir / "login"), 2u);

    store.discardManifest(other.id);
    store.discardManifest(other.id);  // already gone: nothing to report
    EXPECT_EQ(store.listManifests(), std::vector{second});

    // Sets the two optional members that manifest() leaves empty, so the round trip covers them
    // too.
    auto linked = second;
    linked.auditID = Uuid::random();
    linked.appBundleID = "com.example.a";
    EXPECT_EQ(DisabledLoginItemStore::decode(DisabledLoginItemStore::encode(linked)), linked);
}

TEST(DisabledLoginItemStore, ReadersAreLenientWhereTheyMayBeAndSkipTheRest) {
    testing::TempDir dir;
    const DisabledLoginItemStore store(platform::FileURL(dir / "login", true));
    // Cut off in the middle of a string: the listing must pass over it and still return the
    // others.
    dir.write("login/corrupt.json", R"({"id": "6FA459EA-)");
    dir.write("login/renamed-by-hand.json", R"({
        "id": "6fa459ea-ee8a-3ca4-894e-db77e160355e",
        "createdAt": "2026-03-05T09:00:03Z",
        "name": "Old",
        "originalPath": "/Applications/Old.app",
        "auditID": "not-a-uuid"
    })");
    // Created at 09:00:01.500, so it sorts after the hand-written 09:00:03, and the half second
    // must survive the round trip for the comparison below to hold.
    const auto valid = manifest("/Applications/New.app", kBase + seconds(1) + milliseconds(500));
    store.writeManifest(valid);
    dir.write("login/no-name.json",
              R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301",)"
              R"("createdAt":"2026-03-05T09:00:00.000Z","originalPath":"/x"})");
    // This copy and the next hold a valid manifest, so their names alone must keep them out of the
    // list.
    dir.write("login/.hidden.json", testing::readFile(store.manifestURL(valid.id).path()));
    dir.write("login/copy.txt", testing::readFile(store.manifestURL(valid.id).path()));

    const auto listed = store.listManifests();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id.string(), "6FA459EA-EE8A-3CA4-894E-DB77E160355E");
    EXPECT_EQ(listed[0].createdAt, kBase + seconds(3));
    // An unreadable optional id is dropped while the manifest itself is kept.
    EXPECT_FALSE(listed[0].auditID);
    EXPECT_EQ(listed[1], valid);

    // A file not named after its id is not found by id: discarding leaves it.
    store.discardManifest(listed[0].id);
    EXPECT_TRUE(fs::exists(dir / "login/renamed-by-hand.json"));

    // Well-formed JSON of the wrong shape raises the store's own error; text that does not parse
    // raises the parser's.
    EXPECT_THROW(DisabledLoginItemStore::decode("[1]"), PerformanceStoreJSONError);
    EXPECT_THROW(DisabledLoginItemStore::decode("{"), platform::JsonError);
    try {
        DisabledLoginItemStore::decode(R"({"id":"6FA459EA-EE8A-3CA4-894E-DB77E160355E"})");
        ADD_FAILURE();
    } catch (const PerformanceStoreJSONError& e) {
        EXPECT_EQ(e.description(), "Invalid disabled launch item backup manifest.");
    }
    // A required member that is null or of another type is as bad as a missing one.
    const auto withName = [](std::string_view name) {
        return R"({"id":"6FA459EA-EE8A-3CA4-894E-DB77E160355E",)"
               R"("createdAt":"2024-01-02T03:04:05.000Z","originalPath":"/x","name":)" +
               std::string(name) + "}";
    };
    EXPECT_EQ(DisabledLoginItemStore::decode(withName("\"n\"")).name, "n");
    for (const char* name : {"null", "5", "[]"})
        EXPECT_THROW(DisabledLoginItemStore::decode(withName(name)), PerformanceStoreJSONError)
            << name;
}

TEST(DisabledLoginItemStore, SweepingKeepsOnlyItemsStillOnDisk) {
    testing::TempDir dir;
    const DisabledLoginItemStore store(platform::FileURL(dir / "login", true));
    const auto present = manifest(dir.mkdir("Applications/Here.app"), kBase);
    const auto gone = manifest(dir / "Applications/Gone.app", kBase + minutes(1));
    store.writeManifest(present);
    store.writeManifest(gone);
    store.sweepStale();
    EXPECT_EQ(store.listManifests(), std::vector{present});

    // A plain file stands where the parent folder would have to be, so the store cannot create its
    // folder and the write must throw.
    dir.write("blocked", "x");
    const DisabledLoginItemStore blocked(platform::FileURL(dir / "blocked/login", true));
    EXPECT_THROW(blocked.writeManifest(present), platform::FileWriteError);
}

}  // namespace
}  // namespace brivane
