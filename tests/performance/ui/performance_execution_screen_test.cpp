/*
 * Plays scripted runs through the execution screen and checks what each stage shows: the rows, the
 * bar, the buttons, the outcome, the recap and the use of the frame clock. A test that scripts its
 * run does so through services.runBatch or the outcomes table before it calls create() and
 * startExecution(). After that, scheduler->drain() lets the batch run while the screen still shows
 * it as running, and scheduler->advance(2) carries it past the minimum time to its outcome. A view
 * that is already up gets refresh() and settled() before its outcome is read; a view made after
 * the advance shows the outcome from the start.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "app/kit/paragraph_label.h"
#include "app/kit/popover.h"
#include "performance/ui/performance_execution_view.h"
#include "performance/ui/performance_optimization_view.h"
#include "performance/ui/performance_widgets.h"
#include "performance_ui_fixture.h"
#include "support_qt/tab_round.h"
#include "support_qt/text_fit.h"
#include "support_qt/text_runs.h"

namespace brivane::performance::ui::testing {
namespace {

using viewmodel_test::makeResult;
using viewmodel_test::makeTask;
using Kind = PerformanceTaskKind;
using Category = PerformanceDetailCategory;
using Outcome = PerformanceExecutionOutcome;
using Event = PerformanceTaskExecutionEvent;

// Adds lookups by object name and by row to the shared fixture. GoogleTest builds a new fixture
// object for each test, so a runBatch set in one test does not carry over to the next.
class ExecutionScreen : public ScreenFixture {
  protected:
    // Makes a new view on each call, so a test keeps the pointer it gets and reuses it across
    // refresh() rather than calling this again. The view has no parent yet; picture() is what puts
    // it on show.
    PerformanceExecutionProgressView* screen() {
        return new PerformanceExecutionProgressView(viewModel);
    }
    // Searches the whole tree below the view by object name, so it works as well on the root view
    // and on the recap popover. It gives null when no button has that name, and callers use the
    // result unchecked unless they assert on it.
    QAbstractButton* button(QWidget* view, const char* name) {
        return view->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // Collects the indicator's words from top to bottom, one entry per row. A row whose indicator
    // has no words gives an empty string, so positions in the result match positions in the batch.
    std::vector<std::string> rowStates(PerformanceExecutionTaskListPanel* panel) {
        std::vector<std::string> states;
        for (int row = 0; row < panel->model()->rowCount(); ++row)
            states.push_back(panel->indicator(row).text);
        return states;
    }
    // Reads the tooltip from the model instead of hovering over the row. A row without one gives
    // an invalid variant, which turns into an empty string, so isEmpty() is the test for "no
    // tooltip".
    QString toolTipOf(PerformanceExecutionTaskListPanel* panel, int row) {
        return panel->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    }
};

// The batch reports its progress and its result in one go, yet the screen must show them as two
// stages: the half-filled bar while the minimum time lasts, then the message as the headline.
TEST_F(ExecutionScreen, ASingleRAMReleaseRunsWithItsBarThenShowsItsOutcome) {
    // Half the target allocated, then the release's own message.
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback& progress,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        onEvent(Event::started(batch[0].id()));
        // 512 << 20 is 536,870,912 bytes and 1 << 30 is 1,073,741,824, exactly twice as much,
        // which is where the bar's expected fill of 0.5 comes from. The ull suffix keeps the
        // shifts in 64 bits.
        progress({PerformanceRAMReleaseProgress::Phase::allocating, 512ull << 20, 1ull << 30, 2});
        // The plan takes its id from the task in the batch, the same id that the started and
        // finished events carry, so the result belongs to the row that was started.
        PerformanceActionPlan::Parameters plan{.taskID = batch[0].id(),
                                               .action = PerformanceActionKind::releaseMemory,
                                               .safetyDecision = batch[0].safetyDecision()};
        PerformanceDryRunResult::Parameters result{PerformanceActionPlan(std::move(plan))};
        result.outcome = Outcome::executed;
        result.message = "Freed 1.2 GB of memory";
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        report.results.push_back(PerformanceDryRunResult(std::move(result)));
        // Sends the copy held by the report, because result was moved from on the line before. The
        // event and the report therefore tell the same outcome.
        onEvent(Event::finished(batch[0].id(), report.results.back()));
        return report;
    };
    create();
    ASSERT_TRUE(viewModel->startExecution(
        Category::maintenance, {makeTask({.kind = Kind::releaseRAM, .title = "Free RAM"})}, true));
    scheduler->drain();  // the batch ran; the minimum time holds the screen
    auto* view = screen();
    auto image = picture(view);
    auto* bar = view->findChild<PerformanceRAMProgressBar*>();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_NEAR(bar->fill(), 0.5, 0.01);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("runningCaption"))->text(),
              "Brivane is freeing available RAM through macOS memory recovery");
    EXPECT_TRUE(button(view, "stopButton")->isVisible());
    EXPECT_FALSE(button(view, "doneButton")->isVisible());
    save(image, "execution-single-running-ram");

    scheduler->advance(2);
    // The widgets found before the refresh are used again after it: bar must still be there and
    // merely be hidden, so a refresh has to update the view in place and not rebuild it.
    view->refresh();
    image = settled();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(view->findChild<kit::ParagraphLabel*>(QStringLiteral("singleTaskHeadline"))->text(),
              "Freed 1.2 GB of memory");
    // The release's message has become the headline, so the block that lists a task's output lines
    // stays hidden.
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("artifactBlock"))->isVisible());
    EXPECT_TRUE(button(view, "doneButton")->isVisible());
    EXPECT_TRUE(button(view, "viewLogButton")->isVisible());
    save(image, "execution-single-completed-ram");
}

// Output lines are shown one label each, up to five, with a sixth label counting the rest. Blank
// lines do not take up one of the five places.
TEST_F(ExecutionScreen, ACompletedTaskListsFiveArtifactLinesAndTheRest) {
    // The key must equal the task's title below. The message splits into eight lines, one of them
    // blank, which leaves seven: five are listed and 7 - 5 = 2 are left for the closing label.
    outcomes["Flush DNS cache"] = {Outcome::executed,
                                   "flushed mDNSResponder\n\nkilled dnscache\n  cleared resolver "
                                   "cache /var/run/resolv/an/exceedingly/long/path/that/does/not/"
                                   "fit/into/the/block/at/all.conf\nline four\nline five\nline "
                                   "six\nline seven"};
    create();
    ASSERT_TRUE(viewModel->startExecution(
        Category::maintenance, {makeTask({.kind = Kind::flushDNS, .title = "Flush DNS cache"})},
        true));
    scheduler->advance(2);
    auto* view = screen();
    const auto image = picture(view);
    std::vector<QString> lines;
    // Hidden labels share the object name, so the visibility check is needed for the count to be
    // that of the lines on screen.
    for (auto* line : view->findChildren<QLabel*>(QStringLiteral("artifactLine")))
        if (line->isVisible())
            lines.push_back(line->text());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "flushed mDNSResponder");
    // Index 2 is the long resolver path only if the blank line was dropped; had it been kept,
    // "killed dnscache" would stand here and there would be no ellipsis.
    EXPECT_TRUE(lines[2].contains(QChar(0x2026)));  // elided in the middle
    EXPECT_EQ(lines[5], QString::fromUtf8("\u2026and 2 more items"));
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("elapsedCaption"))->isVisible());
    save(image, "execution-single-completed-artifacts");
}

// Six tasks are left in six different conditions while the run is on, and the final tally must
// account for each of them, including those for which the report has no result.
TEST_F(ExecutionScreen, SeveralTasksShowEveryRowStateThenTheStatusAndTheRecap) {
    const char* titles[] = {"Flush DNS cache", "Reindex Spotlight",  "Clear font caches",
                            "Speed up Mail",   "Repair permissions", "Run maintenance scripts"};
    const Kind kinds[] = {Kind::flushDNS,    Kind::reindexSpotlight,      Kind::clearFontCaches,
                          Kind::speedUpMail, Kind::repairDiskPermissions, Kind::maintenance};
    std::vector<PerformanceTask> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(makeTask({.kind = kinds[i], .title = titles[i]}));
    // Done, failed with a reason, partial, running, skipped; the last not reached yet. The
    // two without a result end as failed.
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        const std::pair<Outcome, const char*> finished[] = {
            {Outcome::executed, ""},
            {Outcome::failed, "mdutil: Spotlight server is disabled on this volume."},
            {Outcome::partiallyExecuted, "2 of 3 caches"}};
        // Only the first three tasks get both events and a result in the report. The index also
        // picks the outcome, so finished[i] belongs to titles[i].
        for (int i = 0; i < 3; ++i) {
            onEvent(Event::started(batch[i].id()));
            auto result = makeResult(batch[i], finished[i].first, finished[i].second);
            onEvent(Event::finished(batch[i].id(), result));
            report.results.push_back(result);
        }
        // A start with no finish keeps row 3 running, and a skip with no start marks row 4 as
        // cancelled. Row 5 gets no event at all and stays pending.
        onEvent(Event::started(batch[3].id()));
        onEvent(Event::skipped(batch[4].id()));
        return report;
    };
    create();
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, tasks, true));
    scheduler->drain();
    auto* view = screen();
    auto image = picture(view);
    EXPECT_TRUE(view->taskList()->isVisible());
    // Words appear just for failed, partial and skipped rows. The done, running and pending rows
    // (0, 3 and 5) have none, so this check alone does not tell those three apart.
    EXPECT_EQ(rowStates(view->taskList()),
              (std::vector<std::string>{"", "Failed", "Partly completed", "", "Cancelled", ""}));
    // The tooltip carries the failure's reason, which the row's short "Failed" leaves out. Row 0
    // finished with an empty message and so has no tooltip.
    EXPECT_TRUE(toolTipOf(view->taskList(), 1)
                    .contains("mdutil: Spotlight server is disabled on this volume."));
    EXPECT_TRUE(toolTipOf(view->taskList(), 0).isEmpty());
    save(image, "execution-multi-running");

    scheduler->advance(2);
    view->refresh();
    // The outcome row comes in from the leading edge as the hero springs to its pose.
    kit::FrameClock::shared().advance(0.1);
    QApplication::processEvents();
    // A step of 0.1 seconds catches the arrival midway: progress is strictly between 0 and 1, and
    // the negative x shift means the row is still to the left of its place. settled() then has to
    // bring it to exactly 1.
    const double arriving = view->outcomeArrival()->progress();
    EXPECT_GT(arriving, 0);
    EXPECT_LT(arriving, 1);
    EXPECT_LT(view->outcomeArrival()->shift().x(), 0);
    image = settled();
    EXPECT_EQ(view->outcomeArrival()->progress(), 1);
    EXPECT_FALSE(view->taskList()->isVisible());
    // The tally adds up to the six tasks: 1 executed, 1 partial, 1 skipped, and 3 failed, which
    // are the task that reported a failure plus the running one and the pending one that never got
    // a result.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("multiTaskStatus"))->text().toStdString(),
              "1 succeeded \u00B7 1 partly completed \u00B7 3 failed \u00B7 1 cancelled");
    // The cast is not checked at run time, so the widget named recapButton has to be a
    // PerformancePlainButton for symbol() and symbolSize() to be valid calls.
    auto* recap = static_cast<PerformancePlainButton*>(button(view, "recapButton"));
    EXPECT_TRUE(recap->isVisible());
    EXPECT_EQ(recap->symbol(), "exclamationmark.triangle.fill");
    // The symbol is drawn at 13 beside its 16-point text.
    EXPECT_EQ(recap->symbolSize(), 13);
    EXPECT_FALSE(button(view, "viewLogButton")->isVisible());
    save(image, "execution-multi-completed");

    recap->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->isShowingTaskRecap());
    auto* popover = view->recap();
    // Only the failed row with a reason has one below it.
    auto* entries = view->recapContent()->list();
    // Asks the delegate for the reason at the viewport's real width, the width at which the rows
    // are laid out, and notes the rows that get at least one line.
    std::vector<int> withReasons;
    for (int row = 0; row < entries->model()->rowCount(); ++row)
        if (!entries->delegate()->reasonLines(row, entries->viewport()->width()).isEmpty())
            withReasons.push_back(row);
    // Row 2 has a message too, "2 of 3 caches", but it was partly completed and not failed, so it
    // shows no reason. Rows 3 and 5 count as failed but have no message to show.
    EXPECT_EQ(withReasons, std::vector<int>{1});
    save(popover->grab().toImage(), "execution-multi-recap");
    // Its log button: no log has been written, so the toast says so.
    button(popover, "openFullLogButton")->click();
    EXPECT_EQ(viewModel->inlineToast(), "No log file has been written yet.");
    // Escape closes it, as an outside click would.
    popover->close();
    EXPECT_FALSE(view->isShowingTaskRecap());
}

// A failed task's long reason, as a run reports it, reads to its end in the recap of the
// run's result: every line of it, none cut.
TEST_F(ExecutionScreen, AFailedTasksLongReasonReadsWholeInTheRecap) {
    // Static storage lets the lambda below use the string without capturing it, so the function
    // stored in services holds no reference to a local of this test.
    static const std::string reason =
        "service=com.example.maintenance.agent.with.a.long.label plist=/home/user/Library/"
        "LaunchAgents/com.example.maintenance.agent.with.a.long.label.plist: launchctl "
        "bootout returned 5 (Input/output error) and the agent could not be stopped; the "
        "periodic scripts were left as they were and nothing else was changed";
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        onEvent(Event::started(batch[0].id()));
        auto result = makeResult(batch[0], Outcome::failed, reason);
        onEvent(Event::finished(batch[0].id(), result));
        report.results.push_back(result);
        // The second task starts but gets no result. With two tasks the screen uses the task list
        // and, at the end, the recap button, neither of which would be tested by a batch of one.
        onEvent(Event::started(batch[1].id()));
        return report;
    };
    create();
    ASSERT_TRUE(viewModel->startExecution(
        Category::maintenance,
        {makeTask({.kind = Kind::maintenance, .title = "Run maintenance scripts"}),
         makeTask({.kind = Kind::flushDNS, .title = "Flush DNS cache"})},
        true));
    scheduler->drain();
    auto* view = screen();
    picture(view);
    // Three conditions make a reason whole: there is some text, its last line does not end in an
    // ellipsis, and its closing words are present. The lines are joined with spaces so that a
    // phrase broken across two lines is still found.
    const auto readsWhole = [](const QStringList& lines) {
        return !lines.isEmpty() && !lines.last().endsWith(QChar(0x2026)) &&
               lines.join(' ').contains(QStringLiteral("nothing else was changed"));
    };
    ASSERT_TRUE(view->taskList()->isVisible());
    save(settled(), "execution-long-reason-running");

    scheduler->advance(2);
    view->refresh();
    settled();
    auto* recap = button(view, "recapButton");
    ASSERT_TRUE(recap->isVisible());
    recap->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->isShowingTaskRecap());
    auto* entries = view->recapContent()->list();
    const QStringList lines = entries->delegate()->reasonLines(0, entries->viewport()->width());
    EXPECT_TRUE(readsWhole(lines)) << lines.join('|').toStdString();
    // Beside "Failed", the task's title takes a second line of the row rather than being cut.
    QStringList painted;
    // Gathers the text the list actually paints, since a title could be right in the model and
    // still be cut on screen. Joining the runs with spaces lets a title wrapped onto a second line
    // match as one phrase.
    for (const brivane::testing::TextRun& run : brivane::testing::textRuns(*entries->viewport()))
        painted << run.text;
    EXPECT_TRUE(painted.join(' ').contains(QStringLiteral("Run maintenance scripts")))
        << painted.join('|').toStdString();
    // An ellipsis at the end of any painted run would mean that a title, a state or a reason was
    // cut.
    for (const QString& text : painted)
        EXPECT_FALSE(text.endsWith(QChar(0x2026))) << text.toStdString();
    save(view->recap()->grab().toImage(), "execution-long-reason-recap");
    view->recap()->close();
}

// Keyboard reach is checked in three stages, as the buttons on offer change: the running screen,
// the finished screen, and the recap, which is a window of its own.
TEST_F(ExecutionScreen, TabReachesEveryButtonOfTheRunAndEscapeClosesTheRecap) {
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        // Both tasks fail with a reason, and the finished screen is then expected to offer the
        // recap button next to its other two.
        for (const auto& task : batch) {
            onEvent(Event::started(task.id()));
            auto result = makeResult(task, Outcome::failed, "launchctl: service not found");
            onEvent(Event::finished(task.id(), result));
            report.results.push_back(result);
        }
        return report;
    };
    create();
    ASSERT_TRUE(viewModel->startExecution(
        Category::maintenance,
        {makeTask({.kind = Kind::flushDNS, .title = "Flush DNS cache"}),
         makeTask({.kind = Kind::clearFontCaches, .title = "Clear font caches"})},
        true));
    auto* view = screen();
    picture(view);
    // Keyboard focus exists only inside an active window. Without these two calls
    // QApplication::focusWidget() could be null and the Tab round would have nothing to walk.
    backdrop->activateWindow();
    QApplication::setActiveWindow(backdrop.get());
    // Running: Stop.
    auto* stop = button(view, "stopButton");
    ASSERT_TRUE(stop->isVisible());
    // The round starts at Stop and has to find it again. The focus check that follows confirms
    // that Tab leaves the focus on Stop and not on some hidden button.
    EXPECT_TRUE(brivane::testing::tabRoundWidgets(stop).count(stop));
    EXPECT_EQ(QApplication::focusWidget(), stop);

    scheduler->advance(2);
    view->refresh();
    settled();
    auto* recap = button(view, "recapButton");
    // One round from Done collects the widgets Tab lands on. The loop then looks up each button by
    // name, so a failure says which one was missed.
    const auto done = brivane::testing::tabRoundWidgets(button(view, "doneButton"));
    for (const char* name : {"recapButton", "manageMoreItemsButton", "doneButton"})
        EXPECT_TRUE(done.count(button(view, name))) << name;

    // The recap's own buttons take the keys while it is open; Escape closes it.
    recap->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->isShowingTaskRecap());
    auto* popover = view->recap();
    auto* openLog = button(popover, "openFullLogButton");
    ASSERT_NE(openLog, nullptr);
    // The popover has to become the active window itself before Tab and Escape can reach it; until
    // then the keys would go to the screen beneath.
    popover->activateWindow();
    QApplication::setActiveWindow(popover);
    EXPECT_TRUE(brivane::testing::tabRoundWidgets(openLog).count(openLog));
    // The key is sent to whatever has the focus after the round, so Escape must work from inside
    // the popover's controls and not just when the popover itself is focused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(view->isShowingTaskRecap());
}

// The illustration breathes on the frame clock while the run goes on; once it is done and
// the hero has sprung to its pose, nothing on the screen needs a frame, and a new run
// takes the clock again.
TEST_F(ExecutionScreen, TheFinishedScreenLetsTheFrameClockGo) {
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        for (const auto& task : batch) {
            onEvent(Event::started(task.id()));
            auto result = makeResult(task, Outcome::executed, "");
            onEvent(Event::finished(task.id(), result));
            report.results.push_back(result);
        }
        // The last task is started once more after its finish, so the events end on a start while
        // the report already counts that task as executed.
        onEvent(Event::started(batch.back().id()));
        return report;
    };
    create();
    auto& clock = kit::FrameClock::shared();
    // The assertion sits in a lambda that returns nothing, as GoogleTest's fatal assertions
    // require. If it fails it leaves the lambda but not the test, so the checks after run() still
    // execute.
    const auto run = [&](int tasks) {
        std::vector<PerformanceTask> batch;
        for (int i = 0; i < tasks; ++i)
            batch.push_back(makeTask({.kind = Kind::flushDNS, .title = "Flush DNS cache"}));
        ASSERT_TRUE(viewModel->startExecution(Category::maintenance, batch, true));
    };
    // One task and two tasks give the two layouts, the single outcome and the list with its
    // status, and each must release the clock by itself.
    for (int tasks : {1, 2}) {
        run(tasks);
        auto* view = screen();
        picture(view);
        EXPECT_TRUE(view->isHeroTicking()) << tasks;
        EXPECT_GT(clock.activeSubscriberCount(), 0) << tasks;
        scheduler->advance(2);
        view->refresh();
        settled();
        EXPECT_FALSE(view->isHeroTicking()) << tasks;
        EXPECT_FALSE(view->taskList()->isTicking()) << tasks;
        // The clock is shared by the whole process, so a count of zero covers any widget that
        // might still be subscribed, beyond the hero and the task list asked about above.
        EXPECT_EQ(clock.activeSubscriberCount(), 0) << tasks;
        // Running for real, the clock's timer stays off.
        clock.unfreeze();
        QApplication::processEvents();
        EXPECT_FALSE(clock.isRunning()) << tasks;
        // Freezes the clock again at once, so its live timer is allowed only for the isRunning()
        // check and cannot move anything in the pictures or in the second run.
        clock.freeze(2000);
        save(backdrop->grab().toImage(),
             tasks == 1 ? "execution-single-finished-at-rest" : "execution-multi-finished-at-rest");

        // The next run breathes again.
        viewModel->exitExecution();
        // The new run starts on the same view, which had let the clock go. refresh() has to pick
        // the run up and subscribe again, or the illustration would stand still.
        run(tasks);
        view->refresh();
        QApplication::processEvents();
        EXPECT_TRUE(view->isHeroTicking()) << tasks;
        EXPECT_GT(clock.activeSubscriberCount(), 0) << tasks;
        scheduler->advance(2);
        viewModel->exitExecution();
        // The run is finished and left before this refresh, so the view no longer shows a run when
        // its backdrop is taken down. The next pass expects a subscriber count of zero on the same
        // shared clock, so no old screen may linger.
        view->refresh();
        backdrop.reset();
    }
}

// Five hundred tasks scroll inside the card, which keeps its height; so does their recap.
TEST_F(ExecutionScreen, ALongRunScrollsInsideItsCard) {
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        // Tasks 0 to 2 finish and the start after the loop sets task 3 running, which leaves 496
        // rows pending in the first picture.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            onEvent(Event::started(batch[i].id()));
            auto result = makeResult(batch[i], i % 7 == 3 ? Outcome::failed : Outcome::executed,
                                     i % 7 == 3 ? "launchctl: service not found; the agent "
                                                  "was removed by its own updater before "
                                                  "this run reached it"
                                                : "");
            onEvent(Event::finished(batch[i].id(), result));
            report.results.push_back(result);
            if (i == 2)
                break;  // the rest are still to come when the first picture is taken
        }
        onEvent(Event::started(batch[3].id()));
        return report;
    };
    create();
    std::vector<PerformanceTask> batch;
    for (int i = 0; i < 500; ++i)
        batch.push_back(makeTask(
            {.kind = i % 2 ? Kind::flushDNS : Kind::reindexSpotlight,
             .title =
                 "Maintenance task " + std::to_string(i + 1) +
                 (i == 1 ? " with a title far too long to stand on one line of the card" : "")}));
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, batch, true));
    scheduler->drain();
    auto* view = screen();
    auto image = picture(view);
    // The card's height is capped whatever the number of rows. Together with a scroll range above
    // zero and a list lower than the cap, this shows that the rows scroll within the card instead
    // of stretching it.
    EXPECT_LE(view->card()->height(), 460);
    auto* list = view->taskList();
    EXPECT_EQ(list->model()->rowCount(), 500);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(list->height(), 460);
    save(image, "execution-multi-running-500");
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    save(settled(), "execution-multi-running-500-scrolled");
    // Rows run from 0 to 499, so a row above 490 close to the lower edge means the list reached
    // its end. Blank space there would give row -1 and fail the check too.
    EXPECT_TRUE(list->indexAt(QPoint(10, list->viewport()->height() - 10)).row() > 490);

    scheduler->advance(2);
    view->refresh();
    settled();
    button(view, "recapButton")->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->isShowingTaskRecap());
    auto* recap = view->recap();
    // The recap must fit the height of the window behind it, so its own list has to scroll as
    // well.
    EXPECT_LE(recap->height(), backdrop->height());
    auto* entries = view->recapContent()->list();
    EXPECT_GT(entries->verticalScrollBar()->maximum(), 0);
    save(recap->grab().toImage(), "execution-recap-500");
}

// Uses the root view, because leaving a run for another category is a change of screen that the
// execution view alone cannot show.
TEST_F(ExecutionScreen, DoneLeavesTheRunAndManageMoreItemsOpensMaintenance) {
    create();
    // The maintenance detail is opened and closed again, and the run itself is for login items.
    // Finding maintenance as the detail category at the end is therefore the work of the button.
    viewModel->presentReview(PerformanceOptimizationReport::empty(), Category::maintenance, {});
    viewModel->closeDetail();
    const auto login = makeTask({.kind = Kind::loginItem, .title = "Acme"});
    ASSERT_TRUE(viewModel->startExecution(Category::loginItems, {login}, true));
    scheduler->advance(2);
    auto* root = new PerformanceOptimizationView(viewModel, nullptr, {});
    picture(root);
    ASSERT_EQ(root->currentScreen(), root->execution());
    button(root, "manageMoreItemsButton")->click();
    settled();
    // Both halves count: the maintenance detail is open, and the run has been dropped from the
    // view model, so the execution screen has nothing left to present.
    EXPECT_EQ(viewModel->detailCategory(), Category::maintenance);
    EXPECT_FALSE(viewModel->executionPresentation());
}

// One agent, Disable and Back Up: refused by a helper that is not registered, the
// screen says it was not disabled and why; rehearsed, it says what a dry run would do.
TEST_F(ExecutionScreen, ARefusedOrRehearsedDisableSaysWhatHappened) {
    // The diagnostic fields follow the words here, while in failure below they come first and end
    // with a colon. The screen must find the words in both arrangements.
    const std::string refusal =
        "Privileged helper is not registered. service=com.brivane.performance.privileged-helper "
        "plist=com.brivane.performance.privileged-helper.plist capability=launchctlBootout";
    // What the screen shows of it: the words, not the diagnostic fields.
    const std::string words = "Privileged helper is not registered.";
    // A long reason a live run gives, its fields ahead of its words.
    const std::string failure =
        "service=com.example.updater plist=/home/user/Library/LaunchAgents/"
        "com.example.updater.plist: launchctl bootout returned 5 (Input/output error), so the "
        "updater could not be stopped and its property list was left where it was";
    const std::string failureWords =
        "launchctl bootout returned 5 (Input/output error), so the updater could not be "
        "stopped and its property list was left where it was";
    // Each case gives what the batch reports, then what the screen should say. A live denial is
    // titled "Not disabled", while a dry run is titled "Dry run" whether the item would be
    // disabled or refused. An explainer of nullopt means the headline says everything and no
    // reason is shown.
    const struct {
        const char* name;
        Outcome outcome;
        PerformanceExecutionMode mode;
        std::string message;
        const char* title;
        const char* headline;
        std::optional<std::string> explainer;
    } cases[] = {
        {"execution-background-item-refused", Outcome::denied, PerformanceExecutionMode::live,
         refusal, "Not disabled", "1 item was not disabled", words},
        {"execution-background-item-refused-long-reason", Outcome::denied,
         PerformanceExecutionMode::live, failure, "Not disabled", "1 item was not disabled",
         failureWords},
        {"execution-background-item-dry-run", Outcome::wouldExecute,
         PerformanceExecutionMode::dryRun, "Dry run only. No system changes were made.", "Dry run",
         "Dry run: 1 item would be disabled. Nothing was changed.", std::nullopt},
        {"execution-background-item-dry-run-no-helper", Outcome::denied,
         PerformanceExecutionMode::dryRun, words, "Dry run",
         "Dry run: 1 item would not be disabled: helper unavailable. Nothing was changed.", words},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c refers to an element of the array, which outlives the loop, so the reference stays
        // valid for as long as this case's batch can run.
        services.runBatch = [&c](const std::vector<PerformanceTask>& batch, bool,
                                 const PerformanceRAMReleaseProgressCallback&,
                                 const PerformanceTaskExecutionEventCallback& onEvent,
                                 const std::shared_ptr<PerformanceBatchCancellationToken>&) {
            onEvent(Event::started(batch[0].id()));
            PerformanceActionPlan::Parameters plan{
                .taskID = batch[0].id(),
                .taskTitle = batch[0].title(),
                .action = PerformanceActionKind::disableLaunchdItem,
                .targetPath = batch[0].targetPath(),
                .safetyDecision = batch[0].safetyDecision()};
            PerformanceDryRunResult::Parameters result{PerformanceActionPlan(std::move(plan))};
            result.outcome = c.outcome;
            result.message = c.message;
            PerformanceExecutionReport report;
            report.mode = c.mode;
            report.results.push_back(PerformanceDryRunResult(std::move(result)));
            onEvent(Event::finished(batch[0].id(), report.results.back()));
            return report;
        };
        // The view model is made anew for each case, after its runBatch is in place, so no case
        // starts with the finished run of the one before.
        viewModel.reset();
        create();
        // The start call is the same for each case, its last argument included. What sets a live
        // run apart from a rehearsed one on the screen is the mode in the report.
        ASSERT_TRUE(viewModel->startExecution(
            Category::backgroundItems,
            {makeTask({.kind = Kind::backgroundItem,
                       .title = "com.example.updater",
                       .targetPath = "~/Library/LaunchAgents/com.example.updater.plist",
                       .decision = PerformanceSafetyDecision::allowManual()})},
            true));
        scheduler->advance(2);
        auto* view = screen();
        const auto image = picture(view);
        EXPECT_EQ(view->findChild<PerformanceCappedParagraph*>(QStringLiteral("executionTitle"))
                      ->text()
                      .toStdString(),
                  c.title);
        EXPECT_EQ(
            view->findChild<kit::ParagraphLabel*>(QStringLiteral("singleTaskHeadline"))->text(),
            c.headline);
        auto* explainer =
            view->findChild<PerformanceCappedParagraph*>(QStringLiteral("singleTaskExplainer"));
        // The explainer exists even when it has nothing to say. Without a reason it must be both
        // hidden and empty, hence the empty string as the fallback.
        EXPECT_EQ(explainer->isVisible(), c.explainer.has_value());
        EXPECT_EQ(explainer->text().toStdString(), c.explainer.value_or(""));
        // The reason reads whole on the lines it needs, beside nothing cut or covered.
        EXPECT_FALSE(explainer->isCut(explainer->width()))
            << explainer->lines(explainer->width()).join('|').toStdString();
        // Each fault is added as a failure of its own and does not stop the test, so one run lists
        // all the misfits of a case under its traced name.
        for (const std::string& fault : brivane::testing::textFitFaults(view))
            ADD_FAILURE() << fault;
        EXPECT_TRUE(button(view, "viewLogButton")->isVisible());
        save(image, c.name);
        // The view was built on this case's view model, so it is deleted before the next pass
        // resets that model, and the backdrop goes with it to leave the next picture a fresh one.
        delete view;
        backdrop.reset();
    }
}

}  // namespace
}  // namespace brivane::performance::ui::testing
