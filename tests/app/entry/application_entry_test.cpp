// The real application entry on a fixture home: the start-up services it wires run (the
// Trash watcher, the helper's registration through the service manager, the release feed
// and its automatic check), damaged settings and store are kept and the window says so,
// and the keyboard reaches the window it opens, down to Ctrl+Q ending it.
#include "app/application_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <any>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/entry/entry_test_support.h"
#include "app/kit/focus_ring.h"
#include "app/main_window.h"
#include "app/preferences/release_feed.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "applications/trash/trash_app_monitor.h"
#include "platform/core/bundle.h"
#include "platform/dispatch/notification_center.h"
#include "platform/fs/trash.h"
#include "platform/plist/user_defaults.h"
#include "platform/process/workspace.h"
#include "platform/service/service_manager.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "support_net/loopback_https_server.h"

namespace brivane::app {
namespace {

using namespace entry_testing;

std::string appcast(const std::string& notesURL) {
    return "<?xml version=\"1.0\"?>\n"
           "<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
           "<item><title>Brivane 9.9.9</title>"
           "<sparkle:version>999</sparkle:version>"
           "<sparkle:shortVersionString>9.9.9</sparkle:shortVersionString>"
           "<sparkle:releaseNotesLink>" +
           notesURL +
           "</sparkle:releaseNotesLink></item>"
           "<item><title>Beta</title><sparkle:channel>beta</sparkle:channel>"
           "<sparkle:shortVersionString>10.0</sparkle:shortVersionString></item>"
           "</channel></rss>";
}

QAbstractButton* buttonOf(QMessageBox* box, const QString& text) {
    for (auto* button : box->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Tab from the focus onwards until `target` holds it; false when it never does.
bool tabTo(QWidget* target, int limit = 120) {
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return false;
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

TEST(ApplicationEntry, StartsItsServicesAndTheKeyboardReachesTheWindow) {
    testing::ScopedHome home;
    // Every system location the features scan is an empty folder of the test's own.
    testing::ScopedSystemRoot systemRoot;
    const std::string run = home.dir().mkdir("run");
    ::chmod(run.c_str(), 0700);
    testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", run);

    testing::LoopbackHttpsServer feed([](const testing::LoopbackRequest& request) {
        testing::LoopbackResponse response;
        if (request.target != "/appcast.xml") {
            response.status = 404;
            return response;
        }
        response.headers = {{"Content-Type", "application/rss+xml"}};
        response.body = appcast("https://127.0.0.1/notes/9.9.9");
        return response;
    });
    // Settings cut short and a store that is not a database: both are kept, and the
    // application starts with fresh ones.
    const std::string preferences = platform::UserDefaults::standardFilePath();
    const std::string damagedSettings = "bplist00\xd1\x01\x02";
    home.dir().write("Library/Preferences/com.brivane.mac.plist", damagedSettings);
    home.dir().write("Library/Application Support/Brivane/default.store", "not a database");
    // The feed address is a setting; the user's own overrides the built-in one. Automatic
    // checks are on: the start checks once by itself.
    ASSERT_TRUE(platform::UserDefaults::standard().setString(kReleaseFeedURLKey,
                                                             feed.baseURL() + "/appcast.xml"));
    ASSERT_TRUE(platform::UserDefaults::standard().setBool("selfUpdate.automaticallyChecks", true));
    const auto keptFiles = [&](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".unreadable-") != std::string::npos)
                names.push_back(entry.path().string());
        }
        return names;
    };

    std::mutex openedMutex;
    std::vector<std::string> opened;
    // Nothing opens on this machine but a web page.
    platform::ScopedURLOpener opener([&](const std::string& url) {
        std::lock_guard lock(openedMutex);
        opened.push_back(url);
        return url.starts_with("https://");
    });
    const auto openedURLs = [&] {
        std::lock_guard lock(openedMutex);
        return opened;
    };

    // An application with a good deal left in the Library, about to be thrown away.
    testing::FixtureTree user(home.path());
    user.file("Library/Caches/com.example.dropped/cache.db").size(2'000'000);
    testing::TempDir outside;
    const std::string bundle =
        testing::writeAppBundle(outside.path(), "Dropped.app",
                                testing::infoWithIdentifier("com.example.dropped", "Dropped"));
    std::vector<std::string> detected;
    const platform::ScopedConnection detections =
        platform::NotificationCenter::defaultCenter().addObserver(
            TrashAppMonitor::kUninstallDetected, [&](const platform::Notification& note) {
                detected.push_back(std::any_cast<std::string>(note.userInfo.at("bundleID")));
            });

    auto manager = std::make_shared<RecordingServiceManager>();
    ApplicationSeams seams;
    seams.services.serviceManager = manager;
    seams.services.releaseFeedCAFile = feed.caFile();
    bool reachedTheEnd = false;
    seams.windowShown = [&](MainWindow& window) {
        // A net: a window Ctrl+Q could not end ends here with a failure status.
        QTimer::singleShot(4 * kPatienceMs, qApp, [] { QCoreApplication::exit(1); });

        // The damaged files were kept under dated names, and the window says so once.
        const auto settingsKept = keptFiles(home.path() + "/Library/Preferences");
        const auto storeKept = keptFiles(home.path() + "/Library/Application Support/Brivane");
        ASSERT_EQ(settingsKept.size(), 1u);
        ASSERT_EQ(storeKept.size(), 1u);
        {
            std::ifstream in(settingsKept.front(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damagedSettings);
        }
        answerKeptFilesNotice(window, {settingsKept.front(), storeKept.front()},
                              "entry_startup_notice.png");
        EXPECT_TRUE(std::filesystem::exists(preferences));

        // The automatic check ran without being asked, and its newer release is offered
        // with its notes page, which opens only when the user asks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !feed.requests().empty(); }, kPatienceMs));
        QMessageBox* update = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (update = alertOn(window, "A new version of Brivane is available")) !=
                       nullptr;
            },
            kPatienceMs));
        EXPECT_TRUE(openedURLs().empty());
        if (update != nullptr) {
            EXPECT_TRUE(update->informativeText().startsWith(QStringLiteral("Brivane 9.9.9")));
            QAbstractButton* notes = buttonOf(update, QStringLiteral("View Release Notes"));
            ASSERT_NE(notes, nullptr);
            notes->click();
        }
        EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://127.0.0.1/notes/9.9.9"});

