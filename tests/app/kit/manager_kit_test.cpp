/*
 * Checks the manager controls, the plain glass card and the pill button by placing them on a stage
 * and reading back sizes, focus, signals and sampled colours. A test sets up the application,
 * builds its widgets, takes pictures or sends input, and compares. The tests that step through
 * animations share one FrameClock: they freeze it first, move it with advance() and unfreeze it at
 * the end, so that later tests find it running. Those that move keyboard focus activate the
 * stage's window beforehand, because Qt gives focus to widgets of the active window.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/manager_style.h"
#include "app/kit/frame_clock.h"
#include "app/kit/glass_card.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_action_bar.h"
#include "app/kit/manager_category_rail.h"
#include "app/kit/manager_glass_card.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/pill_button.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

using testing::brightness;
using testing::clutterStyle;
using testing::colorAt;
using testing::picture;
using testing::saveArtifact;
using testing::Stage;

// Hands the widget an enter event directly, so hover can be tested without moving a pointer.
// sendEvent() returns after the widget has handled it, but a tint that fades in still needs the
// frame clock advanced before it shows in a picture.
void enter(QWidget* widget) {
    QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                      widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &event);
}

// Ends a hover begun with enter(). The fade back also runs on the frame clock, so advance it
// before taking a picture.
void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

TEST(GlassCard, HairlineIsBrightestTopLeftAndFadesOutBottomRight) {
    testing::application();
    Stage stage(QSize(420, 260));
    auto* card = new GlassCard(16, &stage);
    card->setGeometry(40, 40, 340, 170);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 22, 22, 22);
    auto* title = new QLabel("Software Update", card);
    title->setFont(systemFont(18, FontWeight::semibold));
    title->setStyleSheet("color: rgba(255, 255, 255, 245)");
    column->addWidget(title);
    column->addWidget(new PillButton("arrow.down.circle.fill", "Check for Updates", card), 0,
                      Qt::AlignLeft);
    const QImage image = picture(stage);
    saveArtifact(image, "kit_glass_card");

    // Along the top edge just right of the corner, and along the bottom edge near the
    // bottom-right corner.
    const QColor topLeft = colorAt(image, QPointF(40 + 30, 40));
    // The card covers y from 40 to 209, so 40 + 169 is its last row, where the hairline should
    // have faded out.
    const QColor bottomRight = colorAt(image, QPointF(40 + 340 - 30, 40 + 169));
    // The card's middle is the reference for both edges: the lit one must be more than 40
    // brighter, the faded one less than 8 brighter.
    const QColor inside = colorAt(image, QPointF(40 + 170, 40 + 100));
    EXPECT_GT(brightness(topLeft), brightness(inside) + 40);
    EXPECT_LT(brightness(bottomRight), brightness(inside) + 8);
    // The shadow darkens the stage under the card's bottom edge.
    card->hide();
    // A second picture of the same stage without the card. Comparing the same point in both
    // cancels out the gradient, which differs from place to place and would otherwise hide a small
    // change.
    const QImage bare = picture(stage);
    // The card ends at y 210, so this samples 6 points below it, where the stage must lose more
    // than 3 levels of brightness.
    EXPECT_LT(brightness(colorAt(image, QPointF(200, 40 + 170 + 6))),
              brightness(colorAt(bare, QPointF(200, 40 + 170 + 6))) - 3);
    EXPECT_EQ(colorAt(image, QPointF(200, 5)), colorAt(bare, QPointF(200, 5)));  // none above it
}

TEST(PillButton, KeepsItsFaceWhenDisabledAndSizesFromItsInsets) {
    testing::application();
    Stage stage(QSize(260, 80));
    auto* pill = new PillButton("arrow.triangle.2.circlepath", "Check for Updates", &stage);
    pill->move(20, 20);
    pill->resize(pill->sizeHint());
    // 14 left and right of a 13-pixel symbol, 7 spacing and the text; 9 above and below.
    EXPECT_GE(pill->sizeHint().height(), 13 + 18);
    const QImage enabled = picture(stage);
    saveArtifact(enabled, "kit_pill_button");
    pill->setEnabled(false);
    // Compares whole images, so a single greyed pixel in the disabled pill would fail the test.
    EXPECT_EQ(picture(stage), enabled);
    QSignalSpy clicked(pill, &QAbstractButton::clicked);
    // Qt does not turn clicks on a disabled button into clicked(), so the pill has to be enabled
    // again before its click is counted.
    pill->setEnabled(true);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ManagerTopBar, BackLeadsTitleCentresAndTheSlotTrails) {
    testing::application();
    Stage stage(QSize(900, 160), ThemeColor::clutter);
    auto* column = new QVBoxLayout(&stage);
    column->setContentsMargins(0, 0, 0, 0);
    auto* sort = new ManagerMenuButton(
        {"Sort:", "Size", white(0.6), white(0.92), 12, 10, 0, 0.1, 10, 6}, new QMenu());
    auto* titled = new ManagerTopBar(clutterStyle(), "Duplicates", sort);
    auto* slot = new QLabel("slot");
    auto* untitled = new ManagerTopBar(clutterStyle(), "", slot);
    column->addWidget(titled);
    column->addWidget(untitled);
    column->addStretch(1);
    QSignalSpy back(titled, &ManagerTopBar::backClicked);
    const QImage image = picture(stage);
    saveArtifact(image, "kit_manager_top_bar");

    EXPECT_EQ(titled->height(), 50);
    EXPECT_EQ(titled->backButton()->x(), 28);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a slot that stops
    // 28 short of a 900-wide stage ends at column 871.
    EXPECT_EQ(sort->geometry().right(), 900 - 28 - 1);
    EXPECT_FALSE(titled->title().isEmpty());
    // With no title, nothing lies between the button and the slot.
    EXPECT_EQ(untitled->findChildren<QLabel*>().size(), 2u);  // its hidden title and the slot
    EXPECT_EQ(slot->geometry().right(), 900 - 28 - 1);
    QTest::mouseClick(titled->backButton(), Qt::LeftButton, {},
                      QPoint(2, 2));  // the inset takes clicks
    // The spy watches the bar's own signal, so this also covers the step from the inner button's
    // click to backClicked.
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(titled->backButton()->text(), "Back");
}

// A minimal category for the rail: a title to show and an equality to find the selected entry by.
// Equality goes by name, so a newly made Category{"Similar Images"} matches the one in the list.
struct Category {
    std::string name;
    std::string title() const { return name; }
    bool operator==(const Category&) const = default;
};

TEST(ManagerCategoryRail, ReportsClicksAndLightsOnlyTheSelectedRow) {
    testing::application();
    Stage stage(QSize(520, 300), ThemeColor::clutter);
    auto* row = new QHBoxLayout(&stage);
    row->setContentsMargins(0, 0, 0, 0);
    auto* rail = new ManagerCategoryRail(clutterStyle());
    const std::vector<Category> categories{{"Duplicates"}, {"Similar Images"}, {"Large Files"}};
    rail->setCategories(categories, Category{"Similar Images"});
    // Never given categories, this rail must still hold its full width with no rows, so the layout
    // beside it does not shift.
    auto* empty = new ManagerCategoryRail(clutterStyle());
    row->addWidget(rail);
    row->addWidget(empty);
    row->addStretch(1);
    const QImage image = picture(stage);
    saveArtifact(image, "kit_manager_category_rail");

    EXPECT_EQ(rail->width(), 220);
    EXPECT_EQ(empty->width(), 220);
    EXPECT_EQ(empty->rowCount(), 0);
    EXPECT_TRUE(rail->rowButton(1)->isSelected());
    EXPECT_FALSE(rail->rowButton(0)->isSelected());
    EXPECT_EQ(rail->rowButton(0)->y(), 12);  // rows from the top, inset 12
    QSignalSpy clicked(rail, &ManagerCategoryRail::rowClicked);
    QTest::mouseClick(rail->rowButton(2), Qt::LeftButton);
    // Stops the test here if no signal came, since front() on an empty spy is undefined.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 2);
    EXPECT_TRUE(rail->rowButton(1)->isSelected());  // the caller decides

    // The selected value need not be in the list. "Downloads" matches none of the three entries,
    // so the row lit before must go dark and no other may light up.
    rail->setCategories(categories, Category{"Downloads"});
    for (int i = 0; i < rail->rowCount(); ++i) {
        EXPECT_FALSE(rail->rowButton(i)->isSelected());
    }
}

TEST(ManagerCategoryRail, ALongTitleWrapsOntoASecondLineAndItsAmpersandStaysText) {
    testing::application();
    Stage stage(QSize(260, 300), ThemeColor::performance);
    auto* row = new QHBoxLayout(&stage);
    row->setContentsMargins(0, 0, 0, 0);
    auto* rail = new ManagerCategoryRail(clutterStyle());
    // One title for each case: one that breaks at a space, one that fits on a line and holds an
    // ampersand, and one without a space to break at.
    const std::vector<Category> categories{{"Performance Maintenance Tasks"},
                                           {"Large & Old Files"},
                                           {"Antidisestablishmentarianismwithoutanyspaces"}};
    rail->setCategories(categories, Category{"Performance Maintenance Tasks"});
    row->addWidget(rail);
    row->addStretch(1);
    saveArtifact(picture(stage), "kit_manager_category_rail_long_titles");

    // Too long for one line at the rail's width: two lines, whole, and a taller row.
    const QStringList wrapped = rail->rowButton(0)->titleLines();
    // The size is settled before the lines are joined. Joining them with a space must give back
    // the title, which shows that wrapping dropped no word.
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_EQ(wrapped.join(' '), QStringLiteral("Performance Maintenance Tasks"));
    EXPECT_GT(rail->rowButton(0)->height(), rail->rowButton(1)->height());
    EXPECT_EQ(rail->rowButton(1)->titleLines(), QStringList{"Large & Old Files"});
    // A word longer than two lines is cut at the end of the second.
    const QStringList cut = rail->rowButton(2)->titleLines();
    // An assertion rather than an expectation, because cut[1] below needs a second line to exist.
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026)));
    // Its "&" is not a shortcut: Alt and the character after it (a space) presses nothing.
    QApplication::setActiveWindow(&stage);
    // The key goes to the stage, not to the row, because a button shortcut would fire from
    // anywhere in the active window.
    QTest::keyClick(&stage, Qt::Key_Space, Qt::AltModifier);
    EXPECT_FALSE(rail->rowButton(1)->isDown());
    // Qt button text reads a single "&" as a shortcut marker and "&&" as a plain ampersand. The
    // row therefore stores the doubled form, while titleLines() gives the single one that is seen.
    EXPECT_EQ(rail->rowButton(1)->text(), QStringLiteral("Large && Old Files"));
}

TEST(ManagerActionBar, ShowsTheSecondLineOnlyWhenItHasText) {
    testing::application();
    Stage stage(QSize(900, 140), ThemeColor::clutter);
    auto* column = new QVBoxLayout(&stage);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* both = new ManagerActionBar(clutterStyle(), new PillButton("trash", "Move to Trash"));
    both->setSummaries("12 items selected", QString("1.2 GB"));
    auto* emptySecond =
        new ManagerActionBar(clutterStyle(), new PillButton("trash", "Move to Trash"));
    // The second summary is passed but empty, a separate case from leaving the argument out as the
    // bar named none does below.
    emptySecond->setSummaries("12 items selected", QString(""));
    column->addWidget(both);
    column->addWidget(emptySecond);
    const QImage image = picture(stage);
    saveArtifact(image, "kit_manager_action_bar");

    EXPECT_EQ(both->height(), 64);
    EXPECT_TRUE(both->secondarySummaryLabel()->isVisible());
    EXPECT_FALSE(emptySecond->secondarySummaryLabel()->isVisible());
    // An empty second line looks the same as none at all.
    ManagerActionBar none(clutterStyle(), new PillButton("trash", "Move to Trash"));
    none.setSummaries("12 items selected");
    ManagerActionBar blank(clutterStyle(), new PillButton("trash", "Move to Trash"));
    blank.setSummaries("12 items selected", QString(""));
    // Both bars get the same size because images of different sizes never compare equal, whatever
    // they show.
    none.resize(900, 64);
    blank.resize(900, 64);
    EXPECT_EQ(picture(none), picture(blank));
}

TEST(ManagerSearchField, ExpandsOnClickAndFoldsWhenLeftEmpty) {
    testing::application();
    // From here time moves by the advance() calls, so widths partway through the animation can be
    // checked without waiting.
    FrameClock::shared().freeze(200);
    Stage stage(QSize(560, 200), ThemeColor::applications);
    auto* folded = new ManagerSearchField(clutterStyle(), "", &stage);
    folded->move(20, 20);
    auto* hovered = new ManagerSearchField(clutterStyle(), "", &stage);
    hovered->move(300, 20);
    auto* withText = new ManagerSearchField(clutterStyle(), "cache", &stage);
    withText->move(20, 80);
    auto* other = new QLineEdit(&stage);
    other->setGeometry(300, 140, 200, 30);
    // The stage must be shown and active before the click below, or the line edit could not take
    // the focus.
    stage.show();
    QApplication::setActiveWindow(&stage);
    QApplication::processEvents();

    EXPECT_EQ(folded->size(), QSize(38, 34));
    // Made with a search text: wide at once, never clicked, no focus.
    EXPECT_EQ(withText->size(), QSize(212, 34));
    EXPECT_TRUE(withText->lineEdit()->isVisible());
    EXPECT_FALSE(withText->state().isExpanded());

    enter(hovered);
    // Time passes before the width is read, so an expansion wrongly started by the hover would
    // have begun to show.
    FrameClock::shared().advance(0.2);
    EXPECT_EQ(hovered->width(), 38);  // hover tints, it does not expand
    saveArtifact(picture(stage), "kit_manager_search_field_folded");

    QTest::mouseClick(folded, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(folded->lineEdit()->hasFocus());
    // Partway through the opening. The upper bound lies 18 above the final width of 212, so a
    // slight overshoot would pass; what matters is that the field has left 38.
    FrameClock::shared().advance(0.15);
    EXPECT_GT(folded->width(), 38);
    EXPECT_LT(folded->width(), 230);
    // Long enough for the animation to end, so the width can be compared exactly.
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(folded->width(), 212);
    // Ends the hover and lets its tint fade, so the picture shows the second field at rest beside
    // the open one.
    leave(hovered);
    FrameClock::shared().advance(0.5);
    saveArtifact(picture(stage), "kit_manager_search_field_expanded");

    QSignalSpy typed(folded, &ManagerSearchField::textEdited);
    QTest::keyClicks(folded->lineEdit(), "log");
    // One signal for each of the three keys typed.
    EXPECT_EQ(typed.count(), 3);
    other->setFocus();
    QApplication::processEvents();
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(folded->width(), 212);  // it keeps its text and stays open

    // Focus returns first so that it can be lost again, this time with no text. Folding is decided
    // by losing focus while empty: with "log" in it the field stayed at 212, now it goes back to
    // 38.
    folded->lineEdit()->setFocus();
    QApplication::processEvents();
    folded->setText("");
    other->setFocus();
    QApplication::processEvents();
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(folded->width(), 38);
    EXPECT_FALSE(folded->lineEdit()->isVisible());
    FrameClock::shared().unfreeze();
}

TEST(ManagerSearchField, TabOpensItEscapeClearsThenFoldsItShiftTabGoesBothWays) {
    testing::application();
    FrameClock::shared().freeze(250);
    Stage stage(QSize(560, 120), ThemeColor::applications);
    // The three widgets are created in the order Tab should visit them, since Qt's default focus
    // chain follows creation. Creating them in another order would break the steps below.
    auto* before = new QLineEdit(&stage);
    before->setGeometry(20, 20, 120, 30);
    auto* field = new ManagerSearchField(clutterStyle(), "", &stage);
    field->move(160, 20);
    auto* after = new QLineEdit(&stage);
    after->setGeometry(400, 20, 120, 30);
    stage.show();
    QApplication::setActiveWindow(&stage);
    before->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Sends Tab to whichever widget has the focus, as a keyboard would, so each call depends on
    // where the previous step left it. Some widget must hold the focus when it is called.
    const auto tab = [](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        QApplication::processEvents();
    };

    // Folded, the field is one stop: Tab opens it on the frame clock with the caret in it.
    tab();
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->lineEdit()->isVisible());
    // The line edit is already visible and focused, but the clock has not moved since Tab was
    // pressed, so the width is still the folded one.
    EXPECT_EQ(field->width(), 38);
    FrameClock::shared().advance(0.1);
    EXPECT_GT(field->width(), 38);
    EXPECT_LT(field->width(), 212);
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(field->width(), 212);
    QSignalSpy typed(field, &ManagerSearchField::textEdited);
    QTest::keyClicks(field->lineEdit(), "ab");
    EXPECT_EQ(typed.count(), 2);

    // Escape with text clears it first, as typed away, and the field stays open with the
    // caret; a second Escape folds it and the control keeps focus.
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->text().isEmpty());
    // Clearing by Escape counts as an edit: two letters and one clearing make three signals, and
    // the last carries the empty text. Asserted because last() needs an entry.
    ASSERT_EQ(typed.count(), 3);
    EXPECT_EQ(typed.last().front().toString(), QString());
    EXPECT_TRUE(field->lineEdit()->isVisible());
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    // Focus passes from the inner line edit to the field itself. Were it dropped, the next Tab
    // would have no place to start from.
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(field->lineEdit()->isVisible());
    FrameClock::shared().advance(0.1);
    EXPECT_GT(field->width(), 38);  // folding on the clock, not at once
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(field->width(), 38);
    EXPECT_TRUE(field->state().isLit());

    // Space on the focused magnifier opens it again; Tab goes on and it folds behind.
    QTest::keyClick(field, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    tab();
    EXPECT_TRUE(after->hasFocus());
    FrameClock::shared().advance(1.0);
    // The search text was cleared earlier, so losing the focus folds the field; with text in it,
    // it would have stayed open.
    EXPECT_EQ(field->width(), 38);

    // Shift+Tab comes back into it open, and goes on out of it.
    tab(Qt::ShiftModifier);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->state().isExpanded());
    tab(Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(field->width(), 38);

    // From the folded control itself (after Escape), Shift+Tab and Tab pass on.
    tab();
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    // The next Shift+Tab goes to the focused widget, so the test has to be sure that this is the
    // folded field and not its line edit.
    ASSERT_EQ(QApplication::focusWidget(), field);
    tab(Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    // Opens the field again from the widget before it, so that Escape can fold it once more and
    // forward Tab can be tried from the same state.
    tab();
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    tab();
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(field->state().isActive());
    FrameClock::shared().unfreeze();
}

TEST(ManagerMenuButton, LabelLightsUnderThePointerAndSizesItsChevron) {
    testing::application();
    FrameClock::shared().freeze(300);
    Stage stage(QSize(520, 120), ThemeColor::clutter);
    auto* menu = new QMenu();
    int chosen = 0;
    menu->addAction("Name", [&] { chosen = 1; });
    menu->addAction("Size", [&] { chosen = 2; });
    const ManagerMenuLabelSpec spec{"Sort:", "Size", white(0.6), white(0.92), 12,
                                    10,      0,      0.12,       12,          7};
    auto* button = new ManagerMenuButton(spec, menu, &stage);
    button->move(20, 20);
    button->resize(button->sizeHint());
    // Copies the spec and changes two values, so these labels differ from the button in their idle
    // tint and missing title but share its font and padding.
    ManagerMenuLabelSpec idle = spec;
    idle.idleOpacity = 0.06;
    idle.title = "";
    // The second argument fixes the active state: true keeps the label lit with no pointer over
    // it, while std::nullopt below leaves it unlit at rest.
    auto* always = new ManagerMenuLabel(idle, true, &stage);
    always->move(220, 20);
    always->resize(always->sizeHint());
    auto* resting = new ManagerMenuLabel(idle, std::nullopt, &stage);
    resting->move(360, 20);
    resting->resize(resting->sizeHint());
    // Hidden for one picture to get the bare stage under the button. The two labels stay in both
    // pictures, so the button alone makes the difference.
    button->hide();
    const QImage bare = picture(stage);
    button->show();
    const QImage rest = picture(stage);
    EXPECT_EQ(button->height(), 34);
    EXPECT_FALSE(button->isActive());
    EXPECT_TRUE(always->isActive());
    EXPECT_FALSE(resting->isActive());
    // At rest with no idle tint the label adds no light: its corner, outside the rounded
    // material under the text, is bare stage.
    EXPECT_LE(std::abs(brightness(colorAt(rest, QPointF(22, 22))) -
                       brightness(colorAt(bare, QPointF(22, 22)))),
              1);

    enter(button);
    // The tint fades in on the frozen clock, so without this step the next picture could still
    // show the resting label.
    FrameClock::shared().advance(0.2);
    EXPECT_TRUE(button->isActive());
    const QImage hovered = picture(stage);
    saveArtifact(hovered, "kit_manager_menus");
    EXPECT_GT(brightness(colorAt(hovered, QPointF(24, 24))),
              brightness(colorAt(bare, QPointF(24, 24))) + 3);

    // Same text and padding, larger font: wider label.
    ManagerMenuLabelSpec large = spec;
    large.fontSize = 16;
    EXPECT_GT(managerMenuLabelSize(large).width(), managerMenuLabelSize(spec).width());
    EXPECT_EQ(button->menu(), menu);
    // Triggers the action without opening the menu, whose popup would wait for input. Action 0 is
    // "Name", which sets chosen to 1.
    menu->actions().at(0)->trigger();
    EXPECT_EQ(chosen, 1);
    FrameClock::shared().unfreeze();
}

TEST(ManagerGlassCard, GrowsToFillItsRoomWithEighteenPixelCorners) {
    testing::application();
    Stage stage(QSize(400, 260), ThemeColor::clutter);
    auto* column = new QVBoxLayout(&stage);
    column->setContentsMargins(30, 30, 30, 30);
    auto* card = new ManagerGlassCard(clutterStyle());
    auto* inner = new QVBoxLayout(card);
    inner->addWidget(new QLabel("3 duplicate groups"), 0, Qt::AlignCenter);
    column->addWidget(card);
    const QImage image = picture(stage);
    saveArtifact(image, "kit_manager_glass_card");
    // The layout leaves 30 on each side, so the card gets 400 - 60 by 260 - 60, far more than its
    // single label needs.
    EXPECT_EQ(card->geometry(), QRect(30, 30, 340, 200));
    // The very corner is clipped away; a little further in is the card.
    EXPECT_LT(std::abs(brightness(colorAt(image, QPointF(31, 31))) -
                       brightness(colorAt(image, QPointF(20, 20)))),
              10);
    // Corner and inside are both compared with bare stage at (20, 20). With a radius of 18 the
    // corner's arc is centred on (48, 48); (31, 31) is about 24 away from it and so outside the
    // card, while (60, 60) is well within.
    EXPECT_GT(brightness(colorAt(image, QPointF(60, 60))),
              brightness(colorAt(image, QPointF(20, 20))) + 10);
}

}  // namespace
}  // namespace brivane::kit
