/*
 * Checks the texts and values that the screens derive from execution reports, presentations and
 * review reports. resultOf, reportOf and singleCompleted build on one another: a single result
 * goes into a report, and that into a finished presentation with a known running time. The tests
 * then compare the derived wording, counts and fractions with fixed English texts. One test
 * switches ICU's default locale, which is shared by the whole process, and has to put it back
 * before it ends.
 */
#include "performance/viewmodel/performance_screen_values.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Outcome = PerformanceExecutionOutcome;
using Action = PerformanceActionKind;
using HelperPhase = PerformancePrivilegedHelperMonitorPhase;

// The plan belongs to a fresh default task, so its action is independent of any task kind. Callers
// that also name a kind, as with singleCompleted, have to pass an action that goes with it.
PerformanceDryRunResult resultOf(Outcome outcome, Action action, std::string message = {}) {
    const auto task = makeTask({});
    PerformanceActionPlan::Parameters plan{
        .taskID = task.id(), .action = action, .safetyDecision = task.safetyDecision()};
    PerformanceDryRunResult::Parameters p{PerformanceActionPlan(std::move(plan))};
    p.outcome = outcome;
    p.message = std::move(message);
    return PerformanceDryRunResult(std::move(p));
}

PerformanceExecutionReport reportOf(
    std::vector<PerformanceDryRunResult> results,
    PerformanceExecutionMode mode = PerformanceExecutionMode::live) {
    PerformanceExecutionReport report;
    report.mode = mode;
    report.results = std::move(results);
    return report;
}

