// A start that set the damaged settings and store aside and was killed before its window
// showed: the next start, the real application entry on a fixture home, finds the kept
// files on disk and names them once, and no later start names them again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application_entry.h"
#include "app/core/model_container.h"
#include "app/core/startup_notices.h"
#include "app/entry/entry_test_support.h"
#include "platform/core/clock.h"
#include "platform/plist/user_defaults.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane::app {
namespace {

using namespace entry_testing;

TEST(ApplicationEntryAfterAKill, TheFilesItKeptAreToldOfOnceAtTheNextStart) {
    testing::ScopedHome home;
    testing::ScopedSystemRoot systemRoot;
    const std::string run = home.dir().mkdir("run");
    ::chmod(run.c_str(), 0700);
    testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", run);
    home.dir().write("Library/Preferences/com.brivane.mac.plist", "bplist00\xd1\x01\x02");
    home.dir().write("Library/Application Support/Brivane/default.store", "not a database");
    const testing::ForkedChildResult killed = testing::runInForkedChild({}, [] {
        platform::UserDefaults::standard().keepUnreadableFile();
        openScanRecordStore(defaultModelStorePath(), platform::wallNow());
        ::raise(SIGKILL);
        return std::string("not killed");
    });
    ASSERT_FALSE(killed.exitedNormally);
    ASSERT_EQ(killed.output, "");
    const auto keptIn = [&](const std::string& folder) {
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(home.path() + folder)) {
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
                kept.push_back(entry.path().string());
        }
        return kept;
    };
    const auto settingsKept = keptIn("/Library/Preferences");
    const auto storeKept = keptIn("/Library/Application Support/Brivane");
    ASSERT_EQ(settingsKept.size(), 1u);
    ASSERT_EQ(storeKept.size(), 1u);
    // No check for updates reaches out from here.
    ASSERT_TRUE(
        platform::UserDefaults::standard().setBool("selfUpdate.automaticallyChecks", false));

    ApplicationSeams seams;
    seams.services.serviceManager = std::make_shared<RecordingServiceManager>();
    bool told = false;
    seams.windowShown = [&](MainWindow& window) {
        QTimer::singleShot(4 * kPatienceMs, qApp, [] { QCoreApplication::exit(1); });
        told = answerKeptFilesNotice(window, {settingsKept.front(), storeKept.front()},
                                     "entry_startup_notice_after_a_killed_start.png");
        QCoreApplication::exit(0);
    };
    std::string program = "brivane";
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(runApplication(1, argv, std::move(seams)), 0);
    EXPECT_TRUE(told);
    // Named once: the next start has nothing to say of them.
    const StartupFindings next =
        findStartupFindings(platform::UserDefaults::standard(), defaultModelStorePath());
    EXPECT_EQ(next, StartupFindings{});
    EXPECT_EQ(keptIn("/Library/Preferences"), settingsKept);
    EXPECT_EQ(keptIn("/Library/Application Support/Brivane"), storeKept);
}

}  // namespace
}  // namespace brivane::app
