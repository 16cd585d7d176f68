// Where a result card puts its texts, its View button and its picture: no text under the
// button or the picture, in the layout's rules and on the Smart Care screen of the window
// sizes people use; a text cut short is whole in the card's tooltip.
#include "smartcare/ui/smart_care_card_geometry.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <string>

#include "app/kit/kit_font.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::smartcare::ui {
namespace {

TEST(SmartCareResultCardLayout, NoTextLiesUnderTheButtonOrThePicture) {
    const auto measures = [](QSizeF card, double nameWidth, double nameLines, double resultWidth,
                             bool button, double picture, QPointF centre) {
        ResultCardMeasures m;
        m.card = card;
        m.nameLineHeight = 20;
        m.nameWidth = nameWidth;
        m.nameHeight = 20 * nameLines;
        m.resultWidth = resultWidth;
        m.footerHeight = 36 + 2 + 17;
        m.statusWidth = 60;
        m.viewButton = button ? QSizeF(62, 30) : QSizeF();
        m.pictureSize = picture;
        m.pictureCentre = centre;
        m.bobReach = 5;
        return m;
    };
    const struct {
        const char* what;
        ResultCardMeasures m;
        bool moved;
    } cases[] = {
        {"a wide card: the picture stays where the design puts it",
         measures({718, 220}, 60, 1, 110, true, 160, {560, 74}), false},
        {"a narrow card with a name on two lines: the picture moves into the band",
         measures({246, 220}, 120, 2, 0, false, 160, {146, 74}), true},
        {"a long result beside the button and under the picture",
         measures({482, 220}, 60, 1, 400, true, 160, {309, 74}), true},
        {"a card too low for a picture: it shrinks to nothing",
         measures({246, 80}, 120, 2, 0, false, 160, {146, 4}), true},
        {"no picture", measures({246, 220}, 120, 2, 0, false, 0, {123, 110}), false},
    };
    for (const auto& c : cases) {
        const ResultCardLayout layout = resultCardLayout(c.m);
        EXPECT_EQ(layout.pictureMoved, c.moved) << c.what;
        EXPECT_LE(layout.pictureSize, c.m.pictureSize) << c.what;
        EXPECT_GE(layout.pictureSize, 0) << c.what;
        const QRectF picture = layout.pictureArea().adjusted(0, -c.m.bobReach, 0, c.m.bobReach);
        const QRectF name = layout.nameArea;
        const QRectF footer = layout.footerArea;
        EXPECT_EQ(name.size(),
                  QSizeF(std::min(c.m.nameWidth, layout.nameBox.width()), c.m.nameHeight))
            << c.what;
        EXPECT_TRUE(layout.footerBox.contains(footer)) << c.what;
        if (layout.pictureSize > 0) {
            EXPECT_FALSE(picture.intersects(name)) << c.what;
            EXPECT_FALSE(picture.intersects(footer)) << c.what;
            EXPECT_FALSE(picture.intersects(layout.viewButton)) << c.what;
            if (layout.pictureMoved) {
                EXPECT_TRUE(QRectF(QPointF(), c.m.card).contains(layout.pictureArea())) << c.what;
            }
        }
        if (!layout.viewButton.isEmpty()) {
            EXPECT_LE(layout.footerBox.right(), layout.viewButton.left() - kResultButtonGap)
                << c.what;
        }
        EXPECT_LE(layout.nameBox.right(), c.m.card.width() - kResultCardPadding) << c.what;
    }
}

// A card finished while the scan goes on: its texts' column ends before the picture where
// it would run under it, keeps the whole width above the picture where the room beside it
// is too narrow, and takes the whole width where the picture is out of its way.
TEST(SmartCareCompletedCardLayout, TheTextsKeepClearOfThePicture) {
    // Texts of 600 points in all, wrapping to the width they are given, 20 a line.
    const auto column = [](double width) {
        return width <= 0 ? 1000.0 : 20 * std::ceil(600 / width);
    };
    const struct {
        const char* what;
        QSizeF card;
        QRectF picture;
        bool narrowed;
        bool above;
        QRectF room;
    } cases[] = {
        {"a compact card, the picture right of centre",
         {480, 153},
         {289, 31, 74, 80},
         true,
         false,
         {18, 18, 289 - kResultPictureGap - 18, 60}},
        {"a narrow card, the picture in its middle",
         {246, 310},
         {94, 60, 74, 80},
         false,
         true,
         {18, 18, 210, 60 - kResultPictureGap - 18}},
        {"a tall card, the picture below the texts",
         {480, 400},
         {300, 200, 74, 80},
         false,
         false,
         {18, 18, 444, 40}},
        {"no picture", {480, 153}, {}, false, false, {18, 18, 444, 40}},
    };
    for (const auto& c : cases) {
        const CompletedCardLayout layout = completedCardLayout(c.card, c.picture, column);
        EXPECT_EQ(layout.narrowed, c.narrowed) << c.what;
        EXPECT_EQ(layout.abovePicture, c.above) << c.what;
        EXPECT_EQ(layout.column, c.room) << c.what;
        EXPECT_FALSE(layout.column.intersects(c.picture)) << c.what;
        EXPECT_LE(layout.column.right(), c.card.width() - kCompletedCardPadding) << c.what;
    }
}

class SmartCareCardGeometryTest : public testing::SmartCareScreenFixture {};

// The page where the window lays it: right of the 72-point sidebar, under the 60-point bar.
TEST_F(SmartCareCardGeometryTest, AtTheWindowSizesPeopleUseNoTextIsCutOrCovered) {
    rig_.scriptFindings();
    // The text the clutter module shows once it counts groups.
    rig_.clutter->answer(brivane::testing::resultOf(
        {brivane::testing::makeItem("/home/user/Downloads/copy (1).bin", 9, true, "Downloads")},
        true, "1 duplicate download group", "Removable"));
    rig_.scanToReview();
    for (const QSize window : {QSize(1600, 1000), QSize(1440, 900)}) {
        const std::string size =
            std::to_string(window.width()) + "x" + std::to_string(window.height());
        show(window - QSize(72, 60));
        for (int p = 0; p < 4; ++p) {
            SmartCareTaskCard* card = view_->grid()->card(p);
            ASSERT_NE(card, nullptr);
            const std::string what = size + " " + card->module()->id() + " tip \"" +
                                     card->toolTip().toStdString() + "\" result \"" +
                                     resultLine(*card->module()) + "\"";
            ASSERT_EQ(card->phase(), SmartCareCardPhase::review) << what;
            const ResultCardLayout& layout = card->resultLayout();
            // The texts as the card draws them.
            const QFont nameFont = kit::systemFont(16, FontWeight::semibold);
            const QStringList name = wrappedLines(QString::fromStdString(card->module()->name()),
                                                  nameFont, layout.nameBox.width(), 2);
            double nameWidth = 0;
            for (const QString& line : name) {
                nameWidth = std::max(nameWidth, QFontMetricsF(nameFont).horizontalAdvance(line));
            }
            const QRectF nameArea(layout.nameBox.topLeft(),
                                  QSizeF(nameWidth, QFontMetricsF(nameFont).height() *
                                                        static_cast<double>(name.size())));
            const QRectF picture = layout.pictureArea();
            EXPECT_FALSE(picture.intersects(nameArea)) << what;
            EXPECT_FALSE(picture.intersects(layout.footerArea)) << what;
            EXPECT_TRUE(layout.nameArea.contains(nameArea.adjusted(0.5, 0.5, -0.5, -0.5))) << what;
            EXPECT_FALSE(QRectF(card->checkBox()->geometry()).intersects(nameArea)) << what;
            if (card->viewButton()->isVisibleTo(card)) {
                const QRectF button(card->viewButton()->geometry());
                EXPECT_FALSE(button.intersects(layout.footerBox)) << what;
                EXPECT_FALSE(button.intersects(picture)) << what;
            }
            // Nothing here is cut short, so no tooltip is needed; where something is, the
            // tooltip holds it whole.
            const bool cut =
                name.join(QLatin1Char(' ')) != QString::fromStdString(card->module()->name());
            EXPECT_EQ(card->toolTip().isEmpty(), !cut) << what;
        }
        testing::saveSmartCarePicture(*stage_, "reviewing_window_" + size);
    }
}

// While the scan goes on, the cards of the modules already scanned keep their texts off
// their pictures and badges; what is cut reads whole in the tooltip.
TEST_F(SmartCareCardGeometryTest, WhileTheScanGoesOnAFinishedCardsTextsKeepOffItsPicture) {
    rig_.scriptFindings();
    rig_.performance->answer(
        brivane::testing::resultOf({}, true, "Performance looks good", "No tasks to run"));
    rig_.apps->answer(
        brivane::testing::resultOf({}, true, "Applications are up to date", "No updates needed"));
    for (const QSize window : {QSize(1600, 1000), QSize(1440, 900)}) {
        const std::string size =
            std::to_string(window.width()) + "x" + std::to_string(window.height());
        show(window - QSize(72, 60));
        rig_.scanner->startScan();
        ASSERT_TRUE(rig_.advanceUntil(
            [&] { return rig_.scanner->state() == SmartCareState::scanning("clutter"); }));
        testing::settle(&rig_.scheduler);
        int finished = 0;
        for (int p = 0; p < 4; ++p) {
            SmartCareTaskCard* card = view_->grid()->card(p);
            ASSERT_NE(card, nullptr);
            if (card->phase() != SmartCareCardPhase::completed) {
                continue;
            }
            ++finished;
            const std::string what = size + " " + card->module()->id() + " tip \"" +
                                     card->toolTip().toStdString() + "\" result \"" +
                                     resultLine(*card->module()) + "\"";
            const double S = card->pictureSize();
            const IllustrationOffset at = card->pictureOffset(S, 0);
            const QRectF picture(card->width() / 2.0 + at.x - S / 2,
                                 card->height() / 2.0 + at.y - S / 2, S, S);
            const QRectF column = card->completedLayout().column;
            EXPECT_FALSE(column.intersects(picture)) << what;
            EXPECT_GE(column.width(), kCompletedMinimumColumn) << what;
            // Whatever is cut is whole in the tooltip, and only that.
            const QString result = QString::fromStdString(resultLine(*card->module()));
            const double size = card->role() == SmartCareCardRole::compact ? 27 : 31;
            const QFont smallest =
                kit::systemFont(size * 0.72, FontWeight::bold, FontDesign::rounded);
            const int lines = card->completedLayout().abovePicture ? 1 : 2;
            const bool resultFits =
                wrappedLines(result, smallest, column.width(), lines).join(QLatin1Char(' ')) ==
                result;
            EXPECT_EQ(card->toolTip().contains(result), !resultFits) << what;
        }
        EXPECT_EQ(finished, 3) << size;
        testing::saveSmartCarePicture(*stage_, "scanning_finished_cards_" + size);
        rig_.scanner->reset();
        testing::settle(&rig_.scheduler);
    }
}

// A result too long for the card's two lines ends in an ellipsis, and the card's tooltip
// holds it whole; a card that cuts nothing has none.
TEST_F(SmartCareCardGeometryTest, ATextCutShortIsWholeInTheTooltip) {
    const std::string longResult =
        "12,345,678 duplicate download groups found across a great many folders of this home";
    rig_.scriptFindings();
    rig_.clutter->answer(brivane::testing::resultOf(
        {brivane::testing::makeItem("/home/user/Downloads/copy (1).bin", 9, true, "Downloads")},
        true, longResult, "Removable"));
    rig_.scanToReview();
    stage_ = std::make_unique<testing::SmartCareStage>(QSize(560, 260));
    auto* narrow = new SmartCareTaskCard(
        rig_.module("clutter"), [] {}, stage_.get());
    narrow->setGeometry(20, 20, 246, 220);
    narrow->update(SmartCareCardRole::wide, SmartCareCardPhase::review, {});
    auto* other = new SmartCareTaskCard(
        rig_.module("junk"), [] {}, stage_.get());
    other->setGeometry(286, 20, 246, 220);
    other->update(SmartCareCardRole::wide, SmartCareCardPhase::review, {});
    stage_->show();
    testing::settle(&rig_.scheduler);
    EXPECT_NE(narrow->toolTip().toStdString().find(longResult), std::string::npos)
        << narrow->toolTip().toStdString();
    EXPECT_TRUE(other->toolTip().isEmpty()) << other->toolTip().toStdString();
    testing::saveSmartCarePicture(*stage_, "card_review_long_result");
}

}  // namespace
}  // namespace brivane::smartcare::ui
