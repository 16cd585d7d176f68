#include "app/core/startup_notices.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/core/clock.h"
#include "platform/plist/user_defaults.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(StartupNotice, SaysWhatWasSetAsideOrIsMissing) {
    const std::string keptStore =
        "/h/Library/Application Support/Brivane/default.unreadable-1.store";
    const std::string keptSettings = "/h/Library/Preferences/com.brivane.mac.unreadable-1.plist";
    const std::string keptEarlier = "/h/Library/Preferences/com.brivane.mac.unreadable-0.plist";
    ScanRecordStore fine;
    ScanRecordStore full;
    full.failure = ModelStoreFailure::noSpace;
    full.failureDescription = "database or disk is full";
    ScanRecordStore refused;
    refused.failure = ModelStoreFailure::other;
    refused.failureDescription = "cannot create /h/x: Not a directory";
    ScanRecordStore newer;
    newer.failure = ModelStoreFailure::newerVersion;
    newer.failureDescription = "cannot open /h/default.store: it was made by a newer version";
    const StartupFindings none;
    const StartupFindings settingsReset{{keptSettings}, {}, std::nullopt};
    const StartupFindings storeKept{{}, {keptStore}, std::nullopt};
    const StartupFindings bothKept{{keptSettings}, {keptStore}, std::nullopt};
    const StartupFindings twiceReset{{keptEarlier, keptSettings}, {}, std::nullopt};
    const StartupFindings notRead{
        {}, {}, "Could not open /h/com.brivane.mac.plist: Too many open files"};
    const auto settingsText = [](const std::string& kept) {
        return "Your settings could not be read, so they were reset. The old file is kept as " +
               kept + ".";
    };
    const std::string storeText =
        "Brivane's store of scan records could not be read, so it was "
        "set aside. The old file is kept as " +
        keptStore + ".";
    const std::string fullText =
        "The disk is full, so Brivane could not create its store of "
        "scan records and runs without it. Once there is free space, "
        "the next start makes it.";
    const std::string newerText =
        "Brivane's store of scan records was made by a newer version of Brivane. This version "
        "runs without it and leaves it as it is.";
    const std::string notReadText =
        "Brivane could not read your settings, so it runs with its default settings and leaves "
        "the file as it is. Changes you make now are not saved: Could not open "
        "/h/com.brivane.mac.plist: Too many open files";
    const struct {
        const char* name;
        ScanRecordStore store;
        StartupFindings findings;
        std::optional<StartupNotice> notice;
    } cases[] = {
        {"all well", fine, none, std::nullopt},
        {"settings reset", fine, settingsReset,
         StartupNotice{"Your settings were reset", settingsText(keptSettings)}},
        {"settings reset by two starts", fine, twiceReset,
         StartupNotice{"Your settings were reset",
                       settingsText(keptEarlier) + "\n\n" + settingsText(keptSettings)}},
        {"store set aside", fine, storeKept,
         StartupNotice{"Some of Brivane's files could not be read", storeText}},
        {"both", fine, bothKept,
         StartupNotice{"Some of Brivane's files could not be read",
                       settingsText(keptSettings) + "\n\n" + storeText}},
        {"full disk", full, none, StartupNotice{"Your disk is full", fullText}},
        {"full disk and settings reset", full, settingsReset,
         StartupNotice{"Your disk is full", settingsText(keptSettings) + "\n\n" + fullText}},
        {"store refused", refused, none,
         StartupNotice{"Some of Brivane's files could not be read",
                       "Brivane could not open its store of scan records and runs without it: "
                       "cannot create /h/x: Not a directory"}},
        {"store of a newer version", newer, none,
         StartupNotice{"Brivane's store is from a newer version", newerText}},
        {"store of a newer version and settings reset", newer, settingsReset,
         StartupNotice{"Some of Brivane's files could not be read",
                       settingsText(keptSettings) + "\n\n" + newerText}},
        {"settings not read", fine, notRead,
         StartupNotice{"Your settings could not be read", notReadText}},
        {"settings not read and store kept", fine,
         StartupFindings{{}, {keptStore}, notRead.preferencesReadFailure},
         StartupNotice{"Some of Brivane's files could not be read",
                       notReadText + "\n\n" + storeText}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startupNotice(c.store, c.findings), c.notice);
    }
}

