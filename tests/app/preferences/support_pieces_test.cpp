#include <gtest/gtest.h>

#include "app/core/self_updater.h"
#include "app/preferences/app_version.h"
#include "app/preferences/automatic_update_checks.h"
#include "app/preferences/check_for_updates_view_model.h"
#include "app/preferences/support_mail.h"
#include "platform/core/bundle.h"
#include "platform/dispatch/main_queue.h"
#include "platform/plist/user_defaults.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

TEST(AppVersion, ReadsTheInformationDictionaryWithQuestionMarksForGaps) {
    testing::TempDir dir;
    const auto plist = [](const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
               entries + "</dict></plist>";
    };
    const struct {
        const char* name;
        std::string contents;
        std::string text;
    } cases[] = {
        {"both",
         plist("<key>CFBundleShortVersionString</key><string>1.4.2</string>"
               "<key>CFBundleVersion</key><string>87</string>"),
         "1.4.2 (87)"},
        {"no build", plist("<key>CFBundleShortVersionString</key><string>1.4.2</string>"),
         "1.4.2 (?)"},
        {"not texts",
         plist("<key>CFBundleShortVersionString</key><integer>3</integer>"
               "<key>CFBundleVersion</key><true/>"),
         "? (?)"},
        {"unreadable", "garbage", "? (?)"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(std::string(c.name) + "/Info.plist", c.contents);
        EXPECT_EQ(appVersionText(appVersionFromInfoFile(path)), c.text) << c.name;
    }
    EXPECT_EQ(appVersionText(appVersionFromInfoFile(dir / "missing.plist")), "? (?)");

    platform::ScopedMainBundle bundle(platform::Bundle(dir / "no build"));
    EXPECT_EQ(appVersionText(), "1.4.2 (?)");
}

TEST(MailtoURL, EncodesEveryValueSoNoneEndsEarly) {
    EXPECT_EQ(mailtoURL("help@example.com", "a&b=c?", "line 1\nline+2 #\u00e9"),
              "mailto:help@example.com?subject=a%26b%3Dc%3F&body=line%201%0Aline%2B2%20%23%C3%A9");
    EXPECT_EQ(mailtoURL("", "s", "b"), std::nullopt);
    EXPECT_EQ(mailtoURL("nobody", "s", "b"), std::nullopt);
    EXPECT_EQ(feedbackMailBody({}, "Linux"),
              "\n\n--------------------\nAutomatically included for troubleshooting:\nBrivane "
              "version: ? (?)\nSystem: Linux");
}

TEST(CheckForUpdatesViewModel, FollowsTheUpdaterFromItsCurrentValue) {
    EXPECT_FALSE(
        CheckForUpdatesViewModel(*std::make_unique<Updater>(nullptr)).canCheckForUpdates());

    platform::DispatchQueue work("com.brivane.test.updates");
    Updater updater([] { return std::optional<AvailableRelease>(); }, work);
    CheckForUpdatesViewModel model(updater);
    EXPECT_TRUE(model.canCheckForUpdates());
    std::vector<bool> seen;
    auto watching = model.canCheckForUpdatesChanged.connect([&](bool v) { seen.push_back(v); });

    updater.checkForUpdates();
    EXPECT_FALSE(model.canCheckForUpdates());
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return model.canCheckForUpdates(); }, 10s));
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    watching.disconnect();
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

TEST(AutomaticUpdateChecks, TheSavedChoiceOutlivesTheLaunch) {
    testing::TempDir dir;
    const std::string file = dir / "defaults.plist";
    {
        platform::UserDefaults defaults(file);
        Updater updater(nullptr);
        updater.setAutomaticallyChecksForUpdates(true);
        // Nothing saved yet: the updater keeps its own value.
        restoreAutomaticUpdateChecks(updater, defaults);
        EXPECT_TRUE(updater.automaticallyChecksForUpdates());
        EXPECT_TRUE(setAutomaticUpdateChecks(updater, false, defaults));
        EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    }
    platform::UserDefaults reopened(file);
    Updater next(nullptr);
    next.setAutomaticallyChecksForUpdates(true);
    restoreAutomaticUpdateChecks(next, reopened);
    EXPECT_FALSE(next.automaticallyChecksForUpdates());
}

}  // namespace
}  // namespace brivane
