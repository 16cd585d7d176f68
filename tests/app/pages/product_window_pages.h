// The product's window on a fixture home, for tests that go page by page: the landing
// pages, the preferences and each feature's review and manager after a real scan of the
// home. The main queue runs on Qt's event loop, as in the application; the frame clock is
// frozen, so each page is shown at rest, and the backdrop's glows can be set where a test
// wants them, however long the scans took.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "app/app_services.h"
#include "app/appearance.h"
#include "app/application_entry.h"
#include "app/kit/frame_clock.h"
#include "app/main_window.h"
#include "app/shell/ui/ambient_background_view.h"
#include "applications/ui/applications_feature_module.h"
#include "applications/viewmodel/applications_view_model.h"
#include "clutter/ui/clutter_feature_module.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/ui/junk_feature_module.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "performance/ui/performance_feature_module.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/qt/qt_image_decoder.h"
#include "platform/qt/qt_main_executor.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "support_qt/qt_application.h"

namespace brivane::app::pages {

// Only a net: each wait ends as soon as the scan it waits for has.
constexpr int kPatienceMs = 60'000;

inline QApplication& application() {
    return brivane::testing::qtApplication([](QApplication& app) {
        applyDarkAppearance(app);
        platform::qt::installQtMainExecutor();
        platform::qt::installQtImageDecoder();
    });
}

// Queued work runs and every animation reaches its end on the frozen clock.
inline void settle() {
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    QApplication::processEvents();
    // What went at the end of an animation, as the event loop would let it go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool settleUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
            kit::FrameClock::shared().advance(0.2);
            return done();
        },
        kPatienceMs);
}

// The backdrop's three glows turn at 0.225, 0.3 and 0.15 radians a second, so together
// they come back to where they were every 2π / 0.075 seconds, about 84.
constexpr double kGlowCycle = 2 * std::numbers::pi / 0.075;

// Places the backdrop's glows `fraction` of the way through their cycle in every window and
// lets the windows paint it: the glows stand where the window's first paint found them,
// which may be anywhere on it.
inline void showGlowAt(double fraction) {
    const double moment = std::fmod(fraction, 1.0) * kGlowCycle;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (auto* background : window->findChildren<shell::ui::AmbientBackgroundView*>()) {
            background->placeGlowsAt(moment);
        }
    }
    QApplication::processEvents();
}

inline std::filesystem::path artifactPath(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    return folder / ("pages_" + name + ".png");
}

inline void saveArtifact(QWidget& widget, const std::string& name) {
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(artifactPath(name).string()), "PNG"));
}

class ProductWindowPages : public ::testing::Test {
  protected:
    ProductWindowPages() {
        application();
        kit::FrameClock::shared().freeze(100);
        // Something for each scan to find.
        testing::FixtureTree user(home.path());
        user.file("Library/Caches/com.example.editor/cache.db").size(300'000);
        user.file("Library/Logs/com.example.editor/run.log").size(40'000);
        user.file("Downloads/report.pdf").contents("the same words");
        user.file("Documents/report copy.pdf").contents("the same words");
        user.file("Downloads/archive.zip").size(2'000'000);
        window = std::make_unique<MainWindow>(
            productWindowServices({"brivane"}, AppServices{}, nullptr));
        window->show();
        settle();
    }
    ~ProductWindowPages() override {
        window.reset();
        kit::FrameClock::shared().unfreeze();
    }

    // The window made anew over `services` (the product's, some part replaced).
    void rebuildWindow(MainWindowServices services) {
        window.reset();
        window = std::make_unique<MainWindow>(std::move(services));
        window->show();
        settle();
    }

    void show(AppSidebarItem item, AppState state) {
        window->router().setSelectedSidebarItem(item);
        if (const auto theme = brivane::theme(item)) {
            window->router().setCurrentTheme(*theme);
        }
        window->router().setCurrentState(state);
        settle();
    }

    // Starts the selected module's scan as the hero button does and waits for its review.
    void scanToReview(AppSidebarItem item, shell::FeatureModule& module) {
        show(item, AppState::dashboard);
        window->heroController().handleTap();
        EXPECT_TRUE(settleUntil([&] { return module.state() == shell::ModuleState::review; }))
            << static_cast<int>(module.state());
        settle();
    }

    // Each feature's review, then its manager; `visit` is called on each with its name.
    void junkReviewAndManager(const std::function<void(const std::string&)>& visit) {
        scanToReview(AppSidebarItem::systemJunk, *window->shellView().modules().junk);
        visit("junk review");
        const auto junk = std::dynamic_pointer_cast<junk::ui::JunkFeatureModule>(
            window->shellView().modules().junk);
        ASSERT_NE(junk, nullptr);
        junk->model()->openManagerForAllCategories();
        settle();
        visit("junk manager");
    }
    void performanceReviewAndManager(const std::function<void(const std::string&)>& visit) {
        scanToReview(AppSidebarItem::performance, *window->shellView().modules().performance);
        visit("performance review");
        const auto performance =
            std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
                window->shellView().modules().performance);
        ASSERT_NE(performance, nullptr);
        performance->model()->openDetail(PerformanceDetailCategory::maintenance);
        settle();
        visit("performance manager");
    }
    void applicationsReviewAndManager(const std::function<void(const std::string&)>& visit) {
        auto& module = *window->shellView().modules().applications;
        scanToReview(AppSidebarItem::applications, module);
        visit("applications review");
        auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(&module);
        ASSERT_NE(applications, nullptr);
        applications->viewModel().openManager(ApplicationsManagerCategory::leftovers);
        settle();
        visit("applications manager");
    }
    void clutterReviewAndManager(const std::function<void(const std::string&)>& visit) {
        auto& module = *window->shellView().modules().clutter;
        scanToReview(AppSidebarItem::clutter, module);
        visit("clutter review");
        const auto clutter = clutter_ui::clutterViewModelOf(module);
        ASSERT_NE(clutter, nullptr);
        clutter->openManager(ClutterManagerCategory::duplicates);
        settle();
        visit("clutter manager");
    }

    brivane::testing::ScopedHome home;
    brivane::testing::ScopedSystemRoot systemRoot;
    std::unique_ptr<MainWindow> window;
};

}  // namespace brivane::app::pages
