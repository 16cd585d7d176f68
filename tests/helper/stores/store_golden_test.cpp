/*
 * Compares what three stores write, byte for byte, with fixture files, so that a change in key
 * order, spacing, escaping or date format shows up as a failure. Each test builds a record with
 * fixed ids and times, writes it through its store into a temporary folder, and checks the
 * resulting path and content. Only the launch item manifest holds paths of the temporary folder,
 * so its fixture is adapted to the current folder before the comparison.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "helper/stores/disabled_item_backup_store.h"
#include "helper/stores/disabled_login_item_store.h"
#include "helper/stores/performance_audit_store.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono;
using platform::Uuid;

// 14:07:09.042 has parts that need leading zeros, as do month 3 and day 5, so missing padding
// would show in the text and in the file name.
const platform::WallTime kWhen =
    sys_days(year(2026) / 3 / 5) + hours(14) + minutes(7) + seconds(9) + milliseconds(42);

std::string fixture(const std::string& name) {
    return testing::readFile(testing::fixturePath("helper/stores", name));
}

// Directory iteration has no defined order; sorting makes the result comparable with a fixed list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StoreGoldenBytes, AuditRecord) {
    testing::TempDir dir;
    const PerformanceAuditStore store(platform::FileURL(dir / "audit", true));
    // Ids are given in lower case and expected in upper case, which pins the spelling the store
    // writes. The message values include quotes and slashes, so escaping is covered as well.
    const PerformanceAuditRecord record{
        .id = *Uuid::parse("3f2504e0-4f89-41d3-9a0c-0305e82c3301"),
        .timestamp = kWhen,
        .appVersion = "dev",
        .mode = "live",
        .taskID = *Uuid::parse("9b2d6c1a-7e55-4f0b-8a3d-5c1e2f4a6b70"),
        .taskTitle = "Disable \"Updater\"",
        .action = "disableLaunchdItem",
        .targetPath = "/Library/LaunchAgents/com.example.updater.plist",
        .commandPath = "/bin/launchctl",
        .arguments = {"bootout", "gui/501", "/Library/LaunchAgents/com.example.updater.plist"},
        .outcome = "executed",
        .message = "Disabled.",
        .metadata = {{"status", "0"}, {"helperStatus", "ok"}},
        .backupID = *Uuid::parse("1b4e28ba-2fa1-41d2-883f-0016d3cca427"),
        .helperMetadata =
            PerformancePrivilegedHelperMetadata{
                .protocolVersion = 2,
                .helperIdentifier = "com.brivane.performance.privileged-helper",
                .helperVersion = "0.2.6",
                .helperBuild = "8",
                .executablePath = "/usr/lib/brivane/brivane-helper",
                .uid = 0,
                .pid = 4242,
            },
    };
    const platform::FileURL url = store.write(record);
    // In the file name the colons and the dot of the time become hyphens: 14:07:09.042 turns into
    // 14-07-09-042.
    EXPECT_EQ(url.lastPathComponent(),
              "2026-03-05T14-07-09-042Z-3F2504E0-4F89-41D3-9A0C-0305E82C3301.json");
    // One name in the folder also means that no temporary file was left by the write.
    EXPECT_EQ(namesIn(dir / "audit"), std::vector<std::string>{url.lastPathComponent()});
    EXPECT_EQ(testing::readFile(url.path()), fixture("audit_record.json"));
}

TEST(StoreGoldenBytes, LaunchItemBackupManifest) {
    testing::TempDir dir;
    const DisabledItemBackupStore store(platform::FileURL(dir / "backups", true));
    // The content is the five bytes of "plist", which is the fileSize the manifest states.
    const std::string original = dir.write("LaunchAgents/com.example.updater.plist", "plist");
    // modificationDate takes 9 seconds and 42 milliseconds off kWhen, giving 14:07:00 exactly, so
    // a time without a fraction is covered next to one that has it.
    const DisabledLaunchItemBackupManifest manifest{
        .id = *Uuid::parse("1b4e28ba-2fa1-41d2-883f-0016d3cca427"),
        .createdAt = kWhen,
        .originalPath = original,
        .backupPath =
            dir / "backups/1B4E28BA-2FA1-41D2-883F-0016D3CCA427/com.example.updater.plist",
        .label = "com.example.updater",
        .launchdDomain = "gui/501",
        .ownerUserID = 501,
        .groupID = 20,
        .permissions = 0644,
        .modificationDate = kWhen - seconds(9) - milliseconds(42),
        .fileSize = 5,
        .sha256 = "9ceec13202afbf12ee3abb994c669c711749c18e194326734db6123e94947e04",
    };
    const auto urls = store.writeBackupBundle(manifest);
    EXPECT_EQ(urls.manifestURL.path(),
              dir / "backups/1B4E28BA-2FA1-41D2-883F-0016D3CCA427/manifest.json");
    EXPECT_EQ(urls.backupURL.path(), manifest.backupPath);
    // The fixture was written with the temporary folder as "/T"; the JSON text escapes "/".
    std::string expected = fixture("launch_item_backup_manifest.json");
    // Brings the folder into the fixture's spelling: /tmp/x becomes \/tmp\/x.
    std::string escapedRoot;
    for (const char c : dir.path()) {
        if (c == '/')
            escapedRoot += '\\';
        escapedRoot += c;
    }
    // The placeholder is five characters long: backslash, slash, T, backslash, slash. Its closing
    // separator is put back after the root, so the rest of the path still joins correctly.
    for (std::size_t at; (at = expected.find("\\/T\\/")) != std::string::npos;)
        expected.replace(at, 5, escapedRoot + "\\/");
    EXPECT_EQ(testing::readFile(urls.manifestURL.path()), expected);
}

TEST(StoreGoldenBytes, LoginItemManifest) {
    testing::TempDir dir;
    const DisabledLoginItemStore store(platform::FileURL(dir / "login", true));
    // auditID is left unset, so the fixture also fixes how a missing optional is written.
    const DisabledLoginItemManifest manifest{
        .id = *Uuid::parse("6fa459ea-ee8a-3ca4-894e-db77e160355e"),
        .createdAt = kWhen,
        .name = "Example Helper",
        .originalPath = "/Applications/Example Helper.app",
        .appBundleID = "com.example.helper",
    };
    const platform::FileURL url = store.writeManifest(manifest);
    EXPECT_EQ(url.lastPathComponent(), "6FA459EA-EE8A-3CA4-894E-DB77E160355E.json");
    EXPECT_EQ(testing::readFile(url.path()), fixture("login_item_manifest.json"));
}

}  // namespace
}  // namespace brivane
