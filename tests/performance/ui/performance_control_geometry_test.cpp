// The measures of the review cards, the run's task rows, the manager's capsules and the
// recovery sheet's meta line.
#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "performance/ui/performance_detail_manager_view.h"
#include "performance/ui/performance_execution_view.h"
#include "performance/ui/performance_review_cards.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance_ui_fixture.h"

namespace brivane::performance::ui::testing {
namespace {

class PerformanceControlMeasures : public ScreenFixture {};

// The widget drawn alone on a clear image, at ratio 1.
QImage drawnAlone(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(PerformanceControlMeasures,
       TheDrawnLoginTileFillsItsSixtyPointFrameAndItsGlossEndsHalfwayDown) {
    PerformanceLoginItemsCardIcon icon;
    icon.setRepresentativeIconPath({});
    const QImage image = drawnAlone(icon);
    // The widget reaches 12 past the 60-point frame on every side for the shadow.
    ASSERT_EQ(image.size(), QSize(84, 84));
    // The tile's own colour reaches one point inside the frame's edge, left and right.
    for (const int x : {13, 70}) {
        SCOPED_TRACE(x);
        const QColor edge = image.pixelColor(x, 42);
        EXPECT_EQ(edge.alpha(), 255);
        EXPECT_GT(edge.red(), 200);
    }
    // 20 points down, past the gloss's 15, only the base gradient is left: FFB23A to
    // EF4A16 a third of the way.
    const QColor below = image.pixelColor(20, 12 + 20);
    const double t = 20.5 / 60;
    EXPECT_NEAR(below.green(), 0xB2 + (0x4A - 0xB2) * t, 4);
    EXPECT_NEAR(below.blue(), 0x3A + (0x16 - 0x3A) * t, 4);
    // Near the top the gloss lightens the base.
    const QColor top = image.pixelColor(20, 12 + 4);
    const double tt = 4.5 / 60;
    EXPECT_GT(top.green(), 0xB2 + (0x4A - 0xB2) * tt + 10);
    save(image.scaled(image.size() * 4), "card-login-tile");
}

TEST_F(PerformanceControlMeasures, TheCompletionChipsFaceIsThirtyFourTall) {
    struct Case {
        const char* name;
        PerformanceMaintenanceCompletionSummary summary;
    };
    const Case cases[] = {{"done", {3, 0, 0, 0, {}}}, {"with failures", {0, 0, 0, 0, {}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformanceWideCardCompletionChip chip;
        chip.setSummary(c.summary);
        // One point round the face for the antialiased edge.
        EXPECT_EQ(chip.height(), 34 + 2);
        const QImage image = drawnAlone(chip);
        const int mid = image.width() / 2;
        EXPECT_GT(image.pixelColor(mid, 2).alpha(), 0);
        EXPECT_GT(image.pixelColor(mid, 33).alpha(), 0);
    }
}

TEST_F(PerformanceControlMeasures, TheRAMChipLeavesThirtyFourAboveTheButtonRow) {
    PerformanceRAMCard card([] {});
    QWidget* chip = card.findChild<QWidget*>(QStringLiteral("ramChip"));
    ASSERT_NE(chip, nullptr);
    picture(&card, {360, 420});
    // The chip's face: 10 down from its widget's top, 96 tall.
    const int faceBottom = chip->y() + 10 + 96;
    EXPECT_EQ(card.releaseButton()->y() - faceBottom, 34);
    save(backdrop->grab().toImage(), "card-ram");
}

TEST_F(PerformanceControlMeasures, ATaskRowsTitleKeepsFortyFromItsIndicator) {
    struct Case {
        double lineWidth;
        double indicatorWidth;
        double titleWidth;
    };
    // Icon 44 and 14 before the title; 14 + 12 + 14 after it; never below 0.
    const Case cases[] = {
        {460, 18, 460 - 58 - 40 - 18}, {460, 70, 460 - 58 - 40 - 70}, {100, 18, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineWidth);
        const QRectF line(10, 0, c.lineWidth, 44);
        const QRectF title = PerformanceExecutionTaskRowDelegate::titleBox(line, c.indicatorWidth);
        EXPECT_DOUBLE_EQ(title.left(), 10 + 58);
        EXPECT_DOUBLE_EQ(title.width(), c.titleWidth);
        if (c.titleWidth > 0) {
            EXPECT_DOUBLE_EQ(line.right() - c.indicatorWidth - title.right(), 40);
        }
    }
}

TEST_F(PerformanceControlMeasures, CapsuleButtonsSetTheirSymbolAndGapByLook) {
    struct Case {
        const char* name;
        PerformanceCapsuleLabel label;
        PerformanceCapsuleLabel expected;
        double width;
    };
    const Case cases[] = {
        {"Disabled Items", disabledItemsCapsuleLabel(), {12, 7}, 11 + 12 + 7 + 100 + 11},
        {"action capsule (gear)", actionCapsuleLabel(), {11, 5}, 11 + 11 + 5 + 100 + 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label, c.expected);
        EXPECT_DOUBLE_EQ(capsuleButtonWidth(c.label, 100), c.width);
    }
}

TEST_F(PerformanceControlMeasures, TheRecoveryMetaLineIsItsTextsInOrder) {
    PerformanceRecoveryRowTexts dated;
    dated.meta = {"Mar 5, 2025 at 1:05 PM", "\u00B7", "gui/501"};
    PerformanceRecoveryRowTexts undated;
    undated.meta = {"AppleScript"};
    PerformanceRecoveryRowTexts blocked = dated;
    blocked.blockedStatus = "A file is already there";
    using Run = PerformanceRecoveryMetaRun;
    struct Case {
        const char* name;
        PerformanceRecoveryRowTexts texts;
        std::vector<Run> runs;
    };
    const std::vector<Case> cases = {
        {"dated", dated, {{"Mar 5, 2025 at 1:05 PM"}, {"\u00B7"}, {"gui/501"}}},
        {"no date", undated, {{"AppleScript"}}},
        {"blocked",
         blocked,
         {{"Mar 5, 2025 at 1:05 PM"},
          {"\u00B7"},
          {"gui/501"},
          {"\u00B7"},
          {"A file is already there", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recoveryMetaRuns(c.texts), c.runs);
    }
    EXPECT_EQ(kRecoveryMetaSpacing, 8);
}

}  // namespace
}  // namespace brivane::performance::ui::testing
