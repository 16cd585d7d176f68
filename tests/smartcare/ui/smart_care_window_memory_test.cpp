// Start Over in the real window lets the results go with all the page drew for them: the
// Smart Care page, its cards and their pictures, the details opened from it, the still
// layers' pictures of what went and the shadows it cast. The next scan makes the page
// afresh, and it shows what the first one showed.
#include <gtest/gtest.h>

#include <QTest>
#include <map>
#include <string>

#include "app/kit/painting.h"
#include "app/kit/still_layers.h"
#include "app/main_window.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/smart_care_pages.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "support_qt/pixel_compare.h"

namespace brivane::smartcare::ui {
namespace {

using testing::ScannerRig;
using testing::settle;

// The widgets alive, by class.
std::map<std::string, int> widgetCounts() {
    std::map<std::string, int> counts;
    for (QWidget* widget : QApplication::allWidgets()) {
        ++counts[widget->metaObject()->className()];
    }
    return counts;
}

// What the window holds of its pictures: the still layers' and the blurred shadows.
struct Held {
    qsizetype layers = 0;
    qsizetype shadows = 0;
};
Held held() {
    return {kit::StillLayers::allPictureBytes(), kit::shadowCacheBytes()};
}

class SmartCareWindowMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
        kit::clearShadowCache();  // of the tests before
    }
    void TearDown() override {
        window_.reset();
        settle(&rig_.scheduler);
        kit::FrameClock::shared().unfreeze();
    }

    void open() {
        app::MainWindowServices services;
        services.arguments = {"brivane"};
        app::plugInSmartCare(services, [this] { return rig_.scanner; });
        window_ = std::make_unique<app::MainWindow>(std::move(services));
        window_->resize(1200, 800);
        window_->show();
        settle(&rig_.scheduler);
    }
    // The window painted as on screen, at one moment of the clock.
    QImage shown() {
        kit::FrameClock::shared().freeze(5000);
        QApplication::processEvents();
        return window_->grab().toImage();
    }
    void scanToReview() {
        auto* hero = window_->heroButton();
        ASSERT_TRUE(hero->isEnabled());
        QTest::mouseClick(hero, Qt::LeftButton, {}, hero->frameRect().center().toPoint());
        settle(&rig_.scheduler);
        ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
        settle(&rig_.scheduler);
        ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    }
    // The scan's review, with a detail opened and closed, as a user looks at the findings.
    void reviewWithADetail() {
        ASSERT_NO_FATAL_FAILURE(scanToReview());
        ASSERT_NE(page(), nullptr);
        window_->shellView().openModuleDetail(rig_.module("junk"));
        settle(&rig_.scheduler);
        window_->shellView().closeSmartCareDetail();
        settle(&rig_.scheduler);
    }
    SmartCareView* page() const {
        return dynamic_cast<SmartCareView*>(window_->pageWidget(shell::ShellPage::smartCare));
    }
    void startOver() {
        rig_.scanner->reset();
        settle(&rig_.scheduler);
        ASSERT_EQ(window_->router().currentState(), AppState::dashboard);
    }

    ScannerRig rig_;
    std::unique_ptr<app::MainWindow> window_;
};

TEST_F(SmartCareWindowMemoryTest, StartOverLetsThePageAndItsPicturesGo) {
    rig_.scriptFindings();
    open();
    (void)shown();
    const auto widgetsAtStart = widgetCounts();
    const Held atStart = held();
    ASSERT_GT(atStart.shadows, 0);  // the dashboard casts some

    ASSERT_NO_FATAL_FAILURE(reviewWithADetail());
    const QImage firstReview = shown();
    testing::saveSmartCarePicture(*window_, "window_memory_first_review");
    EXPECT_GT(held().shadows, atStart.shadows);  // the cards' springs cast more

    ASSERT_NO_FATAL_FAILURE(startOver());
    EXPECT_EQ(window_->pageWidget(shell::ShellPage::smartCare), nullptr);
    EXPECT_EQ(window_->pageWidget(shell::ShellPage::smartCareDetail), nullptr);
    const QImage dashboard = shown();
    testing::saveSmartCarePicture(*window_, "window_memory_after_start_over");
    // The same widgets as before the scan, none of the page's left over...
    EXPECT_EQ(widgetCounts(), widgetsAtStart);
    // ...and no more of their pictures than the dashboard held then.
    const Held left = held();
    EXPECT_LE(left.layers, atStart.layers);
    EXPECT_LE(left.shadows, atStart.shadows);

    // The next scan makes the page afresh, at its start, and it shows what the first did.
    ASSERT_NO_FATAL_FAILURE(reviewWithADetail());
    const QImage secondReview = shown();
    testing::saveSmartCarePicture(*window_, "window_memory_second_review");
    EXPECT_EQ(brivane::testing::largestChannelDifference(firstReview, secondReview), 0);
    EXPECT_GT(brivane::testing::largestChannelDifference(firstReview, dashboard), 40);
}

}  // namespace
}  // namespace brivane::smartcare::ui
