/*
 * Shows real MainWindow instances and checks what they do on appearing: size, colours and menu
 * state, the work started by each show, and how command-line arguments change the frame and the
 * starting page. Work is observed through counters, a lambda for the trash watcher and a fake
 * helper registration for the bootstrap. Each test calls application() before it builds a widget
 * and pumps events after show(), before reading results.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPixmap>
#include <QThread>
#include <filesystem>

#include "app/kit/frame_clock.h"
#include "app/kit/page_stack.h"
#include "app_test_application.h"

namespace brivane::app {
namespace {

using testing::application;

// Saves the picture as a PNG and returns its path, so "main_window" becomes main_window.png in the
// artifacts folder. A failed save is a non-fatal expectation: the test is marked failed but runs
// on.
std::string artifact(const QPixmap& picture, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / (name + ".png")).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
    return file;
}

class CountingRegistration : public HelperRegistration {
  public:
    // Atomic because the bootstrap can read the status on another thread while the test thread
    // waits.
    std::atomic<int> statusReads{0};
    Status currentStatus() override {
        ++statusReads;
        return Status::requiresApproval;
    }
    void registerHelper() override {}
    bool unregisterHelperWhenIdle() override { return true; }
    std::optional<std::int64_t> queryHelperVersion() override { return 2; }
};

TEST(MainWindow, OpensAtItsDefaultSizeOnTheDashboard) {
    application();
    // The frame clock is shared across the process, so it is held at 0 for the picture and let go
    // at the end of the test.
    kit::FrameClock::shared().freeze(0);
    MainWindow window({{"brivane"}});
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(window.size(), QSize(kDefaultWindowWidth, kDefaultWindowHeight));
    EXPECT_EQ(window.centralWidget()->minimumSize(),
              QSize(kMinimumContentWidth, kMinimumContentHeight));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivane"));
    ASSERT_NE(window.pages()->currentPage(), nullptr);

    const QPixmap picture = window.centralWidget()->grab();
    artifact(picture, "main_window");
    // Dark, with the Smart Care theme's purple showing through.
    const QImage image = picture.toImage();
    const QColor corner = image.pixel(10, 10);
    EXPECT_LT(corner.lightness(), 60);
    // Purple means red and blue both strictly above green: (60, 30, 90) passes, while a neutral
    // grey (60, 60, 60) fails both checks.
    const QColor far = image.pixel(image.width() - 10, image.height() / 2);
    EXPECT_GT(far.blue(), far.green());
    EXPECT_GT(far.red(), far.green());

    // Without an updater to ask, the menu item is there and disabled.
    QAction* check = window.findChild<QAction*>(QStringLiteral("checkForUpdates"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates..."));
    EXPECT_FALSE(check->isEnabled());
    kit::FrameClock::shared().unfreeze();
}

TEST(MainWindow, EachAppearanceStartsTheWatcherAndTheBootstrap) {
    application();
    auto registration = std::make_shared<CountingRegistration>();
    int watcherStarts = 0;
    MainWindowServices services{{"brivane"}};
    services.startTrashWatcher = [&] { ++watcherStarts; };
    services.helperBootstrap = std::make_shared<HelperBootstrap>(registration, false);
    MainWindow window(services);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(watcherStarts, 1);
    // Waits for at least 2 seconds in all (1000 sleeps of 2 ms) and stops early once the bootstrap
    // ends. No events are pumped here, so the bootstrap has to finish without the main thread's
    // event loop.
    for (int i = 0; i < 1000 && services.helperBootstrap->isRunning(); ++i) {
        QThread::msleep(2);
    }
    EXPECT_EQ(registration->statusReads, 1);
    window.hide();
    window.show();
    QApplication::processEvents();
    // Showing the window again after a hide counts as a new appearance, so the watcher starts a
    // second time.
    EXPECT_EQ(watcherStarts, 2);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(MainWindow, TheScreenshotSwitchHidesTheFrameAndStartsNothing) {
    application();
    auto registration = std::make_shared<CountingRegistration>();
    int watcherStarts = 0;
    MainWindowServices services{{"brivane", "--brivane-website-screenshot"}};
    // Both services are supplied as in the test above, so the zero counts below come from the
    // switch and not from a missing service.
    services.startTrashWatcher = [&] { ++watcherStarts; };
    services.helperBootstrap = std::make_shared<HelperBootstrap>(registration, false);
    MainWindow window(services);
    QWidget other;  // every open window loses its frame
    other.show();
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(other.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Qt hides a widget when its window flags change, so the window must have been shown again
    // after losing its frame.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(watcherStarts, 0);
    EXPECT_EQ(registration->statusReads, 0);

    // Only the whole argument counts.
    MainWindowServices clutter{{"brivane", "--brivane-website-screenshot-clutter"}};
    MainWindow clutterWindow(clutter);
    clutterWindow.show();
    QApplication::processEvents();
    EXPECT_FALSE(clutterWindow.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(clutterWindow.router().currentTheme(), ThemeColor::clutter);
    EXPECT_EQ(clutterWindow.router().currentState(), AppState::dashboard);
}

}  // namespace
}  // namespace brivane::app
