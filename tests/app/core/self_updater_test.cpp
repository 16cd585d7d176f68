#include "app/core/self_updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/dispatch/main_queue.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateCheckOutcome::Kind;

TEST(Updater, WithoutAReleaseLookupItCannotCheck) {
    StandardUpdaterController controller(true, {});
    EXPECT_FALSE(controller.updater().canCheckForUpdates());
    controller.updater().checkForUpdates();  // nothing to do, nothing happens
    EXPECT_FALSE(controller.updater().automaticallyChecksForUpdates());
    controller.updater().setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(controller.updater().automaticallyChecksForUpdates());
}

TEST(Updater, EachCheckReportsWhatItFound) {
    const struct {
        const char* name;
        ReleaseLookup lookup;
        UpdateCheckOutcome expected;
    } cases[] = {
        {"newer release",
         [] {
             return std::optional(AvailableRelease{"2.0", "https://b.example/2.0", {}});
         },
         {Kind::updateAvailable, true, "", AvailableRelease{"2.0", "https://b.example/2.0", {}}}},
        {"nothing newer",
         [] { return std::optional<AvailableRelease>(); },
         {Kind::upToDate, true, "", std::nullopt}},
        {"feed unreadable",
         []() -> std::optional<AvailableRelease> {
             throw Error("The update server did not answer in time.");
         },
         {Kind::failed, true, "The update server did not answer in time.", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Updater updater(c.lookup);
        std::vector<bool> canCheck;
        std::vector<UpdateCheckOutcome> finished;
        auto a = updater.canCheckForUpdatesChanged.connect([&](bool v) { canCheck.push_back(v); });
        auto b = updater.checkFinished.connect(
            [&](const UpdateCheckOutcome& outcome) { finished.push_back(outcome); });

        EXPECT_TRUE(updater.canCheckForUpdates());
        updater.checkForUpdates();
        EXPECT_FALSE(updater.canCheckForUpdates());
        updater.checkForUpdates();  // one check at a time
        ASSERT_TRUE(platform::runMainQueueUntil([&] { return !finished.empty(); }, 10s));

        EXPECT_EQ(canCheck, (std::vector<bool>{false, true}));
        EXPECT_EQ(finished, std::vector<UpdateCheckOutcome>{c.expected});
        a.disconnect();
        b.disconnect();
    }
}

// The saved choice is restored before the updater starts: with automatic checks on, the
// start checks once, without the user asking; off, it asks nothing.
TEST(Updater, TheSavedChoiceIsInPlaceBeforeTheStart) {
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved);
        std::atomic<int> lookups{0};
        // Checks run on the main queue here: nothing waits on a worker.
        StandardUpdaterController controller(
            true,
            [&] {
                ++lookups;
                return std::optional<AvailableRelease>();
            },
            [saved](Updater& updater) { updater.setAutomaticallyChecksForUpdates(saved); },
            platform::mainQueue());
        std::vector<UpdateCheckOutcome> finished;
        auto connection = controller.updater().checkFinished.connect(
            [&](const UpdateCheckOutcome& outcome) { finished.push_back(outcome); });
        platform::runMainQueueUntil([&] { return !finished.empty(); }, saved ? 10s : 0s);
        EXPECT_EQ(lookups.load(), saved ? 1 : 0);
        ASSERT_EQ(finished.size(), saved ? 1u : 0u);
        if (saved) {
            EXPECT_FALSE(finished.front().userInitiated);
        }
        connection.disconnect();
    }
}

