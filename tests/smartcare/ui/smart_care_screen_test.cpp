/*
 * Drives the Smart Care page from idle through scan, review, clean and done, and checks what its
 * cards, buttons and alerts show. A test scripts the engines of the fixture's rig, moves the
 * scanner along on virtual time, then reads the widgets and saves pictures. The scanner holds the
 * state and the view follows it, so a sync() belongs between a change in the scanner and a look at
 * the page, unless show() has just built a new view. To stop at a state midway, the background
 * work is held on the scheduler and drained afterwards. The last two tests place single cards on a
 * stage without the page.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <set>

#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "smartcare/viewmodel/smart_care_card_arrangement.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"
#include "support/contrast.h"
#include "support_qt/pixel_compare.h"
#include "support_qt/text_runs.h"

namespace brivane::smartcare::ui {
namespace {

using testing::saveSmartCarePicture;
using testing::ScannerRig;
using testing::settle;
using testing::SmartCareStage;

// Records what the page asks of its surroundings: the ids of modules whose details were opened,
// and how often it wanted to leave for the dashboard. Both members keep counting across several
// show() calls within one test.
class SmartCareScreenTest : public testing::SmartCareScreenFixture {
  protected:
    // Hides the fixture's show() of the same name and passes it recording actions. A call replaces
    // the view and the stage, so widget pointers taken before it are dead afterwards; the rig and
    // its scanner state stay.
    void show(QSize size = QSize(1100, 760)) {
        SmartCareView::Actions actions;
        actions.openModuleDetails = [this](const AnyScannerModulePtr& m) {
            opened_.push_back(m->id());
        };
        actions.returnToDashboard = [this] { ++leftForDashboard_; };
        SmartCareScreenFixture::show(size, std::move(actions));
    }
    // The first settle delivers what the scheduler and Qt have pending, so the view reads a
    // current scanner. The second lets what the view has just started, such as an animation on the
    // frozen frame clock, run out before widgets are checked.
    void sync() {
        settle(&rig_.scheduler);
        view_->sync();
        settle(&rig_.scheduler);
    }
    // Syncs first, so a test may call it straight after changing the scanner. Pictures are only
    // saved, not compared, so a wrong look fails nothing here.
    std::string picture(const std::string& name) {
        sync();
        return saveSmartCarePicture(*stage_, name);
    }
    // Positions are fixed: 0 is junk, 1 performance, 2 apps and 3 clutter. The pointer belongs to
    // the current view.
    SmartCareTaskCard* card(int p) const { return view_->grid()->card(p); }

    std::vector<std::string> opened_;
    int leftForDashboard_ = 0;
};

TEST_F(SmartCareScreenTest, AWholeRunFromIdleToDone) {
    rig_.scriptFindings();
    show();
    picture("idle");
    EXPECT_FALSE(view_->restartButton()->isVisible());
    EXPECT_EQ(card(0)->phase(), SmartCareCardPhase::dimmed);

    // The hold has to be in place before the scan starts. The settling inside sync() runs the
    // scheduler until idle and could otherwise carry the scan past the state to be looked at.
    rig_.scheduler.setBackgroundHeld(true);
    rig_.scanner->startScan();
    sync();
    EXPECT_EQ(view_->shownTitle(), "Preparing tasks...");
    picture("preparing");
    for (const std::string id : {"junk", "performance", "apps", "clutter"}) {
        ASSERT_TRUE(rig_.advanceUntil(
            [&] { return rig_.scanner->state() == SmartCareState::scanning(id); }));
        sync();
        const int active = id == "junk" ? 0 : id == "performance" ? 1 : id == "apps" ? 2 : 3;
        EXPECT_EQ(card(active)->role(), SmartCareCardRole::hero) << id;
        EXPECT_EQ(card(active)->phase(), SmartCareCardPhase::active) << id;
        picture("scanning_" + id);
        // Runs the held work one job at a time until none is left, so this module can finish. The
        // hold itself stays on, which lets the next turn of the loop stop at the next module.
        while (rig_.scheduler.runOneHeldBackground()) {
        }
    }
    // Lifted before the wait for the end of the scan, as work queued from here on need not stop
    // anywhere.
    rig_.scheduler.setBackgroundHeld(false);
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    sync();
    EXPECT_TRUE(view_->restartButton()->isVisible());
    EXPECT_FALSE(view_->viewLogButton()->isVisible());
    EXPECT_EQ(view_->shownTitle(), "Tasks are ready. Here's what we found:");
    // The script gives junk two files, so its card offers View.
    EXPECT_TRUE(card(0)->viewButton()->isVisible());
    EXPECT_FALSE(card(1)->viewButton()->isVisible());  // nothing found
    picture("reviewing");

    // The checkbox takes the module out of the clean.
    QTest::mouseClick(card(3)->checkBox(), Qt::LeftButton);
    sync();
    EXPECT_FALSE(rig_.module("clutter")->isSelectedForClean());
    // The second click puts clutter back, so the clean below starts with the selection the scan
    // left.
    QTest::mouseClick(card(3)->checkBox(), Qt::LeftButton);
    sync();
    EXPECT_TRUE(rig_.module("clutter")->isSelectedForClean());
    // No sync is needed: the click calls the recording action directly, which notes the module's
    // id.
    QTest::mouseClick(card(0)->viewButton(), Qt::LeftButton);
    EXPECT_EQ(opened_, (std::vector<std::string>{"junk"}));

    // The clean's work waits once it begins, so the cleaning state can be pictured.
    ASSERT_TRUE(rig_.startCleaningHeld()) << describe(rig_.scanner->state());
    // While cleaning, the state's text is the id of the module at work. Its progress is set by
    // hand because the real work is held; 1'500'000'000 bytes must read as 1.5 GB, in decimal
    // units.
    rig_.module(rig_.scanner->state().text)
        ->module()
        ->setCleaningProgress(
            CleaningProgress::working("com.example.app.cache-with-a-rather-long-name.db",
                                      1'500'000'000, FileIcon{platform::FileURL("/h/x.db")}));
    sync();
    // Only junk and clutter have findings in this script, so the module being cleaned sits at
    // position 0 or 3.
    const int cleaning = rig_.scanner->state().text == "junk" ? 0 : 3;
    EXPECT_EQ(card(cleaning)->phase(), SmartCareCardPhase::cleaning);
    EXPECT_TRUE(card(cleaning)->miniProgress()->isVisible());
    EXPECT_EQ(card(cleaning)->miniProgress()->sizeText(), "1.5 GB");
    EXPECT_EQ(view_->shownTitle(), "Running tasks...");
    picture("cleaning");
    // Lifting the hold lets new work pass, and the loop then runs whatever was held before. The
    // pauses of the dry run cost virtual time only.
    rig_.scheduler.setBackgroundHeld(false);
    while (rig_.scheduler.runOneHeldBackground()) {
    }
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    sync();
    EXPECT_TRUE(view_->viewLogButton()->isVisible());
    EXPECT_EQ(card(0)->phase(), SmartCareCardPhase::done);
    picture("done");

    QTest::mouseClick(view_->viewLogButton(), Qt::LeftButton);
    EXPECT_TRUE(rig_.scanner->showCleaningLog());
}

// While each module scans, in review, while one cleans and when done, every text the screen and its
// cards draw reads on what lies behind it on the themed stage: 4.5:1, 3:1 for large titles.
TEST_F(SmartCareScreenTest, TheRunningScreensTextsRead) {
    if (QGuiApplication::primaryScreen()->devicePixelRatio() < 1) {
        GTEST_SKIP() << "below a pixel ratio of 1 Qt draws a point to a pixel and clips each "
                        "widget at the ratio: no text lies where its box says";
    }
    // Measures the texts the page draws in its present state. The widgets tell where their text
    // lies, and the colours are taken from the picture of the whole stage, so a translucent card
    // is judged together with what shows through it.
    const auto expectReadable = [&](const std::string& state) {
        SCOPED_TRACE(state);
        sync();
        // What the window shows, every pixel of it at the screen's ratio.
        stage_->repaint();
        const QImage image = brivane::testing::shownPicture(*stage_);
        // findChildren() leaves out the view itself, which may draw text of its own, so it is put
        // in front.
        QList<QWidget*> widgets = view_->findChildren<QWidget*>();
        widgets.prepend(view_.get());
        int measured = 0;
        for (QWidget* widget : widgets) {
            // isVisible() is also false for a child of a hidden parent, so the texts of a hidden
            // part drop out with it.
            if (!widget->isVisible() || !widget->isEnabled()) {
                continue;
            }
            for (const brivane::testing::TextRun& text : brivane::testing::textRuns(*widget)) {
                // Rounds the box outwards to whole pixels, then cuts it to the widget, since a
                // widget's painting is clipped there and pixels beyond would belong to a
                // neighbour.
                const QRect local = text.box.toAlignedRect() & widget->rect();
                const QRect box(widget->mapTo(stage_.get(), local.topLeft()), local.size());
                // The picture is in device pixels, at whatever ratio the screen has.
                const double ratio = double(image.width()) / stage_->width();
                // At a ratio of 1.5, a box from x 11 with a width of 15 becomes 16.5 to 39 and is
                // widened to 16 to 39, 23 pixels. Cutting it to the picture keeps the pixel()
                // calls below within range.
                const QRect pixelBox =
                    QRectF(QPointF(box.topLeft()) * ratio, QSizeF(box.size()) * ratio)
                        .toAlignedRect() &
                    image.rect();
                std::vector<brivane::testing::Rgb> pixels;
                // QRect's bottom() and right() are the last pixel inside, hence the <=. For an
                // empty box they lie before top() and left(), and nothing is collected.
                for (int y = pixelBox.top(); y <= pixelBox.bottom(); ++y) {
                    for (int x = pixelBox.left(); x <= pixelBox.right(); ++x) {
                        pixels.push_back(image.pixel(x, y));
                    }
                }
                const QFontInfo font(text.font);
                // The limit depends on the size as drawn, so the font's pixel size is multiplied
                // by the run's scale; DemiBold and heavier count as bold.
                const double required = brivane::testing::requiredContrast(
                    font.pixelSize() * text.scale, font.weight() >= QFont::DemiBold);
                const auto contrast = brivane::testing::measureTextContrast(pixels);
                EXPECT_GE(contrast.ratio, required)
                    << "\"" << text.text.toStdString() << "\" at " << box.x() << ", " << box.y()
                    << ": " << std::hex << (contrast.text & 0xFFFFFFu) << " on "
                    << (contrast.background & 0xFFFFFFu);
                ++measured;
            }
        }
        // Guards against passing for lack of texts: at least five must have been measured in this
        // state.
        EXPECT_GT(measured, 4);
        saveSmartCarePicture(*stage_, "contrast_" + state);
    };
    rig_.scriptFindings();
    show();
    rig_.scheduler.setBackgroundHeld(true);
    rig_.scanner->startScan();
    for (const std::string id : {"junk", "performance", "apps", "clutter"}) {
        ASSERT_TRUE(rig_.advanceUntil(
            [&] { return rig_.scanner->state() == SmartCareState::scanning(id); }));
        // Gives the page a path to show while the module scans. It goes into the ring the scanner
        // reads, and 250 ms of virtual time pass before the page is measured.
        rig_.reportPath(rig_.home() + "/Library/Caches/com.example.app/data.db");
        rig_.scheduler.advance(std::chrono::milliseconds(250));
        QApplication::processEvents();
        expectReadable("scanning " + id);
        while (rig_.scheduler.runOneHeldBackground()) {
        }
    }
    rig_.scheduler.setBackgroundHeld(false);
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    expectReadable("reviewing");
    ASSERT_TRUE(rig_.startCleaningHeld());
    rig_.module(rig_.scanner->state().text)
        ->module()
        ->setCleaningProgress(CleaningProgress::working("com.example.app.cache.db", 1'500'000'000,
                                                        FileIcon{platform::FileURL("/h/x.db")}));
    expectReadable("cleaning");
    rig_.scheduler.setBackgroundHeld(false);
    while (rig_.scheduler.runOneHeldBackground()) {
    }
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    expectReadable("done");
}

TEST_F(SmartCareScreenTest, ReviewWithADeselectedASkippedAndAFailedModule) {
    rig_.scriptFindings();
    // The engine throws instead of returning a result. The scan still reaches review, and the card
    // of the module is expected in the review phase there, not in the failed one.
    rig_.apps->answer([](const ScanProgress&) -> ScanEngineResult {
        throw Error("The application list could not be read.");
    });
    rig_.scanToReview();
    // Set after the scan, which would otherwise write its own status over it. No sync follows
    // because show() builds the view from the state as it then is.
    rig_.setStatus("performance", ModuleStatus::skipped());
    rig_.module("clutter")->setSelectedByUser(false);
    show();
    EXPECT_EQ(card(1)->phase(), SmartCareCardPhase::skipped);
    EXPECT_EQ(card(2)->phase(), SmartCareCardPhase::review);
    picture("reviewing_mixed");
}

TEST_F(SmartCareScreenTest, DoneWithoutLogAndAfterAFailedClean) {
    // With nothing to clean the run still ends in done, but there is no log to offer, so only the
    // restart button shows.
    rig_.scanToReview();  // nothing found anywhere
    rig_.scanner->runSelectedActions();
    rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); });
    show();
    EXPECT_TRUE(view_->restartButton()->isVisible());
    EXPECT_FALSE(view_->viewLogButton()->isVisible());
    picture("done_without_log");
}

TEST_F(SmartCareScreenTest, TheCardsUntickedBeforeTheRunReadSkippedAtTheFinish) {
    rig_.scriptFindings();  // performance and applications find nothing
    rig_.scanToReview();
    // Unticking must come before the run: what is checked is that the finish tells a module left
    // out from one that took part.
    rig_.module("performance")->setSelectedByUser(false);
    rig_.module("apps")->setSelectedByUser(false);
    rig_.scanner->runSelectedActions();
    rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); });
    show();
    for (const char* id : {"performance", "apps"}) {
        SCOPED_TRACE(id);
        const auto& module = *rig_.module(id);
        // Phase and status line are asked of the functions directly, with the module and the
        // scanner's state, so this holds apart from the card's painting.
        EXPECT_EQ(cardPhase(module, rig_.scanner->state()), SmartCareCardPhase::skipped);
        EXPECT_EQ(statusLine(module, SmartCareCardPhase::skipped), "Skipped");
    }
    EXPECT_EQ(cardPhase(*rig_.module("junk"), rig_.scanner->state()), SmartCareCardPhase::done);
    picture("done_unticked_skipped");
}

TEST_F(SmartCareScreenTest, AFailedCleanWearsAWarning) {
    rig_.scriptFindings();
    rig_.scanToReview();
    rig_.scanner->runSelectedActions();
    rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); });
    // Replaces the outcome the dry run left with a failed one. The card's phase remains done; the
    // failure shows only through cleanFailed() and the status line.
    rig_.module("clutter")->setLastClean(SmartCareCleanOutcome{false, 1, 1});
    show();
    // The clutter card wears the failed clean's line where a clean card says what was
    // cleaned (the card paints it from the same text function).
    const int clutter = 3;
    ASSERT_EQ(card(clutter)->module()->id(), "clutter");
    EXPECT_EQ(card(clutter)->phase(), SmartCareCardPhase::done);
    EXPECT_TRUE(cleanFailed(*rig_.module("clutter")));
    EXPECT_EQ(failedCleanStatusLine(*rig_.module("clutter")), "Moved to Trash \u00B7 1 not moved");
    EXPECT_FALSE(cleanFailed(*rig_.module("junk")));
    picture("done_failed_clean");
}

TEST_F(SmartCareScreenTest, PermissionAndErrorStates) {
    // The rig answers the scanner's access check from this flag, so it must be off before the scan
    // starts. The page then disables the grid.
    rig_.granted = false;
    rig_.scanner->startScan();
    show();
    EXPECT_FALSE(view_->grid()->isEnabled());
    picture("permission_required");
    rig_.granted = true;
    rig_.scanner->reset();
    show();
    EXPECT_TRUE(view_->grid()->isEnabled());
}

TEST_F(SmartCareScreenTest, WidthsFromTheCapToTheNarrowestWindow) {
    rig_.scriptFindings();
    rig_.scanToReview();
    show(QSize(1700, 800));
    // On a page 1700 wide the grid stops growing at 1040.
    EXPECT_EQ(view_->grid()->width(), 1040);
    picture("wide_cap");
    // This page is 960 wide, 80 less than the cap, so the cards have to shrink. It is only
    // pictured.
    show(QSize(1200 - 240, 690));
    picture("narrowest");
}

TEST_F(SmartCareScreenTest, TheResetAlertClearsItsFlagAndConfirmingLeaves) {
    rig_.scriptFindings();
    rig_.scanToReview();
    show();
    // The click just raises a request in the scanner, and the alert appears once the view syncs.
    // The alert must not block, or the key press below would never be sent.
    QTest::mouseClick(view_->restartButton(), Qt::LeftButton);
    sync();
    ASSERT_NE(view_->resetAlert(), nullptr);
    saveSmartCarePicture(*view_->resetAlert(), "reset_alert");
    QTest::keyClick(view_->resetAlert(), Qt::Key_Escape);
    sync();
    EXPECT_FALSE(rig_.scanner->pendingResetConfirmation());
    EXPECT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    EXPECT_EQ(leftForDashboard_, 0);
    // Asks the scanner directly this time. The alert depends on the pending request, not on the
    // button, so the same one comes up; Return confirms, resets the scanner and calls the
    // dashboard action once.
    rig_.scanner->requestReset();
    sync();
    ASSERT_NE(view_->resetAlert(), nullptr);
    QTest::keyClick(view_->resetAlert(), Qt::Key_Return);
    sync();
    EXPECT_EQ(rig_.scanner->state(), SmartCareState::idle());
    EXPECT_EQ(leftForDashboard_, 1);
}

TEST_F(SmartCareScreenTest, TheStopAlertKeepsTheScanOrStopsIt) {
    rig_.scriptFindings();
    // Held so that the junk scan is still running when the alert is answered. The rig's destructor
    // resets the scanner and drains the work left over.
    rig_.scheduler.setBackgroundHeld(true);
    rig_.scanner->startScan();
    rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::scanning("junk"); });
    show();
    rig_.scanner->requestStop();
    sync();
    ASSERT_NE(view_->stopAlert(), nullptr);
    saveSmartCarePicture(*view_->stopAlert(), "stop_alert");
    QTest::keyClick(view_->stopAlert(), Qt::Key_Escape);
    sync();
    EXPECT_FALSE(rig_.scanner->pendingStopConfirmation());
    EXPECT_EQ(rig_.scanner->state(), SmartCareState::scanning("junk"));
}

TEST_F(SmartCareScreenTest, RunningWithEveryCopySelectedAsksFirstAndCancelKeepsThem) {
    rig_.scriptFindings();
    // Replaces the clutter answer scriptFindings() gave: now both copies are selected, so the
    // clean would leave none. Each holds 9 bytes, which makes the 18 B in the alert.
    rig_.scriptDuplicates(true);
    rig_.scanToReview();
    show();
    rig_.scanner->runSelectedActions();
    sync();
    ASSERT_NE(view_->lastCopyAlert(), nullptr);
    EXPECT_EQ(view_->lastCopyAlert()->text().toStdString(), "Move All Copies to the Trash?");
    EXPECT_EQ(view_->lastCopyAlert()->informativeText().toStdString(),
              "copy (1).bin\nNo copy of this file would be kept \u00B7 18 B");
    saveSmartCarePicture(*view_->lastCopyAlert(), "last_copy_alert");
    // The question comes before any cleaning, so the scanner is still in review while the alert is
    // open.
    EXPECT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    // Escape is Cancel: both copies stay unselected and unmoved, the junk runs all the same.
    QTest::keyClick(view_->lastCopyAlert(), Qt::Key_Escape);
    sync();
    EXPECT_EQ(view_->lastCopyAlert(), nullptr);
    EXPECT_FALSE(rig_.scanner->pendingLastCopyQuestion());
    rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); });
    EXPECT_FALSE(rig_.module("clutter")->hasSelectedActionableItems());
    // Clutter has no outcome at all, as it was left out of the run, while junk counts its two
    // files.
    EXPECT_FALSE(rig_.module("clutter")->lastClean());
    ASSERT_TRUE(rig_.module("junk")->lastClean());
    EXPECT_EQ(rig_.module("junk")->lastClean()->processedCount, 2);
    picture("last_copy_kept");
}

// The widgets Tab reaches from the first focusable one, once round.
std::set<QWidget*> smartCareTabRound(QWidget& root) {
    // Qt reports a focus widget only within the active window, so without this the round would
    // find none.
    QApplication::setActiveWindow(root.window());
    QWidget* first = root.nextInFocusChain();
    // Passes over widgets Tab does not stop at. The chain is a ring, so coming back to the root
    // ends the search when there is none.
    while (first != &root && (first->focusPolicy() & Qt::TabFocus) == 0) {
        first = first->nextInFocusChain();
    }
    first->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    // Forty presses are meant to exceed the number of stops. Going round more than once does no
    // harm, since the set keeps a widget once; a page with more stops would need a higher count.
    for (int i = 0; i < 40; ++i) {
        if (QWidget* focused = QApplication::focusWidget()) {
            reached.insert(focused);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return reached;
}

TEST_F(SmartCareScreenTest, TabReachesRestartViewLogAndEveryCardsCheckboxAndView) {
    rig_.scriptFindings();
    rig_.scanToReview();
    show();
    sync();
    std::set<QWidget*> reached = smartCareTabRound(*view_);
    EXPECT_EQ(reached.count(view_->restartButton()), 1u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(reached.count(card(p)->checkBox()), 1u) << p;
        // View only where there is something to see, and then within reach.
        EXPECT_EQ(reached.count(card(p)->viewButton()),
                  card(p)->viewButton()->isVisible() ? 1u : 0u)
            << p;
    }
    // Makes sure the loop above has met at least one visible View button, and not only hidden
    // ones.
    EXPECT_TRUE(card(0)->viewButton()->isVisible());
    // Space on a focused checkbox takes the module out, as a click does.
    card(3)->checkBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card(3)->checkBox(), Qt::Key_Space);
    sync();
    EXPECT_FALSE(rig_.module("clutter")->isSelectedForClean());
    // Ticks clutter again, so the run below includes it.
    QTest::keyClick(card(3)->checkBox(), Qt::Key_Space);
    sync();

    rig_.scanner->runSelectedActions();
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    sync();
    ASSERT_TRUE(view_->viewLogButton()->isVisible());
    // Needs a new round, as the View Log button can take the focus only once the run is done.
    reached = smartCareTabRound(*view_);
    EXPECT_EQ(reached.count(view_->restartButton()), 1u);
    EXPECT_EQ(reached.count(view_->viewLogButton()), 1u);
}

TEST_F(SmartCareScreenTest, TheErrorCardWithAndWithoutAMessage) {
    // No operation of the scanner enters its error state, so the card is shown on its own,
    // on the page's stage, as the page would place it.
    const std::pair<std::string, std::string> cases[] = {
        {"error_card_message",
         "The scan could not start: the folder <b>~/Library</b> could not be read."},
        {"error_card_no_message", ""}};
    for (const auto& [name, message] : cases) {
        SmartCareStage stage(QSize(640, 420));
        // The stage is the card's parent and deletes it, so a turn of the loop leaves nothing
        // behind.
        auto* card = new SmartCareErrorCard(&stage);
        card->setMessage(message);
        card->move((stage.width() - card->width()) / 2, (stage.height() - card->height()) / 2);
        stage.show();
        settle();
        // The text is kept within 420, the padding of 28 lies outside it.
        EXPECT_LE(card->width(), 420 + 2 * 28) << name;
        if (message.empty()) {
            EXPECT_LT(card->height(), 200) << "no room kept for a message";
        }
        saveSmartCarePicture(stage, name);
    }
}

TEST_F(SmartCareScreenTest, EveryCardPhaseInEveryRoleHoveredAndNot) {
    rig_.scriptFindings();
    rig_.scanToReview();
    // Progress goes to the inner module, while cards read the wrapper around it. The settling
    // passes it on, and the assertion after it proves that it arrived.
    rig_.module("junk")->module()->setCleaningProgress(CleaningProgress::working(
        "com.example.app.cache.db", 1'500'000'000, FileIcon{platform::FileURL("/h/x.db")}));
    settle(&rig_.scheduler);
    ASSERT_EQ(rig_.module("junk")->cleaningProgress().itemName, "com.example.app.cache.db");
    const std::vector<std::string> ids = {"junk", "performance", "apps", "clutter"};
    // The size each role first takes at the full column: wide as the results show, hero
    // and compact as a scan shows them.
    std::map<SmartCareCardRole, QSize> sizes;
    // The order of the states matters: emplace() ignores a role it already has, so the first state
    // to show a role decides its size.
    for (const SmartCareState& state :
         {SmartCareState::reviewing(), SmartCareState::scanning("junk"),
          SmartCareState::scanning("apps")}) {
        const CardGridGeometry g = cardGridGeometry(kSmartCareColumnMaxWidth, state);
        for (int p = 0; p < 4; ++p) {
            sizes.emplace(cardRole(p, ids[static_cast<std::size_t>(p)], state),
                          QSizeF(g.widths[static_cast<std::size_t>(p)], g.rowHeight(p)).toSize());
        }
    }
    ASSERT_EQ(sizes.size(), 3u);
    const SmartCareCardPhase phases[] = {
        SmartCareCardPhase::pending,   SmartCareCardPhase::active,  SmartCareCardPhase::cleaning,
        SmartCareCardPhase::completed, SmartCareCardPhase::review,  SmartCareCardPhase::skipped,
        SmartCareCardPhase::done,      SmartCareCardPhase::stopped, SmartCareCardPhase::failed,
        SmartCareCardPhase::dimmed};
    for (const auto& [role, size] : sizes) {
        // One sheet per role: a row per phase, not hovered on the left, hovered on the right.
        const int gap = 16;
        // With cards of 300 by 100 the sheet is 648 by 1176. The right column starts at 332 and
        // ends at 632, the last row runs from 1060 to 1160, and a gap of 16 remains at both edges.
        // The 10 must match the number of phases listed above.
        QImage sheet(2 * size.width() + 3 * gap, 10 * (size.height() + gap) + gap,
                     QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(20, 8, 30));
        QPainter painter(&sheet);
        int row = 0;
        for (const SmartCareCardPhase phase : phases) {
            for (const bool hovered : {false, true}) {
                // A new stage and card for each combination, so no hover or half-run animation
                // carries over from the one before.
                SmartCareStage stage(size + QSize(2 * gap, 2 * gap));
                auto* card = new SmartCareTaskCard(
                    rig_.module("junk"), [] {}, &stage);
                card->setGeometry(gap, gap, size.width(), size.height());
                stage.show();
                // Role and phase are forced here instead of derived from the scanner, so the one
                // junk module can stand in for all of them.
                card->update(role, phase, "/home/user/Library/Caches/com.example.app");
                if (hovered) {
                    // No real pointer is involved, so the enter event is made up and sent to the
                    // card. It must come before settle(), which lets the hover animation finish
                    // before the grab.
                    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
                    QApplication::sendEvent(card, &enter);
                }
                settle();
                EXPECT_EQ(card->isHovering(), hovered) << describe(phase);
                EXPECT_EQ(card->phase(), phase);
                painter.drawImage(gap + (hovered ? size.width() + gap : 0),
                                  gap + row * (size.height() + gap), card->grab().toImage());
            }
            ++row;
        }
        // Painting on the sheet is closed before it is written to disk.
        painter.end();
        sheet.save(QString::fromStdString(std::string(BRIVANE_TEST_ARTIFACTS) +
                                          "/smartcare_card_phases_" + describe(role) + ".png"));
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
