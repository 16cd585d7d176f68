// The kit's focus ring on the kit's controls: Tab puts a visible ring on whatever holds
// the focus, in the control's own picture; a click that moves the focus takes it away.
#include "app/kit/focus_ring.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTest>
#include <functional>

#include "app/core/manager_style.h"
#include "app/kit/kit_color.h"
#include "app/kit/manager_category_rail.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/pill_button.h"
#include "kit_test_support.h"
#include "support_qt/pixel_compare.h"

namespace brivane::kit {
namespace {

using brivane::testing::differingPixels;
using testing::colorAt;
using testing::grabbed;
using testing::picture;
using testing::saveArtifact;
using testing::Stage;

struct Control {
    const char* name;
    // Made on the stage's row; returns the widget Tab gives the focus to and the one the
    // ring is drawn on.
    std::function<std::pair<QWidget*, QWidget*>(QWidget* stage)> make;
};

TEST(FocusRing, TabPutsARingOnEachKitControlAndAClickTakesItAway) {
    testing::application();
    const Control controls[] = {
        {"pill button",
         [](QWidget* stage) {
             auto* pill = new PillButton("gearshape.fill", "System Settings", stage);
             return std::pair<QWidget*, QWidget*>{pill, pill};
         }},
        {"folded search field",
         [](QWidget* stage) {
             // Tabbing onto it opens it and gives its text input the focus; the ring goes
             // round the field.
             auto* field = new ManagerSearchField(testing::clutterStyle(), {}, stage);
             return std::pair<QWidget*, QWidget*>{field, field};
         }},
        {"category rail row",
         [](QWidget* stage) {
             auto* rail = new ManagerCategoryRail(testing::clutterStyle(), stage);
             rail->setRows({{"Large & Old Files", std::nullopt}}, 0);
             return std::pair<QWidget*, QWidget*>{rail->rowButton(0), rail->rowButton(0)};
         }},
        {"top bar back button",
         [](QWidget* stage) {
             auto* bar = new ManagerTopBar(testing::clutterStyle(), "Duplicates", nullptr, stage);
             return std::pair<QWidget*, QWidget*>{bar->backButton(), bar->backButton()};
         }},
        {"menu button",
         [](QWidget* stage) {
             auto* menu = new ManagerMenuButton(
                 {"Sort:", "Size", white(0.6), white(0.92), 12, 10, 0, 0.1, 10, 6}, new QMenu(),
                 stage);
             return std::pair<QWidget*, QWidget*>{menu, menu};
         }},
        {"list view",
         [](QWidget* stage) {
             auto* list = new QListView(stage);
             list->setModel(new QStringListModel({"one", "two"}, list));
             list->setFixedSize(160, 60);
             return std::pair<QWidget*, QWidget*>{list, list->viewport()};
         }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        Stage stage(QSize(560, 120), ThemeColor::clutter);
        auto* row = new QHBoxLayout(&stage);
        auto* before = new PillButton("star", "Before", &stage);
        row->addWidget(before);
        const auto [focusable, surface] = control.make(&stage);
        row->addWidget(focusable->parentWidget() == &stage ? focusable : focusable->parentWidget());
        auto* field = new QLineEdit(&stage);
        row->addWidget(field);
        (void)picture(stage);
        const QImage plain = surface->grab().toImage();

        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(focusable->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == focusable);
        EXPECT_EQ(focusRingWidget(), surface);
        const QImage ringed = surface->grab().toImage();
        // At least a ring's worth of pixels round the edge changed.
        EXPECT_GT(differingPixels(plain, ringed), surface->width() + surface->height());
        saveArtifact(picture(stage).copy(), std::string("kit_focus_ring_") + control.name);

        // A click into the text field moves the focus: no ring anywhere, the control is
        // drawn as before (a field that opened stays open, so only its ring is compared).
        QTest::mouseClick(field, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(focusRingWidget(), nullptr);
        if (std::string(control.name) != "folded search field") {
            EXPECT_EQ(differingPixels(plain, surface->grab().toImage()), 0);
        }
    }
}

TEST(FocusRing, ComesBackWithTheWindowAndFollowsTheShapeAControlGives) {
    testing::application();
    Stage stage(QSize(300, 120));
    auto* row = new QHBoxLayout(&stage);
    auto* first = new PillButton("star", "First", &stage);
    auto* round = new PillButton("star", "Round", &stage);
    row->addWidget(first);
    row->addWidget(round);
    (void)picture(stage);
    // A ring round a circle inside the control: the corners stay as they were.
    setFocusRingShape(round, QRectF(20, 0, 20, 20), 10);
    const QImage plain = grabbed(*round);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    const QImage ringed = grabbed(*round);
    EXPECT_EQ(colorAt(plain, QPointF(2, 2)), colorAt(ringed, QPointF(2, 2)));
    EXPECT_NE(colorAt(plain, QPointF(30, 1)), colorAt(ringed, QPointF(30, 1)));

    // Focus given back without the mouse (a window that becomes active again) keeps the
    // keyboard's ring.
    round->clearFocus();
    EXPECT_EQ(focusRingWidget(), nullptr);
    round->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(focusRingWidget(), round);
    round->clearFocus();
    round->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(focusRingWidget(), nullptr);
}

}  // namespace
}  // namespace brivane::kit
