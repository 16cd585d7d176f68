/*
 * Puts the prompt about running apps over a small window and checks that it takes the keyboard,
 * reports answers and draws its list of owners. A test hands a state to setPrompt and reads the
 * card; an empty state takes the card away. Answers and single quits go into two vectors through
 * the callbacks. The card does not close itself on an answer, so one test can press several in
 * turn. The clock is frozen, so a fade moves on when finishFade advances it.
 */
#include "app/settings/running_app_prompt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/kit/frame_clock.h"
#include "app/kit/overlay_host.h"
#include "app/settings/settings_widgets.h"
#include "settings_test_support.h"

namespace brivane::settings {
namespace {

using Kind = RunningAppPromptDecision::Kind;

// Gives the first count names in a fixed order, so owners(3) is Arc, Blender and Calendar, with
// ids such as com.example.Arc. The table has eight names, which is the largest count that may be
// asked for.
std::vector<RunningAppOwner> owners(int count) {
    const char* names[] = {"Arc",   "Blender", "Calendar", "Discord",
                           "Figma", "Notes",   "Slack",    "Spotify"};
    std::vector<RunningAppOwner> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({std::string("com.example.") + names[i], names[i]});
    }
    return list;
}

// A window's content with a button and a field under the overlay host, and the prompt on it.
class PromptTest : public ::testing::Test {
  protected:
    // Builds the content first and the host after it as a later child of the same window, which
    // stacks the host above the content. The field has the focus before any prompt is set, so a
    // test can see the card take it away.
    PromptTest() {
        kit::FrameClock::shared().freeze(0);
        window_.resize(1200, 740);
        pages_->setGeometry(0, 0, 1200, 740);
        button_->setGeometry(40, 40, 200, 40);
        field_->setGeometry(40, 100, 200, 30);
        host_ = new kit::OverlayHost(&window_);
        RunningAppPromptActions actions;
        actions.onDecision = [this](const RunningAppPromptDecision& d) { decisions_.push_back(d); };
        actions.onQuitSingle = [this](const RunningAppOwner& o) { quits_.push_back(o.bundleID); };
        // An empty path means that no bundle is known for the app, so the rows use the generic
        // icon.
        actions.bundlePath = [](const std::string&) { return std::string(); };
        overlay_ = installRunningAppPrompt(host_, actions);
        window_.show();
        // Focus is reported only in an active window, and the tests send their keys to the widget
        // that has it.
        QApplication::setActiveWindow(&window_);
        field_->setFocus();
        QApplication::processEvents();
    }
    ~PromptTest() override { kit::FrameClock::shared().unfreeze(); }

    // With the clock frozen a fade would never end by itself. This moves the clock past its end
    // and lets the resulting events run.
    void finishFade() {
        kit::FrameClock::shared().advance(1.0);
        QApplication::processEvents();
    }
    RunningAppCleanupModal& card() { return *overlay_->card(); }
    QAbstractButton* button(const char* name) {
        return card().findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    QApplication& application_ = testing::application();  // before any widget
    testing::Stage window_{QSize(1200, 740)};
    // The plain pointers from here on belong to window_ through Qt's parent chain, so the fixture
    // deletes none of them. They must stay below window_, which has to exist when they are built.
    QWidget* pages_ = new QWidget(&window_);
    QPushButton* button_ = new QPushButton("content", pages_);
    QLineEdit* field_ = new QLineEdit(pages_);
    kit::OverlayHost* host_ = nullptr;
    RunningAppGateOverlay* overlay_ = nullptr;
    std::vector<RunningAppPromptDecision> decisions_;
    std::vector<std::string> quits_;
};

TEST_F(PromptTest, TheContentIsDisabledAndFocusStaysInTheCard) {
    overlay_->setPrompt(RunningAppPromptState{owners(3)});
    finishFade();
    ASSERT_TRUE(overlay_->isShowing());
    EXPECT_TRUE(host_->isPresenting());
    EXPECT_FALSE(pages_->isEnabled());
    // The button was not switched off itself: Qt treats a child of a disabled widget as disabled.
    // That is how its own setting survives the prompt.
    EXPECT_FALSE(button_->isEnabled());
    EXPECT_TRUE(card().isEnabled());
    EXPECT_TRUE(card().isVisible());

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(card().isAncestorOf(focus));
    // Round and round the card's controls, never out of it.
    std::set<QWidget*> visited;
    // Twenty presses are more than the card has controls, so the focus must wrap round at least
    // once without leaving.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(card().isAncestorOf(now)) << i;
        visited.insert(now);
    }
    EXPECT_GE(visited.size(), 6u);  // three Quit buttons, the box and three answers
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(card().isAncestorOf(QApplication::focusWidget()));
    // A click beside the card neither answers nor closes it.
    QWidget* backdrop = host_->childAt(20, 20);
    ASSERT_NE(backdrop, nullptr);
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(decisions_.empty());
    EXPECT_TRUE(overlay_->isShowing());
    EXPECT_TRUE(card().isVisible());
    // Escape answers as Cancel does, once; the card stays until the gate takes it away.
    // Return on a focused answer presses it, as Space does: there is no default answer.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(decisions_.size(), 1u);
    EXPECT_EQ(decisions_[0].kind, Kind::cancel);
    EXPECT_TRUE(overlay_->isShowing());
    // The earlier Cancel does not lock the answers: a button pressed afterwards still adds a
    // decision of its own.
    button("skip")->setFocus();
    QTest::keyClick(button("skip"), Qt::Key_Return);
    ASSERT_EQ(decisions_.size(), 2u);
    EXPECT_EQ(decisions_[1].kind, Kind::skip);
    // The box's state is read first, so the check is that Return flips it, whichever way it stood.
    const bool reopen = card().relaunchAfterClean();
    button("relaunchAfterClean")->setFocus();
    QTest::keyClick(button("relaunchAfterClean"), Qt::Key_Return);
    EXPECT_NE(card().relaunchAfterClean(), reopen);  // the box toggles; nothing answers
    EXPECT_EQ(decisions_.size(), 2u);
    decisions_.clear();
    // Typing does not reach the field under it.
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    EXPECT_TRUE(field_->text().isEmpty());