        // The Trash watcher runs: an application moved into the Trash is noticed.
        std::filesystem::create_directories(platform::homeTrash().files);
        const std::string trashed = platform::homeTrash().files + "/Dropped.app";
        ASSERT_EQ(std::rename(bundle.c_str(), trashed.c_str()), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !detected.empty(); }, kPatienceMs));
        EXPECT_EQ(detected, std::vector<std::string>{"com.example.dropped"});

        // The helper is registered through the service manager, from the running bundle.
        // (The installer reads the state again once registered.)
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager->calls().size() >= 3; }, kPatienceMs));
        EXPECT_EQ(
            manager->calls(),
            (std::vector<std::string>{
                "status", "register com.brivane.performance.privileged-helper.plist", "status"}));

        // "Check for Updates..." can check, and a check reads the feed again: its newer
        // stable release is offered; "Later" opens nothing.
        auto* check = window.findChild<QAction*>(QStringLiteral("checkForUpdates"));
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return check->isEnabled(); }, kPatienceMs));
        check->trigger();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (update = alertOn(window, "A new version of Brivane is available")) !=
                       nullptr;
            },
            kPatienceMs));
        EXPECT_EQ(feed.requests().size(), 2u);
        EXPECT_EQ(feed.requests().front().target, "/appcast.xml");
        if (update != nullptr) {
            QAbstractButton* later = buttonOf(update, QStringLiteral("Later"));
            ASSERT_NE(later, nullptr);
            later->click();
        }
        EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://127.0.0.1/notes/9.9.9"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return check->isEnabled(); }, kPatienceMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alertOn(window, ""); }, kPatienceMs));
        // The alerts are gone; with no window manager here, the window is made active
        // again by hand, as a desktop would on closing them.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));

        // The keyboard: the sidebar's items are Tab stops with the ring on them, Return
        // and Space choose them.
        shell::ui::SidebarView* sidebar = window.sidebar();
        auto* smartCare = sidebar->button(AppSidebarItem::smartCare);
        smartCare->setFocus(Qt::TabFocusReason);
        QTest::keyClick(smartCare, Qt::Key_Tab);
        auto* junk = sidebar->button(AppSidebarItem::systemJunk);
        EXPECT_EQ(QApplication::focusWidget(), junk);
        EXPECT_EQ(kit::focusRingWidget(), junk);
        QTest::keyClick(junk, Qt::Key_Return);
        EXPECT_EQ(window.router().selectedSidebarItem(), AppSidebarItem::systemJunk);
        // The hero button is on the way round.
        EXPECT_TRUE(tabTo(window.heroButton()));
        EXPECT_EQ(kit::focusRingWidget(), window.heroButton());

        auto* preferences = sidebar->button(AppSidebarItem::preferences);
        ASSERT_TRUE(tabTo(preferences));
        QTest::keyClick(preferences, Qt::Key_Space);
        EXPECT_EQ(window.router().currentState(), AppState::preferences);
        QApplication::processEvents();

        // On the preferences page, once it has moved in: Space on "System Settings", which
        // nothing here can open, says so in the page's status line.
        QAbstractButton* settings = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                settings = window.findChild<QAbstractButton*>(QStringLiteral("openSystemSettings"));
                return settings != nullptr && settings->isVisible();
            },
            kPatienceMs));
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(tabTo(settings));
        QTest::keyClick(settings, Qt::Key_Space);
        auto* status = window.findChild<QLabel*>(QStringLiteral("statusLine"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisibleTo(&window));
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("Nothing on this computer")));

        reachedTheEnd = true;
        // Ctrl+Q quits, wherever the focus is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    };

    std::string program = "brivane";
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(runApplication(1, argv, std::move(seams)), 0);
    EXPECT_TRUE(reachedTheEnd);
}

}  // namespace
}  // namespace brivane::app
