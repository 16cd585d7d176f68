#include "app/core/startup_notices.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(StartupNotice, SaysWhatWasSetAsideOrIsMissing) {
    const std::string keptStore =
        "/h/Library/Application Support/Brivane/default.unreadable-1.store";
    const std::string keptSettings = "/h/Library/Preferences/com.brivane.mac.unreadable-1.plist";
    ScanRecordStore fine;
    ScanRecordStore setAside;
    setAside.keptUnreadableStore = keptStore;
    ScanRecordStore full;
    full.failure = ModelStoreFailure::noSpace;
    full.failureDescription = "database or disk is full";
    ScanRecordStore refused;
    refused.failure = ModelStoreFailure::other;
    refused.failureDescription = "cannot create /h/x: Not a directory";
    const std::string settingsText =
        "Your settings could not be read, so they were reset. The "
        "old file is kept as " +
        keptSettings + ".";
    const std::string storeText =
        "Brivane's store of scan records could not be read, so it was "
        "set aside. The old file is kept as " +
        keptStore + ".";
    const std::string fullText =
        "The disk is full, so Brivane could not create its store of "
        "scan records and runs without it. Once there is free space, "
        "the next start makes it.";
    const struct {
        const char* name;
        ScanRecordStore store;
        std::optional<std::string> settings;
        std::optional<StartupNotice> notice;
    } cases[] = {
        {"all well", fine, std::nullopt, std::nullopt},
        {"settings reset", fine, keptSettings,
         StartupNotice{"Your settings were reset", settingsText}},
        {"store set aside", setAside, std::nullopt,
         StartupNotice{"Some of Brivane's files could not be read", storeText}},
        {"both", setAside, keptSettings,
         StartupNotice{"Some of Brivane's files could not be read",
                       settingsText + "\n\n" + storeText}},
        {"full disk", full, std::nullopt, StartupNotice{"Your disk is full", fullText}},
        {"full disk and settings reset", full, keptSettings,
         StartupNotice{"Your disk is full", settingsText + "\n\n" + fullText}},
        {"store refused", refused, std::nullopt,
         StartupNotice{"Some of Brivane's files could not be read",
                       "Brivane could not open its store of scan records and runs without it: "
                       "cannot create /h/x: Not a directory"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startupNotice(c.store, c.settings), c.notice);
    }
}

}  // namespace
}  // namespace brivane
