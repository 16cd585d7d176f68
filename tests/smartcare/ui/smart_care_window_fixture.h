// The real window over the rig's scanner, on the frozen frame clock: what the Smart Care
// window tests share.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/smart_care_pages.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::smartcare::ui::testing {

class SmartCareWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        // The clock is shared by the whole process, so TearDown has to unfreeze it for the tests
        // that follow.
        kit::FrameClock::shared().freeze(1000);
    }
    void TearDown() override {
        // The window goes while the rig and its scanner still exist; settling then runs on the
        // rig's scheduler before the clock is released.
        window_.reset();
        settle(&rig_.scheduler);
        kit::FrameClock::shared().unfreeze();
    }

    void open(QSize size = QSize(1200, 800)) {
        app::MainWindowServices services;
        services.arguments = {"brivane"};
        // The lambda captures the fixture, so the window must not outlive it.
        app::plugInSmartCare(services, [this] { return rig_.scanner; });
        window_ = std::make_unique<app::MainWindow>(std::move(services));
        window_->resize(size);
        window_->show();
        settle(&rig_.scheduler);
    }
    // A failed ASSERT here returns from this helper only; the calling test runs on unless it
    // checks for fatal failures.
    void clickHero() {
        auto* hero = window_->heroButton();
        ASSERT_TRUE(hero->isEnabled());
        QTest::mouseClick(hero, Qt::LeftButton, {}, hero->frameRect().center().toPoint());
        settle(&rig_.scheduler);
    }
    // Null when the window has no Smart Care page, so tests assert on it before use.
    SmartCareView* page() const {
        return dynamic_cast<SmartCareView*>(window_->pageWidget(shell::ShellPage::smartCare));
    }

    ScannerRig rig_;
    std::unique_ptr<app::MainWindow> window_;
};

}  // namespace brivane::smartcare::ui::testing