TEST(Updater, OnlyAnHttpsPageIsEverOpened) {
    const struct {
        std::string url;
        std::optional<std::string> page;
    } cases[] = {
        {"https://brivane.com/releases/2.0", "https://brivane.com/releases/2.0"},
        {"HTTPS://brivane.com/notes.html", "HTTPS://brivane.com/notes.html"},
        {"https://brivane.com/notes?v=2.0#top", "https://brivane.com/notes?v=2.0#top"},
        {"https://brivane.com", "https://brivane.com"},
        {"https://Brivane.COM:443/releases/2.0/", "https://Brivane.COM:443/releases/2.0/"},
        {"https://brivane.com/releases/v1.4-beta", "https://brivane.com/releases/v1.4-beta"},
        // Downloads, whatever their case, with or without a query.
        {"https://brivane.com/download/Brivane-2.0-x86_64.AppImage", std::nullopt},
        {"https://brivane.com/Brivane-2.0.dmg", std::nullopt},
        {"https://brivane.com/brivane_2.0_amd64.deb?from=feed", std::nullopt},
        {"https://brivane.com/brivane-2.0.tar.gz", std::nullopt},
        {"https://brivane.com/brivane.ZIP", std::nullopt},
        {"https://brivane.com/install.sh", std::nullopt},
        {"https://brivane.com/Brivane.7z", std::nullopt},
        // ... however the name is escaped, ended or followed
        {"https://brivane.com/x%2Edeb", std::nullopt},
        {"https://brivane.com/x%2edeb", std::nullopt},
        {"https://brivane.com/x.deb/", std::nullopt},
        {"https://brivane.com\\x.deb", std::nullopt},
        {"https://brivane.com/x.deb;v=1", std::nullopt},
        {"https://brivane.com/get?file=x.deb", std::nullopt},
        {"https://brivane.com/get?v=2&file=dl%2Fx.deb", std::nullopt},
        {"https://brivane.com/x.exe.", std::nullopt},
        {"https://brivane.com/Brivane.desktop", std::nullopt},
        {"https://brivane.com/launch.jnlp", std::nullopt},
        {"https://brivane.com/brivane-2.0.iso", std::nullopt},
        {"https://brivane.com/notes.pdf", std::nullopt},
        {"https://brivane.com/x%252Edeb", std::nullopt},  // an escaped escape
        {"https://brivane.com/x%2", std::nullopt},        // a malformed escape
        // Hosts that only look like the feed's, or hide behind what is shown first.
        {"https://brivane.com\u00A0.evil.example/notes", std::nullopt},
        {"https://brivane.com\u2028/notes", std::nullopt},
        {"https://\u202Emoc.enavirb/notes", std::nullopt},
        {"https://br\u0456vane.com/notes", std::nullopt},    // a Cyrillic i
        {"https://xn--brvane-8cf.com/notes", std::nullopt},  // the same, as punycode
        {"https://brivane.com:443@127.0.0.1/notes", std::nullopt},
        {"https://user@brivane.com/notes", std::nullopt},
        {"https://brivane.com.evil.example/notes", std::nullopt},
        {"https://evil.example/brivane.com", std::nullopt},
        {"https://brivane.com:0/notes", std::nullopt},
        {"https://brivane.com:99999/notes", std::nullopt},
        {"https://[::1]/notes", std::nullopt},
        {"https://brivane.com/" + std::string(100 * 1024, 'a'), std::nullopt},
        // Not a web page over https.
        {"http://brivane.com/releases/2.0", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https:///etc/passwd", std::nullopt},
        {"https:///no-host", std::nullopt},
        {"https://", std::nullopt},
        {"https://brivane.com/a page", std::nullopt},
        {"https://brivane.com/a\tpage", std::nullopt},
        {"https://brivane.com/<script>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 80));
        EXPECT_EQ(releasePageToOpen({"2.0", c.url, {"brivane.com"}}), c.page);
    }
    // The hosts are the release's: the feed's own and the publisher's, none other.
    EXPECT_EQ(releasePageToOpen({"2.0", "https://notes.example/2.0", {"brivane.com"}}),
              std::nullopt);
    EXPECT_EQ(releasePageToOpen({"2.0", "https://notes.example/2.0", {"notes.example"}}),
              "https://notes.example/2.0");
    EXPECT_EQ(releasePageToOpen({"2.0", "https://brivane.com/2.0", {}}), std::nullopt);
    // An international host is offered only as punycode, as it is shown.
    EXPECT_EQ(releasePageToOpen({"2.0", "https://xn--brvane-8cf.com/2.0", {"xn--brvane-8cf.com"}}),
              "https://xn--brvane-8cf.com/2.0");
}

TEST(Updater, WhatTheUserIsTold) {
    const AvailableRelease withPage{"2.0", "https://brivane.com/releases/2.0", {"brivane.com"}};
    const AvailableRelease download{
        "2.0", "https://brivane.com/Brivane-2.0.AppImage", {"brivane.com"}};
    const struct {
        const char* name;
        UpdateCheckOutcome outcome;
        std::optional<UpdateNotice> notice;
    } cases[] = {
        {"asked, up to date",
         {Kind::upToDate, true, "", std::nullopt},
         UpdateNotice{"You're up to date", "Brivane 1.4.2 is the newest version available.",
                      std::nullopt}},
        {"asked, failed",
         {Kind::failed, true, "The update server answered with status 404.", std::nullopt},
         UpdateNotice{"Couldn't check for updates", "The update server answered with status 404.",
                      std::nullopt}},
        {"asked, newer with notes",
         {Kind::updateAvailable, true, "", withPage},
         UpdateNotice{"A new version of Brivane is available",
                      "Brivane 2.0 is available. You have version 1.4.2. Its release notes: "
                      "https://brivane.com/releases/2.0",
                      "https://brivane.com/releases/2.0"}},
        {"asked, newer with only a download",
         {Kind::updateAvailable, true, "", download},
         UpdateNotice{"A new version of Brivane is available",
                      "Brivane 2.0 is available. You have version 1.4.2.", std::nullopt}},
        // The automatic check speaks only of a newer version.
        {"automatic, newer",
         {Kind::updateAvailable, false, "", withPage},
         UpdateNotice{"A new version of Brivane is available",
                      "Brivane 2.0 is available. You have version 1.4.2. Its release notes: "
                      "https://brivane.com/releases/2.0",
                      "https://brivane.com/releases/2.0"}},
        {"automatic, up to date", {Kind::upToDate, false, "", std::nullopt}, std::nullopt},
        {"automatic, failed", {Kind::failed, false, "offline", std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateCheckNotice(c.outcome, "1.4.2"), c.notice);
    }
}

}  // namespace
}  // namespace brivane
