/*
 * Checks how a list of records and headings lays out, paints and presses the two buttons of a
 * record. Rows supplies the model and, through callbacks, the heights, button sizes, painting and
 * enabling, which depend on the row's text. One test asks the delegate for its rectangles
 * directly; the other drives a list by mouse and keyboard, collecting presses in a signal spy and
 * the keyboard's button in Rows::painted.
 */
#include "app/kit/recovery_row_delegate.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <vector>

#include "kit_test_support.h"

namespace brivane::kit {
namespace {

using Part = RecoveryRowPart;

constexpr QSize kRemove(90, 24);
constexpr QSize kRestore(70, 28);

// Rows whose text starts with "#" are headings; a record named "off" takes no press on
// Restore.
struct Rows {
    QStringListModel model;
    std::vector<std::pair<int, Part>> painted;

    // The callbacks hold a pointer to this Rows, so it must stay in place and outlive the list
    // built from them; both tests declare it before the list or the stage that holds it.
    RecoveryRowLook look() {
        RecoveryRowLook look;
        look.padX = 10;
        look.padY = 6;
        look.buttonGap = 8;
        look.spacing = 4;
        look.rowHeight = [this](int row) { return heading(row) ? 20 : 44; };
        // Giving no sizes is what makes a row a heading: its layout is then empty and its partRect
        // too.
        look.buttonSizes = [this](int row) -> std::optional<RecoveryRowButtonSizes> {
            if (heading(row))
                return std::nullopt;
            return RecoveryRowButtonSizes{kRemove, kRestore};
        };
        look.paintRecord = [this](QPainter& p, const QModelIndex& index,
                                  const RecoveryRowLayout& row) {
            p.fillRect(row.remove, Qt::red);
            p.fillRect(row.restore, Qt::blue);
            if (row.focused)
                painted.emplace_back(index.row(), *row.focused);
        };
        // Only Restore on "off" is refused; Remove on that same row can still be pressed.
        look.enabled = [this](int row, Part part) {
            return !(part == Part::restore && text(row) == "off");
        };
        return look;
    }
    QString text(int row) const { return model.index(row, 0).data().toString(); }
    bool heading(int row) const { return text(row).startsWith('#'); }
};

struct Pressed {
    int row;
    Part part;
    bool operator==(const Pressed&) const = default;
};

// Turns the spied signals, whose arguments are the row and then the part, into values that compare
// in one go, in the order they were sent.
std::vector<Pressed> pressesOf(const QSignalSpy& spy) {
    std::vector<Pressed> out;
    for (const auto& args : spy)
        out.push_back({args.at(0).toInt(), args.at(1).value<Part>()});
    return out;
}

TEST(RecoveryRowDelegate, PutsTheButtonsAtTheTrailingEdgeAndTheTextInWhatIsLeft) {
    testing::application();
    Rows rows;
    RecoveryRowList list(rows.look());
    const RecoveryRowDelegate& delegate = *static_cast<RecoveryRowDelegate*>(list.itemDelegate());
    rows.model.setStringList({"one", "#heading"});
    list.setModel(&rows.model);
    EXPECT_FALSE(delegate.layout(QRect(0, 0, 400, 20), 1).has_value());

    // The same row wherever it is scrolled to, above the top included: the buttons keep
    // their place in it.
    for (const int top : {0, 7, -13, -40, -41}) {
        SCOPED_TRACE(top);
        // With the top at -41 the tile ends at -2; halving their sum, -43, in integers gives -21,
        // while top + 19 is -22. Tops this far up catch such a shift by one pixel.
        const QRect item(5, top, 400, 44);
        const auto row = delegate.layout(item, 0);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->tile, QRect(5, top, 400, 40));
        // Restore starts at 5 + 400 - 10 - 70 = 325, Remove at 325 - 8 - 90 = 227, and the text
        // gets 227 - 8 - 15 = 204.
        EXPECT_EQ(row->restore, QRect(5 + 400 - 10 - 70, top + 19 - 14, 70, 28));
        EXPECT_EQ(row->remove, QRect(row->restore.left() - 8 - 90, top + 19 - 12, 90, 24));
        EXPECT_EQ(row->text, QRect(15, top + 6, row->remove.left() - 8 - 15, 40 - 12));
    }
    // Too narrow for any text: none, and no negative width.
    EXPECT_EQ(delegate.layout(QRect(0, 0, 150, 44), 0)->text.width(), 0);
}

TEST(RecoveryRowList, ClicksAndKeysPressEnabledButtonsOfRecordsOnly) {
    testing::application();
    Rows rows;
    // The row heights add up to 20 + 44 + 20 + 44 + 44 = 172, within the list's 260, so each row
    // can be clicked without scrolling.
    rows.model.setStringList({"#first", "one", "#second", "off", "two"});
    testing::Stage stage(QSize(420, 260));
    auto* list = new RecoveryRowList(rows.look(), &stage);
    list->setModel(&rows.model);
    list->setGeometry(0, 0, 420, 260);
    (void)testing::picture(stage);
    QSignalSpy spy(list, &RecoveryRowList::pressed);

    // partRect answers in the list's coordinates, but the click goes to the viewport, so the
    // viewport's offset is taken off.
    const auto click = [&](int row, Part part) {
        const QRect rect = list->partRect(row, part);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          rect.center() - list->viewport()->pos());
    };
    click(1, Part::remove);
    click(3, Part::restore);  // disabled
    click(4, Part::restore);
    EXPECT_TRUE(list->partRect(0, Part::restore).isEmpty()) << "a heading has no buttons";
    // A heading and rows outside the model are ignored, so these three add nothing to the presses
    // expected below.
    list->press(2, Part::remove);
    list->press(-1, Part::remove);
    list->press(99, Part::remove);
    EXPECT_EQ(pressesOf(spy), (std::vector<Pressed>{{1, Part::remove}, {4, Part::restore}}));
    spy.clear();

    // Tab from a heading lands on the first record; Up and Down step over headings; the
    // row painted with the keyboard's button is the current one.
    list->clearFocus();
    list->setCurrentIndex(rows.model.index(0, 0));
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Space);  // disabled
    // The choice of Restore stays when the row changes, so Space on row 4 presses it with no
    // further Left or Right.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);  // no record below: stays
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);  // no record above: stays
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(pressesOf(spy), (std::vector<Pressed>{{3, Part::remove}, {4, Part::restore}}));
    // repaint() paints at once, so after the clear the list holds this pass alone: a single entry
    // shows that no other record got a keyboard button.
    rows.painted.clear();
    list->viewport()->repaint();
    EXPECT_EQ(rows.painted, (std::vector<std::pair<int, Part>>{{1, Part::restore}}));
    testing::saveArtifact(stage.grab().toImage(), "kit_recovery_rows_keyboard");

    // A focus that came from a click paints no keyboard button.
    list->clearFocus();
    list->setFocus(Qt::MouseFocusReason);
    rows.painted.clear();
    list->viewport()->repaint();
    EXPECT_TRUE(rows.painted.empty());
}

}  // namespace
}  // namespace brivane::kit