    // Gone: the content comes back, and a control the content's owner disabled stays so.
    overlay_->setPrompt(std::nullopt);
    // The content is usable again as soon as the prompt is withdrawn, while the host goes on
    // presenting until the fade is over.
    EXPECT_FALSE(overlay_->isShowing());
    EXPECT_TRUE(pages_->isEnabled());
    EXPECT_TRUE(button_->isEnabled());
    finishFade();
    EXPECT_FALSE(host_->isPresenting());

    // The button is now off by its owner's choice. Only the page around it is switched off and on
    // by the prompt, so the button must still be off afterwards.
    button_->setEnabled(false);
    overlay_->setPrompt(RunningAppPromptState{owners(1)});
    overlay_->setPrompt(std::nullopt);
    EXPECT_TRUE(pages_->isEnabled());
    EXPECT_FALSE(button_->isEnabled());
}

TEST_F(PromptTest, SevenOwnersScrollSixDoNot) {
    overlay_->setPrompt(RunningAppPromptState{owners(6)});
    finishFade();
    EXPECT_FALSE(card().listScrolls());
    EXPECT_EQ(card().ownerScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Six rows are shown in full, even if that makes the list a little taller than the fixed
    // height used for scrolling; it must stay less than 60 above it.
    EXPECT_LT(card().ownerScrollArea()->height(),
              RunningAppCleanupModal::kScrollingListHeight + 60);
    EXPECT_EQ(card().rows().size(), 6u);

    // The seventh owner turns scrolling on while the card is already up. One app has quit and one
    // is quitting, so the saved picture shows the three kinds of row together.
    RunningAppPromptState seven{owners(7)};
    seven.quitted = {"com.example.Blender"};
    seven.quitPending = {"com.example.Calendar"};
    overlay_->setPrompt(seven);
    QApplication::processEvents();
    EXPECT_TRUE(card().listScrolls());
    EXPECT_EQ(card().ownerScrollArea()->height(), RunningAppCleanupModal::kScrollingListHeight);
    EXPECT_EQ(card().ownerScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(card().ownerScrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(card().width(), RunningAppCleanupModal::kWidth);
    testing::saveArtifact(window_.grab().toImage(), "running_app_prompt_seven_owners");
}

TEST_F(PromptTest, TheButtonsAnswerAndTheBoxSetsTheReopen) {
    overlay_->setPrompt(RunningAppPromptState{owners(2)});
    finishFade();
    EXPECT_TRUE(card().relaunchAfterClean());
    // The same button is pressed before and after the box is cleared. The two decisions differ in
    // the reopen flag alone, which shows that the box is read at the moment of the click.
    QTest::mouseClick(button("quitAllAndClean"), Qt::LeftButton);
    QTest::mouseClick(button("relaunchAfterClean"), Qt::LeftButton);
    EXPECT_FALSE(card().relaunchAfterClean());
    QTest::mouseClick(button("quitAllAndClean"), Qt::LeftButton);
    QTest::mouseClick(button("skip"), Qt::LeftButton);
    QTest::mouseClick(button("cancel"), Qt::LeftButton);
    EXPECT_EQ(decisions_, (std::vector<RunningAppPromptDecision>{{Kind::quitAndClean, true},
                                                                 {Kind::quitAndClean, false},
                                                                 {Kind::skip, false},
                                                                 {Kind::cancel, false}}));

    // Row 1 is Blender, since rows keep the order of the owners. Its button goes through the
    // callback for single quits and passes on the bundle id, not the name.
    QTest::mouseClick(card().rows()[1]->quitButton(), Qt::LeftButton);
    EXPECT_EQ(quits_, std::vector<std::string>{"com.example.Blender"});
}

TEST_F(PromptTest, WhileEverythingQuitsOnlyTheSpinnerShows) {
    RunningAppPromptState state{owners(3)};
    overlay_->setPrompt(state);
    finishFade();
    // Turns the box off, away from its starting value, so that the later checks can tell a kept
    // choice from a fresh start.
    QTest::mouseClick(button("relaunchAfterClean"), Qt::LeftButton);

    // Arc is listed as quit and Blender as pending. Calendar is in neither list, so its row counts
    // as still running, even though everything is being quit.
    state.isQuittingAll = true;
    state.quitted = {"com.example.Arc"};
    state.quitPending = {"com.example.Blender"};
    overlay_->setPrompt(state);
    QApplication::processEvents();
    const auto rows = card().rows();
    EXPECT_EQ(rows[0]->status(), RunningAppOwnerRow::Status::quit);
    EXPECT_EQ(rows[1]->status(), RunningAppOwnerRow::Status::pending);
    // A row that still shows its button has it disabled.
    EXPECT_EQ(rows[2]->status(), RunningAppOwnerRow::Status::running);
    EXPECT_FALSE(rows[2]->quitButton()->isEnabled());
    EXPECT_FALSE(button("quitAllAndClean")->isVisible());
    EXPECT_FALSE(button("cancel")->isVisible());
    EXPECT_FALSE(button("relaunchAfterClean")->isVisible());
    // The label may exist while it is hidden, so its text counts only together with its
    // visibility.
    bool footer = false;
    for (QLabel* label : card().findChildren<QLabel*>()) {
        footer |= label->isVisible() &&
                  label->text() == QStringLiteral("Quitting apps, then cleaning\u2026");
    }
    EXPECT_TRUE(footer);
    testing::saveArtifact(window_.grab().toImage(), "running_app_prompt_quitting_all");

    // A newer prompt while the card stays up keeps the user's box; a card that comes back
    // starts with it on.
    overlay_->setPrompt(RunningAppPromptState{owners(2)});
    EXPECT_FALSE(card().relaunchAfterClean());
    // The card has to be taken away and faded out before it comes back; a new state on a card
    // still up would keep the box off.
    overlay_->setPrompt(std::nullopt);
    finishFade();
    overlay_->setPrompt(RunningAppPromptState{owners(2)});
    EXPECT_TRUE(card().relaunchAfterClean());
}

TEST_F(PromptTest, RowsShowTheNameAsItStandsAndTheGenericIconOfAQuitApp) {
    // The name has a dotted word like a text key, an ampersand and a tag, so it would change if it
    // were looked up, read as a shortcut or rendered as markup.
    overlay_->setPrompt(RunningAppPromptState{{{"com.example.odd", "common.cancel & <b>x</b>"}}});
    finishFade();
    const auto rows = card().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->showsGenericIcon());
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("ownerName"))->text(),
              QStringLiteral("common.cancel & <b>x</b>"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("ownerName"))->textFormat(),
              Qt::PlainText);

    // What would turn the name round or break it is shown, not obeyed.
    overlay_->setPrompt(RunningAppPromptState{
        {{"com.example.evil", "evil\u202Egpj.exe"}, {"com.example.two", "line1\nline2"}}});
    finishFade();
    const auto named = card().rows();
    ASSERT_EQ(named.size(), 2u);
    // U+202E makes the text after it run from right to left. Obeyed, it would turn gpj.exe round
    // and the name would read evilexe.jpg; spelled out as <U+202E>, the real ending stays in view.
    EXPECT_EQ(named[0]->findChild<QLabel*>(QStringLiteral("ownerName"))->text(),
              QStringLiteral("evil<U+202E>gpj.exe"));
    // The check asks just that the line break is gone, and leaves open what stands in its place.
    EXPECT_FALSE(
        named[1]->findChild<QLabel*>(QStringLiteral("ownerName"))->text().contains(QChar('\n')));
    // The list was sized with its new rows in it: each lies wholly inside what the list
    // shows.
    const QWidget* shown = named[0]->parentWidget()->parentWidget();  // the list's viewport
    // Adds up the heights the rows ask for. The viewport may be taller because of spacing, but one
    // lower than the sum would cut a row off.
    int rowsHeight = 0;
    for (const auto* row : named) {
        rowsHeight += row->sizeHint().height();
    }
    EXPECT_GE(shown->height(), rowsHeight);
    // And the card took the height it needs now: no wrapping text is cut short.
    finishFade();
    for (QLabel* label : card().findChildren<QLabel*>()) {
        // A wrapping label needs more height the narrower it is, so it is measured at the width it
        // was given. Hidden labels are left out because their size need not be up to date.
        if (label->wordWrap() && label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().toStdString();
        }
    }
    finishFade();
    testing::saveArtifact(window_.grab().toImage(), "running_app_prompt_disk_names");
}

}  // namespace
}  // namespace brivane::settings
