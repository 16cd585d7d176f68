// The product's window on a fixture home, page by page: the landing pages, the preferences
// and each feature's review and manager after a real scan of the home. The keyboard's way
// round each page reaches every button that shows; the shell's own controls must all be
// reached, and what a feature's screen leaves out is listed for its owner.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "app/app_services.h"
#include "app/appearance.h"
#include "app/application_entry.h"
#include "app/kit/frame_clock.h"
#include "app/main_window.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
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
#include "support_qt/tab_round.h"

namespace brivane::app {
namespace {

using shell::ModuleState;

// Only a net: each wait ends as soon as the scan it waits for has.
constexpr int kPatienceMs = 60'000;

QApplication& application() {
    return brivane::testing::qtApplication([](QApplication& app) {
        applyDarkAppearance(app);
        platform::qt::installQtMainExecutor();
        platform::qt::installQtImageDecoder();
    });
}

// Queued work runs and every animation reaches its end on the frozen clock.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    QApplication::processEvents();
    // What went at the end of an animation, as the event loop would let it go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool settleUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
            kit::FrameClock::shared().advance(0.2);
            return done();
        },
        kPatienceMs);
}

void saveArtifact(QWidget& widget, std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(widget.grab().save(
        QString::fromStdString((folder / ("pages_" + name + ".png")).string()), "PNG"));
}

// The shell's own widgets, as opposed to a feature's screens.
bool isShells(const QWidget* widget) {
    const std::string name = widget->metaObject()->className();
    return name.starts_with("brivane::shell::") || name.starts_with("brivane::settings::");
}

std::string describe(const QAbstractButton* button) {
    std::string text = button->metaObject()->className();
    if (!button->objectName().isEmpty()) {
        text += " #" + button->objectName().toStdString();
    }
    if (!button->text().isEmpty()) {
        text += " \"" + button->text().toStdString() + "\"";
    } else if (!button->accessibleName().isEmpty()) {
        text += " [" + button->accessibleName().toStdString() + "]";
    } else if (!button->toolTip().isEmpty()) {
        text += " (" + button->toolTip().toStdString() + ")";
    }
    return text;
}

class PageTabOrder : public ::testing::Test {
  protected:
    PageTabOrder() {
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
    ~PageTabOrder() override {
        window.reset();
        kit::FrameClock::shared().unfreeze();
    }

    // The keyboard's round from the first sidebar item; every button shown is on it, or is
    // listed when it belongs to a feature.
    void checkRound(const std::string& page) {
        SCOPED_TRACE(page);
        saveArtifact(*window->centralWidget(), page);
        QWidget* first = window->sidebar()->button(AppSidebarItem::smartCare);
        const std::set<QWidget*> round = brivane::testing::tabRoundWidgets(first, 600);
        int shown = 0;
        std::set<std::string> missed;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled()) {
                continue;
            }
            ++shown;
            if (round.contains(button)) {
                continue;
            }
            if (isShells(button)) {
                ADD_FAILURE() << "not reached: " << describe(button);
            }
            missed.insert(describe(button));
        }
        // Anything else that takes a click: it should be a Tab stop too.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(widget) != nullptr || !widget->isVisible() ||
                !widget->isEnabled() || !widget->testAttribute(Qt::WA_SetCursor) ||
                widget->cursor().shape() != Qt::PointingHandCursor) {
                continue;
            }
            bool reached = false;
            for (QWidget* up = widget; up != nullptr && !reached; up = up->parentWidget()) {
                reached = round.contains(up);
            }
            if (reached) {
                continue;
            }
            if (isShells(widget)) {
                ADD_FAILURE() << "clickable, not reached: " << widget->metaObject()->className();
            }
            missed.insert(std::string("(clickable) ") + widget->metaObject()->className() +
                          (widget->objectName().isEmpty()
                               ? std::string()
                               : " #" + widget->objectName().toStdString()));
        }
        EXPECT_TRUE(round.contains(window->heroButton()) || !window->heroButton()->isVisible());
        // A picture with the ring on one of the page's own controls.
        for (QWidget* widget : round) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (button != nullptr && !isShells(button) && button->isVisible()) {
                button->setFocus(Qt::TabFocusReason);
                settle();
                saveArtifact(*window->centralWidget(), page + " focused");
                break;
            }
        }
        std::cout << "[tab order] " << page << ": " << shown << " buttons shown, " << missed.size()
                  << " not reached\n";
        for (const std::string& button : missed) {
            std::cout << "[tab order]     " << button << "\n";
        }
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
        EXPECT_TRUE(settleUntil([&] { return module.state() == ModuleState::review; }))
            << static_cast<int>(module.state());
        settle();
    }

    brivane::testing::ScopedHome home;
    brivane::testing::ScopedSystemRoot systemRoot;
    std::unique_ptr<MainWindow> window;
};

TEST_F(PageTabOrder, TheLandingPagesAndThePreferences) {
    for (const auto& [item, name] : {std::pair{AppSidebarItem::smartCare, "smart care landing"},
                                     {AppSidebarItem::systemJunk, "junk landing"},
                                     {AppSidebarItem::performance, "performance landing"},
                                     {AppSidebarItem::applications, "applications landing"},
                                     {AppSidebarItem::clutter, "clutter landing"}}) {
        show(item, AppState::dashboard);
        checkRound(name);
    }
    show(AppSidebarItem::preferences, AppState::preferences);
    checkRound("preferences");
}

TEST_F(PageTabOrder, JunkReviewAndManager) {
    auto& module = *window->shellView().modules().junk;
    scanToReview(AppSidebarItem::systemJunk, module);
    checkRound("junk review");
    const auto junk =
        std::dynamic_pointer_cast<junk::ui::JunkFeatureModule>(window->shellView().modules().junk);
    ASSERT_NE(junk, nullptr);
    junk->model()->openManagerForAllCategories();
    settle();
    checkRound("junk manager");
}

TEST_F(PageTabOrder, PerformanceReviewAndManager) {
    auto& module = *window->shellView().modules().performance;
    scanToReview(AppSidebarItem::performance, module);
    checkRound("performance review");
    const auto performance = std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
        window->shellView().modules().performance);
    ASSERT_NE(performance, nullptr);
    performance->model()->openDetail(PerformanceDetailCategory::maintenance);
    settle();
    checkRound("performance manager");
}

TEST_F(PageTabOrder, ApplicationsReviewAndManager) {
    auto& module = *window->shellView().modules().applications;
    scanToReview(AppSidebarItem::applications, module);
    checkRound("applications review");
    auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(&module);
    ASSERT_NE(applications, nullptr);
    applications->viewModel().openManager(ApplicationsManagerCategory::leftovers);
    settle();
    checkRound("applications manager");
}

TEST_F(PageTabOrder, ClutterReviewAndManager) {
    auto& module = *window->shellView().modules().clutter;
    scanToReview(AppSidebarItem::clutter, module);
    checkRound("clutter review");
    const auto clutter = clutter_ui::clutterViewModelOf(module);
    ASSERT_NE(clutter, nullptr);
    clutter->openManager(ClutterManagerCategory::duplicates);
    settle();
    checkRound("clutter manager");
}

}  // namespace
}  // namespace brivane::app
