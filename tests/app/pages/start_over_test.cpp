// Smart Care's Start Over in the product's window on a fixture home, then another feature:
// a scan, its review, the clean in dry run, the Restart question answered, the junk landing
// chosen in the sidebar and its Run. However the user goes (a detail opened from the review,
// the cleaning log, the question answered by a click or from the keyboard, each step taken
// while the one before still moves or once it rests), the page area shows the router's
// page and nothing else, and the junk Run scans junk, not Smart Care.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <string>

#include "app/kit/page_stack.h"
#include "app/pages/product_window_pages.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "scan/execution_mode.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::app {
namespace {

using pages::saveArtifact;
using pages::settle;
using shell::ShellPage;

struct Way {
    const char* name;
    bool openDetail = false;
    bool openLog = false;
    bool keyboard = false;  // Return on the question, Return on the hero
    bool hurried = false;   // each step while the one before still moves
};

class StartOver : public pages::ProductWindowPages, public ::testing::WithParamInterface<Way> {
  protected:
    ShellPage routedPage() const {
        const ShellPage page = window->shellView().page();
        return page == ShellPage::onboarding ? ShellPage::dashboard : page;
    }

    // The page area shows the router's page, live, and no other page.
    void expectShowsTheRoutersPage(const std::string& when) {
        SCOPED_TRACE(when);
        kit::PageStack* stack = window->pages();
        QWidget* routed = window->pageWidget(routedPage());
        ASSERT_NE(routed, nullptr);
        EXPECT_EQ(stack->currentPage(), routed);
        EXPECT_FALSE(stack->isTransitioning());
        for (QWidget* page : stack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_EQ(page->isVisible(), page == routed)
                << page->metaObject()->className() << " " << page->objectName().toStdString();
        }
    }

    // Moves the frozen clock a little, or to the end of everything that moves.
    void step() {
        if (GetParam().hurried) {
            QApplication::processEvents();
            kit::FrameClock::shared().advance(0.05);
            QApplication::processEvents();
        } else {
            settle();
        }
    }

    void tapHero() {
        shell::ui::HeroActionButton* hero = window->heroButton();
        ASSERT_TRUE(hero->isVisible());
        ASSERT_TRUE(hero->isEnabled());
        if (GetParam().keyboard) {
            hero->setFocus(Qt::TabFocusReason);
            QTest::keyClick(hero, Qt::Key_Return);
        } else {
            QTest::mouseClick(hero, Qt::LeftButton, {}, hero->frameRect().center().toPoint());
        }
    }

    smartcare::ui::SmartCareView* smartCarePage() const {
        return dynamic_cast<smartcare::ui::SmartCareView*>(
            window->pageWidget(ShellPage::smartCare));
    }
};

TEST_P(StartOver, ThenTheJunkRunScansJunkAndThePageAreaShowsTheRoutersPage) {
    const Way way = GetParam();
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    auto& scanner = *window->shellView().modules().scanner;
    auto& junk = *window->shellView().modules().junk;

    ASSERT_NO_FATAL_FAILURE(tapHero());
    ASSERT_TRUE(pages::settleUntil([&] {
        return scanner.state() == shell::SmartCarePhase::reviewing;
    })) << static_cast<int>(scanner.state());
    settle();
    expectShowsTheRoutersPage("the review");

    if (way.openDetail) {
        smartcare::ui::SmartCareView* page = smartCarePage();
        ASSERT_NE(page, nullptr);
        const auto module = page->grid()->card(0)->module();
        window->shellView().openModuleDetails(module);
        settle();
        ASSERT_EQ(routedPage(), ShellPage::smartCareDetail);
        expectShowsTheRoutersPage("a detail");
        window->shellView().closeSmartCareDetail();
        step();
    }

    ASSERT_NO_FATAL_FAILURE(tapHero());  // Run: the clean, in dry run
    ASSERT_TRUE(pages::settleUntil([&] { return scanner.state() == shell::SmartCarePhase::done; }))
        << static_cast<int>(scanner.state());
    step();

    if (way.openLog) {
        smartcare::ui::SmartCareView* page = smartCarePage();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->viewLogButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(scanner.showCleaningLog());
        window->shellView().closeCleaningLog();
        step();
    }

    ASSERT_NO_FATAL_FAILURE(tapHero());  // Restart: the question
    step();
    smartcare::ui::SmartCareView* page = smartCarePage();
    ASSERT_NE(page, nullptr);
    const QPointer<QMessageBox> question = page->resetAlert();
    ASSERT_NE(question, nullptr);
    QAbstractButton* restart = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == QStringLiteral("Restart")) {
            restart = button;
        }
    }
    ASSERT_NE(restart, nullptr);
    if (way.keyboard) {
        QTest::keyClick(question, Qt::Key_Return);
    } else {
        QTest::mouseClick(restart, Qt::LeftButton);
    }
    if (!window->isActiveWindow()) {
        // As the window system does once the question is gone.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    step();
    EXPECT_EQ(scanner.state(), shell::SmartCarePhase::idle);
    EXPECT_EQ(window->router().currentState(), AppState::dashboard);
    settle();
    expectShowsTheRoutersPage("after Start Over");
    saveArtifact(*window->centralWidget(), std::string("start over ") + way.name);

    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::systemJunk), Qt::LeftButton);
    step();
    ASSERT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::systemJunk);
    ASSERT_NO_FATAL_FAILURE(tapHero());  // Run on the junk landing
    step();
    EXPECT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::systemJunk);
    EXPECT_EQ(window->router().currentState(), AppState::junkCleanup);
    EXPECT_EQ(scanner.state(), shell::SmartCarePhase::idle);
    EXPECT_TRUE(pages::settleUntil([&] { return junk.state() == shell::ModuleState::review; }))
        << static_cast<int>(junk.state());
    settle();
    expectShowsTheRoutersPage("the junk review");
    saveArtifact(*window->centralWidget(), std::string("junk after start over ") + way.name);
}

INSTANTIATE_TEST_SUITE_P(Ways, StartOver,
                         ::testing::Values(Way{"by_clicks_at_rest"},
                                           Way{"hurried_after_a_detail_and_the_log_by_the_keyboard",
                                               true, true, true, true}),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brivane::app
