// The buttons of every screen under the keyboard and the pointer: Return and Enter choose
// the focused one as Space does, the ring goes once the mouse takes over and stands out on
// a white face as on dark glass, and a disabled button looks it.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>

#include "app/kit/button_state.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/manager_category_rail.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/painting.h"
#include "app/kit/pill_button.h"
#include "kit_test_support.h"
#include "support/contrast.h"

namespace brivane::kit {
namespace {

using testing::picture;
using testing::saveArtifact;
using testing::Stage;

// A screen's own button, drawn by the screen: a white face or dark glass over its whole
// rectangle, where the ring runs.
class FaceButton final : public QAbstractButton {
  public:
    FaceButton(QColor face, QWidget* parent) : QAbstractButton(parent), face_(face) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(120, 40);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), face_);
    }

  private:
    QColor face_;
};

TEST(ReturnKey, ChoosesAnyFocusedButtonAsSpaceDoes) {
    testing::application();
    struct Case {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
    };
    const Case cases[] = {
        {"pill button", [](QWidget* s) { return new PillButton("star", "Check", s); }},
        {"rail row",
         [](QWidget* s) {
             auto* rail = new ManagerCategoryRail(testing::clutterStyle(), s);
             rail->setRows({{"Duplicates", std::nullopt}}, 0);
             return rail->rowButton(0);
         }},
        {"top bar back button",
         [](QWidget* s) {
             return (new ManagerTopBar(testing::clutterStyle(), "Duplicates", nullptr, s))
                 ->backButton();
         }},
        {"a screen's own button", [](QWidget* s) { return new FaceButton(Qt::white, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(QSize(420, 120));
        auto* row = new QHBoxLayout(&stage);
        QAbstractButton* button = c.make(&stage);
        row->addWidget(button->parentWidget() == &stage ? button : button->parentWidget());
        (void)picture(stage);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);

        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks, 1);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicks, 2);
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(clicks, 3);
        // Held with a modifier it is some other command; disabled, nothing.
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks, 3);
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks, 3);
    }
}

// A screen whose Return is its own default action, wherever the focus is inside it.
class DefaultPage final : public QWidget {
  public:
    using QWidget::QWidget;
    int defaults = 0;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return) {
            ++defaults;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// A default page on a stage with one button in it, the button focused, its clicks counted.
struct DefaultPageStage {
    QApplication& app = testing::application();
    Stage stage{QSize(300, 100)};
    DefaultPage* page = new DefaultPage(&stage);
    PillButton* button = nullptr;
    int clicks = 0;

    DefaultPageStage() {
        auto* row = new QHBoxLayout(&stage);
        row->addWidget(page);
        auto* inside = new QHBoxLayout(page);
        button = new PillButton("star", "View Log", page);
        inside->addWidget(button);
        (void)picture(stage);
        QObject::connect(button, &QAbstractButton::clicked, [this] { ++clicks; });
        button->setFocus(Qt::TabFocusReason);
    }
};

TEST(ReturnKey, LeavesAScreensOwnDefaultToIt) {
    DefaultPageStage s;
    QTest::keyClick(s.button, Qt::Key_Return);
    EXPECT_EQ(s.page->defaults, 1);
    EXPECT_EQ(s.clicks, 0);
    QTest::keyClick(s.button, Qt::Key_Space);
    EXPECT_EQ(s.clicks, 1);
}

// A Return a screen took for its own leaves nothing behind: a later key that reaches the
// window by another road (no control holds the focus) clicks no button of before.
TEST(ReturnKey, AKeyAScreenTookClicksNoButtonLater) {
    DefaultPageStage s;
    QTest::keyClick(s.button, Qt::Key_Return);
    ASSERT_EQ(s.page->defaults, 1);
    s.button->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&s.stage, Qt::Key_Return);
    }
    EXPECT_EQ(s.clicks, 0);
}

TEST(FocusRing, GoesWhenTheMouseClicksAControlThatTakesNoFocus) {
    testing::application();
    Stage stage(QSize(300, 100));
    auto* row = new QHBoxLayout(&stage);
    auto* before = new PillButton("star", "Before", &stage);
    auto* first = new PillButton("star", "First", &stage);
    auto* second = new PillButton("star", "Second", &stage);  // Tab focus only
    row->addWidget(before);
    row->addWidget(first);
    row->addWidget(second);
    (void)picture(stage);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(focusRingWidget(), first);
    QTest::mouseClick(second, Qt::LeftButton);
    // The focus stays where the keyboard put it, but its ring no longer stands on a
    // control the pointer has left.
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(focusRingWidget(), nullptr);
    // The keyboard shows it again from where it was.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(focusRingWidget(), second);
}

// The best contrast any of the ring's colours reaches against `beside`.
double ringContrast(const QImage& ringed, const QImage& plain, QRgb beside) {
    double best = 1;
    for (int y = 0; y < ringed.height(); ++y) {
        for (int x = 0; x < ringed.width(); ++x) {
            if (ringed.pixel(x, y) != plain.pixel(x, y)) {
                best = std::max(best, brivane::testing::contrastRatio(ringed.pixel(x, y), beside));
            }
        }
    }
    return best;
}

TEST(FocusRing, StandsOutThreeToOneOnWhiteFacesAndDarkGlass) {
    testing::application();
    struct Case {
        const char* name;
        QColor face;
        ThemeColor theme;
    };
    const Case cases[] = {
        {"white face", white(0.94), ThemeColor::systemJunk},
        {"white face on clutter", white(0.94), ThemeColor::clutter},
        {"dark glass", QColor(28, 28, 33, 220), ThemeColor::performance},
        {"light glass", white(0.16), ThemeColor::applications},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(QSize(300, 100), c.theme);
        auto* row = new QHBoxLayout(&stage);
        auto* before = new PillButton("star", "Before", &stage);
        auto* button = new FaceButton(c.face, &stage);
        row->addWidget(before);
        row->addWidget(button);
        (void)picture(stage);
        const QImage plain = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(focusRingWidget(), button);
        const QImage ringed = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        saveArtifact(picture(stage), std::string("kit_focus_ring_contrast_") + c.name);
        // Beside the ring: the face inside it and what lies round the button.
        const QRgb face = plain.pixel(plain.width() / 2, plain.height() / 2);
        const QImage around = stage.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb outside =
            around.pixel(button->geometry().right() + 3, button->geometry().center().y());
        EXPECT_GE(ringContrast(ringed, plain, face), 3.0);
        EXPECT_GE(ringContrast(ringed, plain, outside), 3.0);
    }
}

TEST(ButtonState, ADisabledButtonIsHalfStrengthNeverPressedAndShowsNoHand) {
    struct Case {
        bool enabled;
        bool down;
        ButtonFace face;
    };
    const Case cases[] = {
        {true, false, {1, false}},
        {true, true, {1, true}},
        {false, false, {0.5, false}},
        {false, true, {0.5, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buttonFace(c.enabled, c.down), c.face) << c.enabled << c.down;
    }

    testing::application();
    PillButton button("star", "Check");
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    button.setEnabled(false);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(buttonFace(button), (ButtonFace{0.5, false}));
    button.setEnabled(true);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace brivane::kit
