#include "app/core/self_updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

TEST(Updater, WithoutAReleaseLookupItCannotCheck) {
    StandardUpdaterController controller(true, {});
    EXPECT_FALSE(controller.updater().canCheckForUpdates());
    controller.updater().checkForUpdates();  // nothing to do, nothing happens
    EXPECT_FALSE(controller.updater().automaticallyChecksForUpdates());
    controller.updater().setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(controller.updater().automaticallyChecksForUpdates());
}

TEST(Updater, AnnouncesANewerReleaseAndOpensOnlyAnHttpsPage) {
    for (const std::string page : {"https://brivane.example/releases/2.0", "file:///etc/passwd"}) {
        std::vector<std::string> opened;
        Updater updater(
            [page] {
                return AvailableRelease{"2.0", page};
            },
            platform::globalQueue(platform::QualityOfService::utility),
            [&](const std::string& url) {
                opened.push_back(url);
                return true;
            });
        std::vector<bool> canCheck;
        std::vector<std::string> found;
        auto a = updater.canCheckForUpdatesChanged.connect([&](bool v) { canCheck.push_back(v); });
        auto b = updater.updateFound.connect(
            [&](const AvailableRelease& release) { found.push_back(release.version); });

        EXPECT_TRUE(updater.canCheckForUpdates());
        updater.checkForUpdates();
        EXPECT_FALSE(updater.canCheckForUpdates());
        updater.checkForUpdates();  // one check at a time
        ASSERT_TRUE(platform::runMainQueueUntil([&] { return !found.empty(); }, 10s));

        EXPECT_EQ(canCheck, (std::vector<bool>{false, true}));
        EXPECT_EQ(found, std::vector<std::string>{"2.0"});
        EXPECT_EQ(opened.size(), page.rfind("https://", 0) == 0 ? 1u : 0u);
        a.disconnect();
        b.disconnect();
    }
}

}  // namespace
}  // namespace brivane
