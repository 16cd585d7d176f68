// The junk controls under the kit's focus ring: a control reached by Tab looks exactly as
// it did unfocused with the kit's one ring over it, no outline of its own beside it.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <functional>

#include "app/kit/focus_ring.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "junk/ui/cards/universal_binary_safe_removal_card.h"
#include "junk/ui/junk_review_view.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk_ui_test_support.h"

namespace brivane::junk::ui {
namespace {

struct Control {
    const char* name;
    std::function<QWidget*(QWidget* stage)> make;
    // Where the ring lies on the made control, and its corner radius.
    std::function<QRectF(QWidget* control)> ring;
    double radius;
};

// A control that gives no shape: the ring runs along its edge with corners of up to 12.
constexpr double kKitDefault = -1;

QRectF whole(QWidget* control) {
    return QRectF(control->rect());
}

TEST(JunkFocusRing, TabShowsOnlyTheKitsRingOnEachJunkControl) {
    testing::application();
    const Control controls[] = {
        {"checkbox", [](QWidget* stage) { return new AdaptiveJunkCheckboxButton(22, stage); },
         [](QWidget*) { return QRectF(1, 1, 20, 20); }, 6},
        {"primary button",
         [](QWidget* stage) { return new JunkButton("Clean", JunkPrimaryButtonStyle{}, stage); },
         whole, 10},
        {"header button",
         [](QWidget* stage) {
             return new JunkHeaderButton("clock", "History", 13, kit::white(0.8), stage);
         },
         whole, 9},
        {"plain button",
         [](QWidget* stage) {
             return new JunkPlainButton("arrow.counterclockwise", "Start Over", stage);
         },
         whole, kKitDefault},
        {"retention tile",
         [](QWidget* stage) {
             auto* tile = new UniversalBinaryRetentionTile(
                 UniversalBinaryBackupRetention::keepSevenDays, stage);
             tile->setFixedWidth(180);
             return tile;
         },
         whole, 10},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        testing::Stage stage(QSize(420, 120));
        auto* row = new QHBoxLayout(&stage);
        auto* before = new JunkButton("Before", JunkSecondaryButtonStyle{}, &stage);
        QWidget* made = control.make(&stage);
        row->addWidget(before);
        row->addWidget(made);
        stage.show();
        testing::settle();
        const QImage plain = made->grab().toImage();

        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), made);
        ASSERT_EQ(kit::focusRingWidget(), made);
        const QImage ringed = made->grab().toImage();

        QImage expected = plain;
        {
            QPainter painter(&expected);
            const QRectF ring = control.ring(made);
            const double radius = control.radius != kKitDefault
                                      ? control.radius
                                      : std::min(12.0, std::min(ring.width(), ring.height()) / 2);
            kit::paintFocusRing(painter, ring, radius);
        }
        EXPECT_NE(plain, ringed);
        EXPECT_EQ(expected.convertToFormat(QImage::Format_ARGB32),
                  ringed.convertToFormat(QImage::Format_ARGB32));
        testing::savePictureOf(stage, *made, std::string("focus_ring_") + control.name);
    }
}

}  // namespace
}  // namespace brivane::junk::ui
