#include "app/kit/overlay_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/kit/alert.h"
#include "app/kit/frame_clock.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

// A content area with a button and a field that count what reaches them.
struct Content {
    QWidget window;
    QPushButton* button = new QPushButton("content", &window);
    QLineEdit* field = new QLineEdit(&window);
    int clicks = 0;

    Content() {
        window.resize(600, 400);
        button->setGeometry(10, 10, 200, 40);
        field->setGeometry(10, 60, 200, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
};

QWidget* cardWithTwoFields(QLineEdit*& first, QLineEdit*& second) {
    auto* card = new QWidget();
    card->setFixedSize(240, 120);
    auto* column = new QVBoxLayout(card);
    first = new QLineEdit(card);
    second = new QLineEdit(card);
    column->addWidget(first);
    column->addWidget(second);
    return card;
}

TEST(OverlayHost, TheBackdropTakesEveryInputMeantForTheContent) {
    testing::application();
    Content content;
    OverlayHost host(&content.window);
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    std::unique_ptr<QWidget> card(cardWithTwoFields(first, second));
    QSignalSpy backdrop(&host, &OverlayHost::backdropClicked);

    content.field->setFocus();
    host.present(card.get());
    QApplication::processEvents();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->geometry().center(), QRect(0, 0, 600, 400).center());

    // A click on the content's button lands on the backdrop.
    QTest::mouseClick(content.window.childAt(50, 30), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(content.clicks, 0);
    EXPECT_EQ(backdrop.count(), 1);
    QWidget* under = content.window.childAt(50, 30);
    QWheelEvent wheel(QPointF(5, 5), QPointF(55, 35), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    EXPECT_TRUE(wheel.isAccepted());

    // Focus moved into the card, and keys meant for the content stay out of it.
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClicks(content.field, "typed");
    EXPECT_EQ(content.field->text(), "");

    // Tab goes round the card and never leaves it.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Backtab);
    EXPECT_TRUE(second->hasFocus());
    content.field->setFocus();  // a programmatic move out is put back
    QApplication::processEvents();
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()));

    host.dismiss(card.get());
    QApplication::processEvents();
    EXPECT_FALSE(host.isPresenting());
    QTest::mouseClick(content.button, Qt::LeftButton);
    EXPECT_EQ(content.clicks, 1);
    content.field->setFocus();
    QTest::keyClicks(content.field, "ok");
    EXPECT_EQ(content.field->text(), "ok");
}

TEST(OverlayHost, StacksCardsByZ) {
    testing::application();
    Content content;
    OverlayHost host(&content.window);
    QWidget low;
    QWidget high;
    low.setFixedSize(100, 100);
    high.setFixedSize(50, 50);
    host.present(&high, QColor(0, 0, 0, 100), 100);
    host.present(&low, QColor(0, 0, 0, 100), 1);
    EXPECT_EQ(host.topCard(), &high);
    host.dismiss(&high);
    EXPECT_EQ(host.topCard(), &low);
    host.dismiss(&low);
    EXPECT_EQ(low.parentWidget(), nullptr);  // handed back
}

TEST(OverlayHost, EscapeAndReturnActOnTheTopCardOnceEach) {
    testing::application();
    Content content;
    OverlayHost host(&content.window);
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    std::unique_ptr<QWidget> low(cardWithTwoFields(first, second));
    QLineEdit* third = nullptr;
    QLineEdit* fourth = nullptr;
    std::unique_ptr<QWidget> top(cardWithTwoFields(third, fourth));
    int lowCancels = 0;
    int topCancels = 0;
    int topDefaults = 0;
    host.present(low.get(), QColor(0, 0, 0, 100), 1, {[&] { ++lowCancels; }, {}});
    host.present(top.get(), QColor(0, 0, 0, 100), 2,
                 {[&] { ++topCancels; }, [&] { ++topDefaults; }});
    QApplication::processEvents();
    ASSERT_TRUE(top->isAncestorOf(QApplication::focusWidget()));

    // Escape runs the top card's cancel once, however often it is pressed or repeated.
    QTest::keyClick(third, Qt::Key_Escape);
    QTest::keyClick(third, Qt::Key_Escape);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(third, &repeated);
    EXPECT_EQ(topCancels, 1);
    EXPECT_EQ(lowCancels, 0);
    // Return (and the keypad's Enter) runs its default action once, from any control.
    QTest::keyClick(fourth, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(third, Qt::Key_Return);
    EXPECT_EQ(topDefaults, 1);
    // A key aimed at the content counts for the top card too, and reaches nothing else.
    QTest::keyClick(content.field, Qt::Key_Escape);
    EXPECT_EQ(topCancels, 1);
    EXPECT_EQ(content.field->text(), "");

    // Shown again, the card's keys work again; a disabled card takes them and does nothing.
    host.present(top.get(), QColor(0, 0, 0, 100), 2,
                 {[&] { ++topCancels; }, [&] { ++topDefaults; }});
    top->setEnabled(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(topCancels, 1);
    EXPECT_EQ(lowCancels, 0);
    top->setEnabled(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(topCancels, 2);

    // Gone: the card below is the top one now.
    host.dismiss(top.get());
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(lowCancels, 1);
    EXPECT_EQ(topCancels, 2);
    host.dismiss(low.get());
}

TEST(OverlayHost, WithoutActionsEscapeDoesNothingAndReturnPressesTheFocusedButton) {
    testing::application();
    Content content;
    QAction shortcut(&content.window);  // a window-wide Escape must not fire under a card
    shortcut.setShortcut(Qt::Key_Escape);
    int shortcuts = 0;
    QObject::connect(&shortcut, &QAction::triggered, [&] { ++shortcuts; });
    content.window.addAction(&shortcut);
    OverlayHost host(&content.window);
    QWidget card;
    card.setFixedSize(240, 120);
    auto* column = new QVBoxLayout(&card);
    auto* field = new QLineEdit(&card);
    auto* button = new QPushButton("Go", &card);
    column->addWidget(field);
    column->addWidget(button);
    int clicks = 0;
    int returns = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
    host.present(&card);
    QApplication::processEvents();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_TRUE(host.isPresenting());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns, 1);  // the field keeps its own Return
    EXPECT_EQ(clicks, 0);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);  // a press each time, as Space gives
    host.dismiss(&card);
}

// A card given an animation springs in and out on the frame clock, its backdrop fading
// with it; at rest the card paints itself again and the clock has no subscriber left.
TEST(OverlayHost, AnAnimatedCardMovesInAndOutOnTheFrameClockThenReleasesIt) {
    testing::application();
    auto& clock = FrameClock::shared();
    clock.freeze(100);
    Content content;
    OverlayHost host(&content.window);
    std::unique_ptr<QWidget> card(new QLabel("log"));
    card->setFixedSize(240, 120);
    card->setStyleSheet("background: rgb(250, 250, 250);");
    const int idle = clock.activeSubscriberCount();
    const QPoint outside(5, 390);  // backdrop only
    const auto backdropShade = [&] {
        return testing::brightness(testing::colorAt(testing::grabbed(content.window), outside));
    };
    const int open = backdropShade();

    host.present(card.get(), QColor(0, 0, 0, 115), 0, {}, Animation::springWith(0.45, 0.85));
    EXPECT_TRUE(host.isMoving());
    EXPECT_EQ(host.presence(card.get()), 0);
    EXPECT_NE(card->graphicsEffect(), nullptr);
    EXPECT_EQ(clock.activeSubscriberCount(), idle + 1);
    double last = 0;
    bool seenBetween = false;
    int frames = 0;
    for (; host.isMoving() && frames < 240; ++frames) {
        clock.advance(1.0 / 60);
        const double now = host.presence(card.get());
        if (now < 0.98) {
            EXPECT_GT(now, last);  // on its way in
        }
        if (now > 0.3 && now < 0.7 && !seenBetween) {
            seenBetween = true;
            testing::saveArtifact(content.window.grab().toImage(), "kit_overlay_spring_entering");
            EXPECT_LT(backdropShade(), open);  // dimming
        }
        last = now;
    }
    EXPECT_TRUE(seenBetween);
    EXPECT_GT(frames, 10);  // it moved, over frames, not at once
    EXPECT_FALSE(host.isMoving());
    EXPECT_EQ(host.presence(card.get()), 1);
    EXPECT_EQ(card->graphicsEffect(), nullptr);  // at rest the card paints itself
    EXPECT_EQ(clock.activeSubscriberCount(), idle);
    const int dimmed = backdropShade();
    EXPECT_LT(dimmed, open);
    testing::saveArtifact(content.window.grab().toImage(), "kit_overlay_spring_rest");

    // Out: the card is handed back at once; its picture leaves over a fading backdrop
    // that lets the content be clicked.
    host.dismiss(card.get(), Animation::springWith(0.4, 0.85));
    EXPECT_EQ(card->parentWidget(), nullptr);
    EXPECT_FALSE(host.isPresenting());
    EXPECT_TRUE(host.isMoving());
    EXPECT_TRUE(host.isVisible());
    clock.advance(0.08);
    const int leaving = backdropShade();
    EXPECT_GT(leaving, dimmed);
    EXPECT_LT(leaving, open);
    QTest::mouseClick(content.button, Qt::LeftButton);
    EXPECT_EQ(content.clicks, 1);
    for (frames = 0; host.isMoving() && frames < 240; ++frames) {
        clock.advance(1.0 / 60);
    }
    QApplication::processEvents();
    EXPECT_FALSE(host.isMoving());
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(backdropShade(), open);
    EXPECT_EQ(clock.activeSubscriberCount(), idle);

    // Without an animation: in and out at once, no frames asked for.
    host.present(card.get());
    EXPECT_EQ(host.presence(card.get()), 1);
    EXPECT_FALSE(host.isMoving());
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    EXPECT_EQ(clock.activeSubscriberCount(), idle);
    host.dismiss(card.get());
    EXPECT_FALSE(host.isVisible());
    clock.unfreeze();
}

TEST(Alert, TheDefaultAndCancelButtonsFollowTheRoles) {
    using Role = AlertButton::Role;
    struct Case {
        std::vector<AlertButton> buttons;
        int defaultButton;
        int cancelButton;
    };
    const Case cases[] = {
        {{{"Cancel", Role::cancel}, {"Restart", Role::standard, true}}, 1, 0},
        {{{"Cancel", Role::cancel}, {"Restart"}}, 1, 0},
        // A destructive action is never the default unless asked: Return cancels.
        {{{"Cancel", Role::cancel}, {"Delete", Role::destructive}}, 0, 0},
        {{{"Delete", Role::destructive}, {"Cancel", Role::cancel}}, 1, 1},
        {{{"Cancel", Role::cancel}, {"Delete", Role::destructive, true}}, 1, 0},
        {{{"Keep"}, {"Delete", Role::destructive}}, 0, -1},
        {{{"OK"}}, 0, 0},
        {{{"Delete", Role::destructive}}, -1, -1},
        {{}, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alertDefaultButton(c.buttons), c.defaultButton) << c.buttons.size();
        EXPECT_EQ(alertCancelButton(c.buttons), c.cancelButton) << c.buttons.size();
    }
}

TEST(Alert, ReturnPressesTheDefaultAndEscapeTheCancelWhereverTheFocusIs) {
    testing::application();
    QWidget window;
    window.show();
    using Role = AlertButton::Role;
    struct Case {
        std::vector<AlertButton> buttons;
        Qt::Key key;
        int chosen;  // -2: still open
    };
    const Case cases[] = {
        {{{"Cancel", Role::cancel}, {"Delete", Role::destructive}}, Qt::Key_Return, 0},
        {{{"Cancel", Role::cancel}, {"Delete", Role::destructive}}, Qt::Key_Escape, 0},
        {{{"Cancel", Role::cancel}, {"Restart", Role::standard, true}}, Qt::Key_Return, 1},
        {{{"Cancel", Role::cancel}, {"Delete", Role::destructive, true}}, Qt::Key_Return, 1},
        {{{"Delete", Role::destructive}}, Qt::Key_Return, -2},
        {{{"Delete", Role::destructive}}, Qt::Key_Escape, -2},
    };
    for (const auto& c : cases) {
        int chosen = -2;
        const auto box =
            openAlert(&window, {"Title", "Message", c.buttons}, [&](int index) { chosen = index; });
        QApplication::processEvents();
        // The focus on the last button (a destructive one in most cases) changes nothing.
        box->buttons().back()->setFocus();
        QTest::keyClick(box->buttons().back(), c.key);
        QApplication::processEvents();
        EXPECT_EQ(chosen, c.chosen) << c.buttons.size() << " " << c.key;
        if (!box.isNull()) {
            box->reject();
            QApplication::processEvents();
        }
    }
}

TEST(Alert, OpensWithoutANestedLoopAndReportsTheChoice) {
    testing::application();
    QWidget window;
    window.show();
    int chosen = -2;
    const auto box = openAlert(
        &window,
        {"Stop Smart Care?",
         "The scan in progress will end.",
         {{"Cancel", AlertButton::Role::cancel}, {"Stop", AlertButton::Role::destructive}}},
        [&](int index) { chosen = index; });
    // Back here at once, with the alert up.
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(chosen, -2);
    ASSERT_EQ(box->buttons().size(), 2);
    for (auto* button : box->buttons()) {
        if (button->text() == "Stop") {
            button->click();
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(chosen, 1);

    const auto escaped =
        openAlert(&window, {"t", "m", {{"Keep"}, {"Cancel", AlertButton::Role::cancel}}},
                  [&](int index) { chosen = index; });
    escaped->reject();
    QApplication::processEvents();
    EXPECT_EQ(chosen, 1);  // the cancel button's index
}

}  // namespace
}  // namespace brivane::kit
