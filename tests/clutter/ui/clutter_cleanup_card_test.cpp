/*
 * Drives the cleanup card through a whole clean-up: the countdown, the run, the results with their
 * log, and the question asked before the last copies go. Most tests hand a made-up presentation to
 * the view model and read the card's labels and buttons. The copies test goes through
 * removeSelected() instead, and files reach the fake trash as the fake scheduler's time moves on.
 * Animation can be checked at exact instants because the fixture freezes the shared frame clock
 * and the tests advance it themselves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTest>

#include "app/kit/row_item_model.h"
#include "clutter/ui/clutter_cleanup_card.h"
#include "clutter_ui_test_support.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::FakeClutter;
using testing::savePicture;
using testing::settleClutter;
using Phase = ClutterCleanupPresentation::Phase;

// Makes one result without touching the disk. The id comes from the name, so names must differ
// within a run for the ids to differ; a reason is set just for failures.
ClutterCleanupPresentation::Outcome cardOutcome(const std::string& name, bool success,
                                                std::int64_t size) {
    ClutterCleanupPresentation::Outcome outcome;
    outcome.id = platform::FileURL("/home/u/Downloads/" + name);
    outcome.name = name;
    outcome.parentDisplayName = "Downloads";
    outcome.size = size;
    outcome.success = success;
    if (!success)
        outcome.error =
            "The file changed since the scan and was left in place. It was not moved "
            "to the Trash, and nothing else was touched.";
    return outcome;
}

// Holds the view model, a fake behind it and one card at a time. The clock is shared by the whole
// process, so the destructor must unfreeze it or later tests would run on stopped time.
class CleanupCardTest : public ::testing::Test {
  protected:
    CleanupCardTest() {
        clutterApplication();
        kit::FrameClock::shared().freeze(1000);
    }
    ~CleanupCardTest() override { kit::FrameClock::shared().unfreeze(); }

    // The card over the presentation, on a stage the size of the window's page; a new
    // stage for a new run.
    void show(ClutterCleanupPresentation presentation) {
        // Without a stage this is a new run, so the old presentation is cleared first and the new
        // one cannot pass for its continuation. With a stage, the same card goes on from one phase
        // to the next.
        if (stage == nullptr)
            vm->setCleanupPresentation(std::nullopt);
        vm->setCleanupPresentation(std::move(presentation));
        if (stage == nullptr) {
            stage = std::make_unique<kit::testing::Stage>(QSize(1248, 780), ThemeColor::clutter);
            // The stage is the card's parent and deletes it, so after stage.reset() the card
            // pointer is stale until the next show().
            card = new ClutterCleanupCard(vm, stage.get());
            card->resize(stage->size());
            stage->show();
        }
        settleClutter();
    }

    // Describes a run that has ended. A total above removed + failed stands for a stopped run:
    // finished(2, 0, 12) leaves 10 items untouched. Failed items count as processed but add no
    // bytes, so finished(12, 0, 12) holds 60,000,000.
    static ClutterCleanupPresentation finished(int removed, int failed, int total) {
        ClutterCleanupPresentation p;
        p.category = ClutterManagerCategory::downloads;
        p.totalItems = total;
        p.processedItems = removed + failed;
        for (int i = 0; i < removed; ++i) {
            p.outcomes.push_back(
                cardOutcome("archive-" + std::to_string(i) + ".zip", true, 5'000'000));
            p.processedBytes += 5'000'000;
        }
        for (int i = 0; i < failed; ++i)
            p.outcomes.push_back(
                cardOutcome("locked-" + std::to_string(i) + ".dmg", false, 800'000));
        // A single failure is enough for completedWithErrors, however many items were moved.
        p.phase = failed > 0 ? Phase::completedWithErrors() : Phase::completed();
        return p;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // stage and its card go before the view model they use, and the home folder is given back
    // last.
    brivane::testing::ScopedHome home;
    FakeClutter fake;
    std::shared_ptr<ClutterViewModel> vm = fake.make();
    std::unique_ptr<kit::testing::Stage> stage;
    ClutterCleanupCard* card = nullptr;
};

TEST_F(CleanupCardTest, TheCountdownThenTheRun) {
    ClutterCleanupPresentation p;
    p.phase = Phase::preparing(3);
    p.totalItems = 12;
    p.category = ClutterManagerCategory::downloads;
    show(p);
    // Labels are found by object name, so those names are part of what the tests rely on.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupTitle"))->text(),
              QStringLiteral("Moving to the Trash in 3 seconds..."));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupSeconds"))->text(),
              QStringLiteral("3 s"));
    // This presentation was given no total size, so the figure is zero although it counts 12
    // items.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupBytes"))->text(),
              QStringLiteral("0 B"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupPrimary"))->text(),
              QStringLiteral("About to move 12 items to the Trash"));
    // The seconds are shown whole, and without an application icon the row starts at its
    // text rather than after an empty square.
    const auto* seconds = card->findChild<QLabel*>(QStringLiteral("clutterCleanupSeconds"));
    EXPECT_GE(seconds->width(), seconds->sizeHint().width());
    // A precondition for the next two checks: with an application icon set, the row would rightly
    // show it and start further in.
    ASSERT_TRUE(qApp->windowIcon().isNull());
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("clutterCleanupAppIcon"))->isVisible());
    EXPECT_LE(card->findChild<QLabel*>(QStringLiteral("clutterCleanupPrimary"))->x(), 8);
    EXPECT_TRUE(card->stopButton()->isVisible());
    EXPECT_FALSE(card->doneButton()->isVisible());
    EXPECT_FALSE(card->logToggle()->isVisible());
    // The picture pulses and bobs on the clock's time while the run is active.
    EXPECT_TRUE(card->image()->isMoving());
    // The pose follows the clock's absolute time, not the time since the card appeared, so it can
    // be worked out from now() alone. The scale swings between 0.762 and 0.798, and the picture
    // moves up to 6 either way.
    const double t = kit::FrameClock::shared().now();
    EXPECT_NEAR(card->image()->pose().scale, 0.78 + 0.018 * std::sin(2.5 * t), 1e-9);
    EXPECT_NEAR(card->image()->pose().dy, 6 * std::sin(1.5 * t), 1e-9);
    savePicture(*stage, "clutter_cleanup_preparing");

    // Stop, from the keyboard, asks the run to stop.
    card->stopButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card->stopButton(), Qt::Key_Space);
    // Either result is a stop: the run may still be winding down with its cancellation set, or its
    // presentation may already be gone.
    EXPECT_TRUE(vm->cleanupCancellation() || !vm->cleanupPresentation());

    p.phase = Phase::running();
    p.currentItemName =
        "a-long-installer-name-that-goes-on-and-on-for-quite-a-while-v2.3.1-final.dmg";
    p.processedItems = 4;
    p.processedBytes = 1'250'000'000;
    // The stage is still there, so this moves the existing card from the countdown into the run
    // and does not build a second one.
    show(p);
    EXPECT_EQ(card->texts().title, "Moving files to the Trash...");
    EXPECT_EQ(card->texts().secondaryStatus, ClutterManagerCategory::downloads.title());
    EXPECT_TRUE(card->stopButton()->isVisible());
    savePicture(*stage, "clutter_cleanup_running");
}

TEST_F(CleanupCardTest, TheResultsTheirLogAndDone) {
    show(finished(12, 0, 12));
    EXPECT_EQ(card->texts().title, "Removal Complete");
    EXPECT_FALSE(card->stopButton()->isVisible());
    EXPECT_TRUE(card->doneButton()->isVisible());
    // The picture springs to its resting pose, then the clock lets it be.
    kit::FrameClock::shared().advance(3);
    EXPECT_FALSE(card->image()->isMoving());
    // A spring only draws near its resting pose, so these tolerances are wider than the 1e-9 used
    // for the sine above.
    EXPECT_NEAR(card->image()->pose().scale, 1.18, 1e-3);
    EXPECT_NEAR(card->image()->pose().dx, -28, 1e-2);
    savePicture(*stage, "clutter_cleanup_completed");

    // 1,204 moved and 3 refused: one card, a new presentation.
    stage.reset();
    // The card went with its stage. The missing stage makes show() build both again, so the
    // results appear as a new run.
    card = nullptr;
    show(finished(1204, 3, 1207));
    EXPECT_EQ(card->texts().primaryStatus, "Succeeded 1,204 · Failed 3");
    savePicture(*stage, "clutter_cleanup_completed_with_errors");

    // The log is a list over the view model's rows, no widget per outcome.
    card->logToggle()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card->logToggle(), Qt::Key_Space);
    settleClutter();
    EXPECT_TRUE(card->isShowingLog());
    EXPECT_EQ(card->texts().title, "Clutter Log");
    EXPECT_EQ(card->logToggle()->text(), QStringLiteral("Hide Log"));
    ASSERT_TRUE(card->log()->isVisible());
    auto* rows = qobject_cast<kit::RowItemModel*>(card->log()->model());
    ASSERT_NE(rows, nullptr);
    // One row for each outcome, 1,204 + 3, while the height stays within 240: the rows scroll and
    // the card does not grow with them.
    EXPECT_EQ(rows->rowCount(), 1207);
    EXPECT_LE(card->log()->height(), 240);
    savePicture(*stage, "clutter_cleanup_log");

    // Tab goes between the log toggle and Done; Return is Done.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), card->doneButton());
    // Done clears the presentation in the view model, so the run is over there too and the card is
    // not merely hidden.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(vm->cleanupPresentation());
}

TEST_F(CleanupCardTest, TheLogToggleSwapsRowAndLogWithAnEaseOfAFifthOfASecond) {
    show(finished(2, 1, 3));
    EXPECT_EQ(card->logSwapOpacity(), 1);
    // The frozen clock's time since the press, and how far the incoming part has faded in.
    struct Step {
        double at;
        double low, high;
    };
    // The bounds rule out a straight line. After a quarter of the time it would stand at 0.25,
    // above the 0.2 allowed, and after three quarters at 0.75, below the 0.8 required; an ease is
    // slow at both ends and passes 0.5 in the middle.
    const Step steps[] = {
        {0, 0, 0.001}, {0.05, 0.02, 0.2}, {0.1, 0.49, 0.51}, {0.15, 0.8, 0.98}, {0.2, 1, 1}};
    // The second press goes back to the row. The opacity is that of whichever part comes in, so it
    // starts from 0 again and the same steps apply.
    for (const bool towardsLog : {true, false}) {
        QTest::mouseClick(card->logToggle(), Qt::LeftButton);
        // The state and the log's visibility switch at the press, before the fade has moved at
        // all.
        EXPECT_EQ(card->isShowingLog(), towardsLog);
        EXPECT_EQ(card->log()->isVisible(), towardsLog);
        double moved = 0;
        for (const Step& step : steps) {
            // advance() takes a difference, so moved keeps the time already reached: the steps
            // advance by 0 and then four times by 0.05.
            kit::FrameClock::shared().advance(step.at - moved);
            moved = step.at;
            EXPECT_GE(card->logSwapOpacity(), step.low) << step.at;
            EXPECT_LE(card->logSwapOpacity(), step.high) << step.at;
        }
    }
}

TEST_F(CleanupCardTest, ADryRunAndAStoppedRunSayWhatHappened) {
    // The countdown's figure is what its items hold, and its seconds say they are seconds.
    ClutterCleanupPresentation countdown;
    countdown.phase = Phase::preparing(2);
    countdown.totalItems = 3;
    // This is 55 x 1024 x 1024 bytes. The card counts in decimal megabytes, so 57.67 rounds to 58
    // MB; binary units would give 55.
    countdown.totalBytes = 57'671'680;
    countdown.isDryRun = true;
    show(countdown);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupBytes"))->text(),
              QStringLiteral("58 MB"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupSeconds"))->text(),
              QStringLiteral("2 s"));
    savePicture(*stage, "clutter_cleanup_dry_run_countdown");

    stage.reset();
    ClutterCleanupPresentation dry = finished(3, 0, 3);
    // The outcomes still say three items succeeded. This flag alone changes the title and makes
    // the second line say that nothing was moved.
    dry.isDryRun = true;
    show(dry);
    EXPECT_EQ(card->texts().title, "Dry Run Complete");
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupSecondary"))->text(),
              QStringLiteral("Nothing was moved (dry run)"));
    savePicture(*stage, "clutter_cleanup_dry_run");

    stage.reset();
    // The phase is plain completed, so the stop shows just in the counts: 12 in total less 2
    // processed leaves 10.
    show(finished(2, 0, 12));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("clutterCleanupSecondary"))->text(),
              QStringLiteral("Stopped; 10 items were left in place"));
    savePicture(*stage, "clutter_cleanup_stopped");
}

TEST_F(CleanupCardTest, TakingEveryCopyAsksWithCancelAndMoveAllCopies) {
    // Two groups taken whole, one of them named with a right-to-left override.
    std::vector<ClutterFileItem> copies;
    for (const char* name : {"Documents/contract.pdf", "Downloads/contract.pdf",
                             "Pictures/evil\u202Egpj.exe", "Desktop/evil\u202Egpj.exe"}) {
        // The size is read before the push, so the first two files form group c and the next two
        // group e.
        const std::string group = copies.size() < 2 ? "c" : "e";
        copies.push_back(
            testing::clutterFinding(home, name, 2000, ClutterFileKind::duplicate, group));
    }
    ClutterReport report;
    report.duplicates = copies;
    vm->setReport(report);
    std::set<platform::FileURL> all;
    for (const auto& copy : copies)
        all.insert(copy.url);
    // With each copy of both groups selected, none would be left behind. That is what makes
    // removeSelected() ask first; a selection of downloads goes straight to its countdown.
    vm->setSelectedItemURLs(all);
    // Built here and not through show(), which would set a presentation of its own; this one has
    // to come from removeSelected().
    stage = std::make_unique<kit::testing::Stage>(QSize(1248, 780), ThemeColor::clutter);
    card = new ClutterCleanupCard(vm, stage.get());
    card->resize(stage->size());
    stage->show();

    // Two rounds also show that a refusal leaves the view model able to ask again.
    for (const bool viaKeyboard : {true, false}) {
        SCOPED_TRACE(viaKeyboard ? "Escape" : "Cancel clicked");
        vm->removeSelected(ClutterManagerCategory::duplicates);
        settleClutter();
        ASSERT_TRUE(vm->cleanupPresentation());
        EXPECT_EQ(card->texts().title, "Move All Copies to the Trash?");
        const QString primary =
            card->findChild<QLabel*>(QStringLiteral("clutterCleanupPrimary"))->text();
        EXPECT_TRUE(primary.startsWith(QStringLiteral("contract.pdf"))) << primary.toStdString();
        // The name from disk shows its override spelled out, not obeyed.
        EXPECT_FALSE(primary.contains(QChar(0x202E)));
        EXPECT_TRUE(card->cancelButton()->isVisible());
        EXPECT_TRUE(card->moveAllCopiesButton()->isVisible());
        EXPECT_EQ(card->moveAllCopiesButton()->text(), QStringLiteral("Move All Copies"));
        EXPECT_FALSE(card->stopButton()->isVisible());
        EXPECT_FALSE(card->doneButton()->isVisible());
        // The safe answer has the focus, and Return gives it too.
        EXPECT_EQ(QApplication::focusWidget(), card->cancelButton());
        if (viaKeyboard) {
            savePicture(*stage, "clutter_cleanup_asks_before_every_copy");
            QTest::keyClick(card->cancelButton(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(vm->cleanupPresentation());
        // Five seconds is longer than the three-second countdown, so a removal that had started in
        // spite of the refusal would have reached the trash by now. The selection must survive as
        // well.
        fake.scheduler->advanceSeconds(5);
        fake.scheduler->drain();
        EXPECT_TRUE(fake.trashed.empty());
        EXPECT_EQ(vm->selectedItemURLs(), all);
    }
    // Return does not move them either; only the button does.
    vm->removeSelected(ClutterManagerCategory::duplicates);
    settleClutter();
    QTest::keyClick(card->cancelButton(), Qt::Key_Return);
    EXPECT_FALSE(vm->cleanupPresentation());
    vm->removeSelected(ClutterManagerCategory::duplicates);
    settleClutter();
    // Agreeing does not skip the countdown: it starts at three seconds with Stop on offer, and the
    // four files go once that time has passed.
    QTest::mouseClick(card->moveAllCopiesButton(), Qt::LeftButton);
    settleClutter();
    ASSERT_TRUE(vm->cleanupPresentation());
    EXPECT_EQ(vm->cleanupPresentation()->phase, Phase::preparing(3));
    EXPECT_TRUE(card->stopButton()->isVisible());
    EXPECT_FALSE(card->moveAllCopiesButton()->isVisible());
    fake.scheduler->advanceSeconds(3);
    fake.scheduler->drain();
    settleClutter();
    EXPECT_EQ(fake.trashed.size(), 4u);
}

}  // namespace
}  // namespace brivane::clutter_ui