// 17 December 2026, 09:30:00 UTC.
const platform::WallTime kNow = std::chrono::system_clock::from_time_t(1797499800);

std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths)
        out.push_back(std::filesystem::path(path).filename().string());
    return out;
}

TEST(StartupNotice, FilesAStartKilledBeforeItsNoticeKeptAreToldOfOnceAtTheNext) {
    platform::ClockOverride clock([] { return kNow; }, {});
    testing::TempDir home;
    const std::string settings = home.write("Preferences/com.brivane.mac.plist", "bplist00 cut");
    const std::string store = home.write("Brivane/default.store", "not a database");
    // The start sets both aside, as the entry does before its window, and is killed.
    const testing::ForkedChildResult killed = testing::runInForkedChild({}, [&] {
        platform::UserDefaults(settings).keepUnreadableFile();
        openScanRecordStore(store, kNow);
        ::raise(SIGKILL);
        return std::string("not killed");
    });
    ASSERT_FALSE(killed.exitedNormally);
    ASSERT_EQ(killed.output, "");
    const std::string keptSettings = "com.brivane.mac.unreadable-20261217-093000.plist";
    const std::string keptStore = "default.unreadable-20261217-093000.store";
    ASSERT_TRUE(std::filesystem::exists(home / ("Preferences/" + keptSettings)));
    ASSERT_TRUE(std::filesystem::exists(home / ("Brivane/" + keptStore)));

    // The next start finds them on disk and names them.
    {
        platform::UserDefaults defaults(settings);
        EXPECT_EQ(defaults.keepUnreadableFile(), std::nullopt);  // nothing new to keep
        const StartupFindings findings = findStartupFindings(defaults, store);
        EXPECT_EQ(names(findings.keptPreferences), std::vector<std::string>{keptSettings});
        EXPECT_EQ(names(findings.keptStores), std::vector<std::string>{keptStore});
        const auto notice = startupNotice(openScanRecordStore(store, kNow), findings);
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->message.find(home / ("Preferences/" + keptSettings)), std::string::npos);
        EXPECT_NE(notice->message.find(home / ("Brivane/" + keptStore)), std::string::npos);
        EXPECT_TRUE(recordStartupNoticeShown(defaults, store, findings));
    }
    // Once shown, not again.
    {
        platform::UserDefaults defaults(settings);
        const StartupFindings findings = findStartupFindings(defaults, store);
        EXPECT_EQ(findings, StartupFindings{});
        EXPECT_EQ(startupNotice(openScanRecordStore(store, kNow), findings), std::nullopt);
    }
    // A copy kept later is told of alone; the name of one the user removed is dropped.
    std::filesystem::remove(home / ("Preferences/" + keptSettings));
    home.write("Brivane/default.store", "damaged again");
    {
        platform::ClockOverride later([] { return kNow + std::chrono::hours(1); }, {});
        ASSERT_TRUE(openScanRecordStore(store, platform::wallNow()).container);
        platform::UserDefaults defaults(settings);
        const StartupFindings findings = findStartupFindings(defaults, store);
        EXPECT_TRUE(findings.keptPreferences.empty());
        EXPECT_EQ(names(findings.keptStores),
                  std::vector<std::string>{"default.unreadable-20261217-103000.store"});
        EXPECT_TRUE(recordStartupNoticeShown(defaults, store, findings));
        EXPECT_EQ(
            defaults.objectForKey(kToldKeptFilesKey),
            platform::PlistValue(platform::PlistArray{"default.unreadable-20261217-093000.store",
                                                      "default.unreadable-20261217-103000.store"}));
    }
}

}  // namespace
}  // namespace brivane
