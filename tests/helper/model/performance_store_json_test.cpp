/*
 * Checks how stored manifests and audit records are turned into JSON and back, and where the
 * storage folders lie. The JSON tests build or alter an object, pass it through
 * PerformanceStoreJSON and compare fields, written text or thrown errors. Reading is lenient for
 * optional values and strict for required ones, while writing puts out every key. The folder test
 * needs a ScopedHome in place before it asks for a path, because the paths derive from the home
 * folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "helper/model/performance_storage_defaults.h"
#include "helper/model/performance_store_json.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono;
using platform::Json;

// A time with a half second shows whether milliseconds survive; a whole second would pass even if
// they were dropped.
const platform::WallTime kHalfPast =
    sys_days(year(2026) / 3 / 5) + hours(14) + minutes(7) + seconds(3) + milliseconds(500);

// Holds just the five required keys and is built anew on each call, so a test can change its copy
// freely. The id is lower case on purpose, to show that reading turns it into upper case.
Json manifestObject() {
    return Json::parse(R"({
        "id": "1b4e28ba-2fa1-41d2-883f-0016d3cca427",
        "createdAt": "2026-03-05T14:07:03Z",
        "originalPath": "/Library/LaunchDaemons/a.plist",
        "backupPath": "/b/1B4E28BA-2FA1-41D2-883F-0016D3CCA427/a.plist",
        "launchdDomain": "system"
    })");
}

TEST(PerformanceStoreJSON, TimesUuidsAndOptionalsFollowTheStoreConventions) {
    Json object = manifestObject();
    object["modificationDate"] = "2026-03-05T14:07:03.500Z";
    const auto manifest = PerformanceStoreJSON::manifest(object);
    EXPECT_EQ(manifest.id.string(), "1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    // The input has no fraction, so it must read as exactly 14:07:03.000.
    EXPECT_EQ(manifest.createdAt, kHalfPast - milliseconds(500));
    EXPECT_EQ(manifest.modificationDate, kHalfPast);
    EXPECT_FALSE(manifest.label);
    EXPECT_FALSE(manifest.ownerUserID);

    const Json written = Json::parse(PerformanceStoreJSON::data(manifest));
    EXPECT_EQ(written["id"], "1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    EXPECT_EQ(written["createdAt"], "2026-03-05T14:07:03.000Z");
    EXPECT_EQ(written["modificationDate"], "2026-03-05T14:07:03.500Z");
    EXPECT_TRUE(written["label"].is_null());
    EXPECT_TRUE(written["sha256"].is_null());
    // Unset optionals count too: they are written as null rather than left out, so the size stays
    // 12.
    EXPECT_EQ(written.size(), 12u);
    EXPECT_EQ(PerformanceStoreJSON::manifest(written), manifest);

    // Unreadable optional values read as absent; required ones make the object invalid.
    object["modificationDate"] = "yesterday";
    object["label"] = 7;
    object["fileSize"] = "12";
    object["permissions"] = 0x1A1ED;  // cut to 16 bits
    const auto lenient = PerformanceStoreJSON::manifest(object);
    EXPECT_FALSE(lenient.modificationDate);
    EXPECT_FALSE(lenient.label);
    EXPECT_FALSE(lenient.fileSize);
    // 0x1A1ED is 0x10000 + 0xA1ED, so dropping the upper bits leaves 0xA1ED. Unlike the wrongly
    // typed values above, an oversized number still gives a result.
    EXPECT_EQ(lenient.permissions, 0xA1ED);

    for (const char* key : {"id", "createdAt", "originalPath", "backupPath", "launchdDomain"}) {
        // Starting from a full object each time means exactly one key is missing, so a throw can
        // only be due to that key.
        Json missing = manifestObject();
        missing.erase(key);
        EXPECT_THROW(PerformanceStoreJSON::manifest(missing), PerformanceStoreJSONError) << key;
    }
    Json badID = manifestObject();
    badID["id"] = "1b4e28ba";
    try {
        PerformanceStoreJSON::manifest(badID);
        // Reached only when nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message is checked as well.
        ADD_FAILURE();
    } catch (const PerformanceStoreJSONError& e) {
        EXPECT_EQ(e.description(), "Invalid disabled launch item backup manifest.");
    }
    EXPECT_THROW(PerformanceStoreJSON::manifest(Json::array()), PerformanceStoreJSONError);
}

TEST(PerformanceStoreJSON, Uint32CoercionKeepsTheLow32Bits) {
    struct Case {
        Json value;
        std::optional<std::uint32_t> expected;
    };
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1, and -1 has all bits set, giving
    // 4294967295. Fractions are cut, not rounded: 7.9 gives 7. Strings and booleans are not
    // converted.
    const Case cases[] = {
        {Json(4294967297ULL), 1u},
        {Json(501), 501u},
        {Json(nullptr), std::nullopt},
        {Json("501"), std::nullopt},
        {Json(true), std::nullopt},
        {Json(-1), 4294967295u},
        {Json(7.9), 7u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PerformanceStoreJSON::uint32(&c.value), c.expected) << c.value.dump();
    // A null pointer stands for no value at all, as opposed to the JSON null in the table; both
    // give an empty result.
    EXPECT_FALSE(PerformanceStoreJSON::uint32(nullptr));
    // The largest 64-bit value would be changed by a detour through a signed integer or a double.
    const Json big(18446744073709551615ULL);
    EXPECT_EQ(PerformanceStoreJSON::uint64(&big), 18446744073709551615ULL);
}

TEST(PerformanceStoreJSON, AuditRecordsWriteEveryKeyInSortedOrderWithNulls) {
    PerformanceAuditRecord record{.id = platform::Uuid::random(),
                                  .timestamp = kHalfPast,
                                  .mode = "live",
                                  .taskID = platform::Uuid::random()};
    const std::string text = PerformanceStoreJSON::data(record);
    for (const char* key :
         {"\"backupID\": null", "\"commandPath\": null", "\"helperMetadata\": null",
          "\"metadata\": {}", "\"timestamp\": \"2026-03-05T14:07:03.500Z\""}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    // Byte order: "taskID" before "taskTitle", whatever order the fields were set in.
    EXPECT_LT(text.find("\"taskID\""), text.find("\"taskTitle\""));
    EXPECT_LT(text.find("\"appVersion\""), text.find("\"arguments\""));
    EXPECT_EQ(Json::parse(text).size(), 15u);
}

TEST(PerformanceStorageDefaults, FoldersFollowTheHomeFolderAndAreNotCreated) {
    testing::ScopedHome home;
    const std::string base = home.path() + "/Library/Application Support/Brivane";
    EXPECT_EQ(PerformanceStorageDefaults::applicationSupportRootURL().path(), base);
    EXPECT_EQ(PerformanceStorageDefaults::auditRootURL().path(), base + "/Performance Audit");
    EXPECT_EQ(PerformanceStorageDefaults::disabledItemsRootURL().path(),
              base + "/Disabled Launch Items");
    // The URL says it is a directory although nothing exists on disk, so this cannot come from a
    // file system check.
    EXPECT_TRUE(PerformanceStorageDefaults::disabledItemsRootURL().isDirectory());
    EXPECT_EQ(PerformanceStorageDefaults::disabledLoginItemsRootURL().path(),
              base + "/Disabled Login Items");
    EXPECT_EQ(PerformanceStorageDefaults::helperDiagnosticsRootURL().path(),
              base + "/Performance Helper Diagnostics");
    // Checking the topmost folder covers all the paths above, since each lies beneath it.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/Library"));

    // A second home while the first is still in scope shows that the path is worked out per call
    // and not cached.
    testing::ScopedHome other;
    EXPECT_EQ(PerformanceStorageDefaults::auditRootURL().path(),
              other.path() + "/Library/Application Support/Brivane/Performance Audit");
}

}  // namespace
}  // namespace brivane