TEST(PerformanceCompactStatus, SaysWhatEachOutcomeDid) {
    struct Case {
        std::vector<PerformanceDryRunResult> results;
        PerformanceExecutionMode mode;
        std::string status;
    };
    const auto live = PerformanceExecutionMode::live;
    // A single live result gives a sentence, its own message if it has one and a general text
    // otherwise. Several give counts joined by middle dots, with outcomes that did not occur left
    // out, and disabling launchd items has its own wording plus a hint on recovery. Dry runs count
    // plans instead, with a singular for 1, and an empty report is worded by mode.
    const Case cases[] = {
        {{resultOf(Outcome::executed, Action::flushDNS, "Flushed")}, live, "Flushed"},
        {{resultOf(Outcome::executed, Action::flushDNS)}, live, "Task completed"},
        {{resultOf(Outcome::partiallyExecuted, Action::flushDNS)},
         live,
         "Task partially completed. View details."},
        {{resultOf(Outcome::targetReverted, Action::disableLaunchdItem)},
         live,
         "The target service restored itself, so it could not be disabled reliably."},
        {{resultOf(Outcome::denied, Action::flushDNS)}, live, "Task not run"},
        {{resultOf(Outcome::executed, Action::disableLaunchdItem),
          resultOf(Outcome::partiallyExecuted, Action::disableLaunchdItem),
          resultOf(Outcome::targetReverted, Action::disableLaunchdItem)},
         live,
         "Disabled 1 \u00B7 Not fully disabled 1 \u00B7 1 restored by the target app \u00B7 "
         "Recoverable in Disabled Items"},
        {{resultOf(Outcome::executed, Action::flushDNS),
          resultOf(Outcome::failed, Action::flushDNS), resultOf(Outcome::blocked, Action::flushDNS),
          resultOf(Outcome::requiresAdminAuthorization, Action::flushDNS),
          resultOf(Outcome::requiresConfirmation, Action::flushDNS)},
         live,
         "Completed 1 \u00B7 Failed 1 \u00B7 Blocked 1 \u00B7 Authorization needed 1 \u00B7 "
         "Confirmation needed 1"},
        {{}, live, "No tasks were executed"},
        {{}, PerformanceExecutionMode::dryRun, "No executable plan was generated"},
        {{resultOf(Outcome::wouldExecute, Action::flushDNS),
          resultOf(Outcome::wouldExecute, Action::flushDNS)},
         PerformanceExecutionMode::dryRun,
         "2 safety plans generated"},
        {{resultOf(Outcome::wouldExecute, Action::flushDNS)},
         PerformanceExecutionMode::dryRun,
         "1 safety plan generated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactExecutionStatus(reportOf(c.results, c.mode)), c.status);
    EXPECT_EQ(detailStatusLine(true, std::nullopt), "Running...");
    EXPECT_EQ(detailStatusLine(false, std::nullopt), std::nullopt);
    EXPECT_EQ(detailSelectionSummary(PerformanceDetailCategory::maintenance, 2),
              "2 tasks selected");
    EXPECT_EQ(detailSelectionSummary(PerformanceDetailCategory::loginItems, 1), "1 item selected");
}

PerformanceExecutionPresentation singleCompleted(PerformanceTaskKind kind,
                                                 PerformanceDryRunResult result) {
    PerformanceExecutionPresentation presentation;
    presentation.phase = PerformanceExecutionPresentation::Phase::completed;
    presentation.tasks = {makeTask({.kind = kind})};
    presentation.report = reportOf({std::move(result)});
    // The end is set relative to the presentation's own start, so the elapsed time is 3.456 s
    // whatever the clock says.
    presentation.finishedAt = presentation.startedAt + ManualScheduler::toDuration(3.456);
    return presentation;
}

TEST(PerformanceExecutionScreenValues, HeadlineExplainerLinesAndElapsed) {
    const auto lines =
        singleCompleted(PerformanceTaskKind::clearFontCaches,
                        resultOf(Outcome::executed, Action::clearFontCaches,
                                 " one\n two \r\nthree\u2028four\u0085five\n\n six\fseven\t\n"));
    EXPECT_EQ(singleTaskHeadline(lines), "Font caches cleared");
    EXPECT_TRUE(singleTaskExplainer(lines));
    EXPECT_EQ(artifactLines(lines), (std::vector<std::string>{"one", "two", "three", "four", "five",
                                                              "\u2026and 2 more items"}));
    EXPECT_EQ(elapsedCaption(lines), "Elapsed 3.46 seconds");
    // Six lines are one over the limit of five, which calls for the singular "item".
    const auto oneMore =
        singleCompleted(PerformanceTaskKind::clearFontCaches,
                        resultOf(Outcome::executed, Action::clearFontCaches, "a\nb\nc\nd\ne\nf"));
    EXPECT_EQ(artifactLines(oneMore).back(), "\u2026and 1 more item");

    // For memory release the message itself becomes the headline, so it must not appear a second
    // time as a list of lines.
    const auto memory =
        singleCompleted(PerformanceTaskKind::releaseRAM,
                        resultOf(Outcome::executed, Action::releaseMemory, "Freed 1 GB"));
    EXPECT_EQ(singleTaskHeadline(memory), "Freed 1 GB");
    EXPECT_TRUE(artifactLines(memory).empty());

    // A failure shows neither explainer, lines nor elapsed time, although the result has a message
    // and the presentation has an end time.
    const auto failed = singleCompleted(PerformanceTaskKind::flushDNS,
                                        resultOf(Outcome::failed, Action::flushDNS, "no"));
    EXPECT_EQ(singleTaskHeadline(failed), "1 performance task failed");
    EXPECT_FALSE(singleTaskExplainer(failed));
    EXPECT_TRUE(artifactLines(failed).empty());
    EXPECT_FALSE(elapsedCaption(failed));
}

// The seconds are written as the user's locale writes numbers, always with two decimals.
TEST(PerformanceExecutionScreenValues, TheElapsedSecondsFollowTheLocale) {
    struct Case {
        const char* locale;
        double seconds;
        const char* caption;
    };
    // The locale decides both the decimal sign and the grouping: 1234.5 becomes "1,234.50" in
    // en_US, while 3.456 becomes "3,46" in de_DE. Whole seconds keep their two zeros.
    const Case cases[] = {
        {"en_US", 3.456, "Elapsed 3.46 seconds"},      {"en_US", 3, "Elapsed 3.00 seconds"},
        {"de_DE", 3.456, "Elapsed 3,46 seconds"},      {"fr_FR", 0.5, "Elapsed 0,50 seconds"},
        {"en_US", 1234.5, "Elapsed 1,234.50 seconds"},
    };
    // Kept so that later tests in the same process see the locale they started with. The loop uses
    // EXPECT rather than ASSERT, so a mismatch does not leave the test before the locale is
    // restored.
    const icu::Locale previous = icu::Locale::getDefault();
    for (const auto& c : cases) {
        // ICU functions return without doing anything when handed a status that already holds an
        // error, so each call starts from a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        auto presentation = singleCompleted(PerformanceTaskKind::flushDNS,
                                            resultOf(Outcome::executed, Action::flushDNS));
        presentation.finishedAt = presentation.startedAt + ManualScheduler::toDuration(c.seconds);
        EXPECT_EQ(elapsedCaption(presentation), c.caption) << c.locale << " " << c.seconds;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous, status);
}

TEST(PerformanceExecutionScreenValues, RunningCaptionAndRAMFraction) {
    PerformanceExecutionPresentation presentation;
    EXPECT_EQ(runningCaption(presentation),
              "Brivane is running the selected system maintenance tasks");
    presentation.tasks = {makeTask({.kind = PerformanceTaskKind::releaseRAM})};
    EXPECT_EQ(runningCaption(presentation),
              "Brivane is freeing available RAM through macOS memory recovery");
    // The memory task is still listed, yet the caption changes, so the RAM wording applies only
    // while the category is maintenance.
    presentation.category = PerformanceDetailCategory::backgroundItems;
    EXPECT_EQ(runningCaption(presentation),
              "Brivane is backing up plists and unloading background items");

    struct Case {
        PerformanceRAMReleaseProgress::Phase phase;
        std::uint64_t allocated, target;
        std::optional<double> fraction;
    };
    using P = PerformanceRAMReleaseProgress::Phase;
    // The fraction is allocated / target: 1 of 4 gives 0.25, and 9 of 4 is capped at 1. A target
    // of 0 gives no fraction instead of a division by zero, and outside the allocating phase there
    // is none even with usable numbers.
    const Case cases[] = {{P::allocating, 1, 4, 0.25},
                          {P::allocating, 9, 4, 1.0},
                          {P::allocating, 1, 0, std::nullopt},
                          {P::holding, 1, 4, std::nullopt}};
    for (const auto& c : cases) {
        presentation.ramProgress = PerformanceRAMReleaseProgress{c.phase, c.allocated, c.target, 1};
        EXPECT_EQ(ramProgressFraction(presentation), c.fraction);
    }
}

TEST(PerformanceReviewValues, HelperStripRamCardAndCounts) {
    struct Case {
        HelperPhase phase;
        bool shows;
    };
    // With the flag false only the four phases that report a problem or wait for the user bring up
    // the strip. With the flag true it shows in every phase, including those that would hide it.
    const Case cases[] = {{HelperPhase::idle, false},
                          {HelperPhase::readyToRegister, false},
                          {HelperPhase::requiresApproval, true},
                          {HelperPhase::readyForXPC, false},
                          {HelperPhase::invalidBundle, true},
                          {HelperPhase::unavailable, true},
                          {HelperPhase::runningHealthCheck, false},
                          {HelperPhase::completed, false},
                          {HelperPhase::failed, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(showsHelperStrip(c.phase, false), c.shows) << static_cast<int>(c.phase);
        EXPECT_TRUE(showsHelperStrip(c.phase, true));
    }

    PerformanceOptimizationReport report;
    // Without a memory task in the quick actions the button is off, and a task that is already
    // optimised does not turn it on either; it takes an available one.
    EXPECT_FALSE(isRAMReleaseEnabled(report));
    report.quickActions = {
        makeTask({.kind = PerformanceTaskKind::releaseRAM,
                  .availability = PerformanceTaskAvailability::alreadyOptimized("ok")})};
    EXPECT_FALSE(isRAMReleaseEnabled(report));
    report.quickActions = {makeTask({.kind = PerformanceTaskKind::releaseRAM})};
    EXPECT_TRUE(isRAMReleaseEnabled(report));

    // The third item is given no origin and falls into neither count, so the composition is 1 and
    // 1 while the card title still speaks of 3 items.
    report.loginItems = {makeTask({.kind = PerformanceTaskKind::loginItem,
                                   .origin = LoginItemOrigin::appleScript("a", "/a")}),
                         makeTask({.kind = PerformanceTaskKind::loginItem,
                                   .origin = LoginItemOrigin::btmOnly("b", "x")}),
                         makeTask({.kind = PerformanceTaskKind::loginItem})};
    EXPECT_EQ(loginItemComposition(report.loginItems), (PerformanceLoginItemComposition{1, 1}));
    EXPECT_EQ(loginItemsCardTitle(report), "You have 3 login items");
    EXPECT_EQ(backgroundItemsCardTitle(0), "Found 0 background items");
}

}  // namespace
}  // namespace brivane::viewmodel_test
