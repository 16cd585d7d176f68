// The Smart Care run in the real window over a fixture home: the hero starts it, the
// cards show what was found, the hero cleans, View Log brings up the log on the window's
// overlays, and Escape, Done or a click beside the card takes it away.
#include <gtest/gtest.h>

#include <QListView>
#include <QTest>
#include <set>

#include "app/kit/kit_font.h"
#include "app/kit/layer_images.h"
#include "app/kit/overlay_host.h"
#include "app/main_window.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/smart_care_pages.h"
#include "smart_care_ui_test_support.h"
#include "smart_care_window_fixture.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_log_overlay.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane::smartcare::ui {
namespace {

using testing::saveSmartCarePicture;
using testing::settle;

class SmartCareWindowLogTest : public testing::SmartCareWindowFixture {};

TEST_F(SmartCareWindowLogTest, HeroScanCleanViewLogAndEscape) {
    rig_.scriptFindings();
    open();
    clickHero();
    EXPECT_EQ(window_->router().currentState(), AppState::scanning);
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    settle(&rig_.scheduler);
    ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->grid()->card(0)->viewButton()->isVisible());  // the junk found

    clickHero();  // Clean
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    settle(&rig_.scheduler);
    ASSERT_TRUE(page()->viewLogButton()->isVisible());
    // The hero's face, below the log card's place, bright before the log opens.
    auto* hero = window_->heroButton();
    // In the picture's pixels: the points times the ratio Qt paints at.
    const QImage lit = window_->grab().toImage();
    const QPoint heroFace =
        (QPointF(hero->mapTo(window_.get(), hero->frameRect().center().toPoint())) *
         kit::paintedRatio(lit))
            .toPoint();
    const QColor before = lit.pixelColor(heroFace);
    EXPECT_EQ(window_->overlays()->topCard(), nullptr);

    QTest::mouseClick(page()->viewLogButton(), Qt::LeftButton);
    settle(&rig_.scheduler);
    auto* log = dynamic_cast<SmartCareLogOverlay*>(window_->overlays()->topCard());
    ASSERT_NE(log, nullptr);
    EXPECT_GT(log->list()->model()->rowCount(), 0);
    EXPECT_TRUE(log->doneButton()->isVisible());
    std::cout << saveSmartCarePicture(*window_, "window_log_open") << "\n";
    // The hero lies under the log's dim with the rest of the window; the card, over it.
    const QImage dimmed = window_->grab().toImage();
    // Below a pixel ratio of 1 Qt draws a point to a pixel, and the hero may lie past the
    // part of the window its picture holds.
    if (dimmed.rect().contains(heroFace)) {
        EXPECT_LT(dimmed.pixelColor(heroFace).lightness(), before.lightness() * 0.8);
    }

    // Tab stays on the card and reaches its Done.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    std::set<QWidget*> reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
        EXPECT_TRUE(log->isAncestorOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(reached.count(log->doneButton()), 1u);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused, Qt::Key_Escape);
    settle(&rig_.scheduler);
    EXPECT_FALSE(rig_.scanner->showCleaningLog());
    EXPECT_EQ(window_->overlays()->topCard(), nullptr);

    // Open again: a new card, and Done closes it too.
    QTest::mouseClick(page()->viewLogButton(), Qt::LeftButton);
    settle(&rig_.scheduler);
    log = dynamic_cast<SmartCareLogOverlay*>(window_->overlays()->topCard());
    ASSERT_NE(log, nullptr);
    QTest::mouseClick(log->doneButton(), Qt::LeftButton);
    settle(&rig_.scheduler);
    EXPECT_FALSE(rig_.scanner->showCleaningLog());
    EXPECT_EQ(window_->overlays()->topCard(), nullptr);

    // A click on the card keeps it; one on the dim layer around it closes it.
    QTest::mouseClick(page()->viewLogButton(), Qt::LeftButton);
    settle(&rig_.scheduler);
    log = dynamic_cast<SmartCareLogOverlay*>(window_->overlays()->topCard());
    ASSERT_NE(log, nullptr);
    QTest::mouseClick(log->card(), Qt::LeftButton, {}, QPoint(20, 20));
    settle(&rig_.scheduler);
    EXPECT_TRUE(rig_.scanner->showCleaningLog());
    EXPECT_EQ(window_->overlays()->topCard(), log);
    QTest::mouseClick(log, Qt::LeftButton, {}, QPoint(5, 5));
    settle(&rig_.scheduler);
    EXPECT_FALSE(rig_.scanner->showCleaningLog());
    EXPECT_EQ(window_->overlays()->topCard(), nullptr);
}

// A run that takes the Trash's contents says so on the junk card before it runs and in
// its log after.
TEST_F(SmartCareWindowLogTest, TheJunkCardAndTheLogNameTheTrash) {
    rig_.scriptFindingsWithTrash();
    open();
    clickHero();
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    settle(&rig_.scheduler);
    ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    const auto& junk = *rig_.module("junk");
    EXPECT_EQ(statusLine(junk, SmartCareCardPhase::review), "Empties the Trash: 2 items, 381 KB");
    std::cout << saveSmartCarePicture(*window_, "window_review_empties_trash") << "\n";

    clickHero();  // Clean (a dry run)
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    settle(&rig_.scheduler);
    QTest::mouseClick(page()->viewLogButton(), Qt::LeftButton);
    settle(&rig_.scheduler);
    auto* log = dynamic_cast<SmartCareLogOverlay*>(window_->overlays()->topCard());
    ASSERT_NE(log, nullptr);
    std::set<std::string> details;
    for (const auto& row : junk.cleaningLog())
        details.insert(row.name + ": " + row.detail);
    EXPECT_TRUE(details.count("Would Empty the Trash: Dry run: 381 KB \u00B7 2 items"))
        << ::testing::PrintToString(details);
    std::cout << saveSmartCarePicture(*window_, "window_log_emptied_trash") << "\n";
}

TEST_F(SmartCareWindowLogTest, EveryCardsNameIsWholeAt1440By900) {
    rig_.scriptFindings();
    open(QSize(1440, 900));
    clickHero();
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    settle(&rig_.scheduler);
    const QFont font = kit::systemFont(16, FontWeight::semibold);
    const auto namesAreWhole = [&](const char* when) {
        for (int p = 0; p < 4; ++p) {
            SmartCareTaskCard* card = page()->grid()->card(p);
            const QString name = QString::fromStdString(card->module()->name());
            // The name's room beside the checkbox's slot in the result header.
            const QStringList lines = wrappedLines(name, font, card->width() - 62, 2);
            EXPECT_EQ(lines.join(QLatin1Char(' ')), name) << when << " " << p;
        }
    };
    namesAreWhole("review");
    std::cout << saveSmartCarePicture(*window_, "window_1440x900_review") << "\n";
    clickHero();  // Clean
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    settle(&rig_.scheduler);
    namesAreWhole("done");
    std::cout << saveSmartCarePicture(*window_, "window_1440x900_done") << "\n";
}

}  // namespace
}  // namespace brivane::smartcare::ui
