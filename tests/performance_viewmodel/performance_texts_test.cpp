/*
 * Checks the wording shown around a performance run: the question before it, the progress line
 * during it, the outcome after it, and the notes, cards and counts beside it. The functions under
 * test are free functions or small methods fed with plain values, so no view model is created
 * here. Most tests are tables of input and exact expected text, walked by one loop. Outcome texts
 * need a presentation whose tasks, progress rows and report agree, so these are built together,
 * one entry per task. Expected strings are whole sentences, so a change of wording has to be made
 * here too.
 */
#include "performance/viewmodel/performance_texts.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "support/plural_forms.h"
#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Outcome = PerformanceExecutionOutcome;
using RowState = PerformanceExecutionRowProgress::State;

// Makes one task per title and leaves the other fields at makeTask's defaults. The confirmation
// texts take their names from these titles and their verbs from the category.
std::vector<PerformanceTask> titled(std::initializer_list<const char*> titles) {
    std::vector<PerformanceTask> tasks;
    for (const char* title : titles)
        tasks.push_back(makeTask({.title = title}));
    return tasks;
}

TEST(PerformanceConfirmationTexts, ListsFourTitlesAndCountsTheRest) {
    struct Case {
        PerformanceDetailCategory category;
        std::vector<PerformanceTask> tasks;
        std::string title;
        std::string message;
    };
    // Up to four titles are named and the rest become a number: five tasks end in "plus 1 more
    // task", six items in "plus 2 more items". Two names are joined by "and" alone; four take
    // commas with "and" before the last, and keep it when a remainder follows.
    const Case cases[] = {
        {PerformanceDetailCategory::maintenance,
         {},
         "Run 0 performance tasks?",
         "These tasks include system operations that require confirmation or administrator "
         "authorization: . Brivane will record an audit log; long tasks such as Spotlight "
         "continue in the background through macOS."},
        {PerformanceDetailCategory::maintenance, titled({"A", "B", "C", "D"}),
         "Run 4 performance tasks?",
         "These tasks include system operations that require confirmation or administrator "
         "authorization: A, B, C, and D. Brivane will record an audit log; long tasks such as "
         "Spotlight continue in the background through macOS."},
        {PerformanceDetailCategory::maintenance, titled({"A", "B", "C", "D", "E"}),
         "Run 5 performance tasks?",
         "These tasks include system operations that require confirmation or administrator "
         "authorization: A, B, C, and D, plus 1 more task. Brivane will record an audit log; "
         "long tasks such as Spotlight continue in the background through macOS."},
        {PerformanceDetailCategory::loginItems, titled({"Zoom", "Slack"}), "Remove 2 login items?",
         "Brivane will remove these login items through System Events: Zoom and Slack. macOS "
         "may request Automation permission the first time. You can restore them from Disabled "
         "Items at any time."},
        // A name from disk that would turn the rest of the sentence around, or break it.
        {PerformanceDetailCategory::loginItems, titled({"evil\u202Egpj.app", "two\nlines"}),
         "Remove 2 login items?",
         "Brivane will remove these login items through System Events: evil<U+202E>gpj.app and "
         "two\u240Alines. macOS may request Automation permission the first time. You can "
         "restore them from Disabled Items at any time."},
        {PerformanceDetailCategory::backgroundItems, titled({"a", "b", "c", "d", "e", "f"}),
         "Disable 6 background items?",
         "Brivane will back up each plist to Disabled Items, then use launchctl to unload it "
         "and move the original file: a, b, c, and d, plus 2 more items. You can restore them "
         "from Disabled Items at any time."},
    };
    for (const auto& c : cases) {
        // The id is random because no text depends on it. The dry-run flag is not set, so the loop
        // checks the live wording.
        const PerformanceExecutionConfirmation confirmation{platform::Uuid::random(), c.category,
                                                            c.tasks};
        EXPECT_EQ(title(confirmation), c.title);
        EXPECT_EQ(message(confirmation), c.message);
    }
    // The recovery sheet's question names its record the same way.
    PerformanceRecoveryConfirmation remove;
    // The action and its record go together: the question takes the name from loginItem, so the
    // optional is filled before title() is called.
    remove.action = PerformanceRecoveryConfirmation::Action::discardLoginItem;
    remove.loginItem = DisabledLoginItemRestoreEntry{};
    remove.loginItem->manifest.name = "Acme\u202Eevil";
    // U+202E reverses the direction of the text after it. It is spelled out as <U+202E>, so the
    // name cannot change how the rest of the question reads.
    EXPECT_EQ(remove.title(), "Remove \u201CAcme<U+202E>evil\u201D from the list?");
    EXPECT_EQ(
        confirmActionTitle({platform::Uuid::random(), PerformanceDetailCategory::loginItems, {}}),
        "Remove and Back Up");
    EXPECT_EQ(confirmActionTitle(
                  {platform::Uuid::random(), PerformanceDetailCategory::backgroundItems, {}}),
              "Disable and Back Up");
    // In a dry run every question says nothing will change, and its button starts the dry run.
    for (const auto category :
         {PerformanceDetailCategory::maintenance, PerformanceDetailCategory::loginItems,
          PerformanceDetailCategory::backgroundItems}) {
        // One object gives both texts: the live message is read first, then the flag is flipped.
        // The dry-run message must be the fixed opening followed by the live message in full, so
        // the two cannot drift apart.
        PerformanceExecutionConfirmation dry{platform::Uuid::random(), category, titled({"a"})};
        const std::string live = message(dry);
        dry.dryRun = true;
        EXPECT_EQ(message(dry),
                  "Dry-run test mode: every task is only checked, and nothing will actually be "
                  "changed. A live run does this: " +
                      live);
        EXPECT_EQ(confirmActionTitle(dry), "Start Dry Run");
    }
}

// A completed presentation of one task per outcome, rows set as the run sets them.
PerformanceExecutionPresentation completedWith(const std::vector<Outcome>& outcomes,
                                               int cancelledRows = 0) {
    // Each outcome adds an entry to the report's results, to the tasks and to the progress rows,
    // in the same order. Texts may read any of the three, so a helper that filled only one would
    // give counts that no real run has.
    PerformanceExecutionPresentation presentation;
    presentation.phase = PerformanceExecutionPresentation::Phase::completed;
    PerformanceExecutionReport report;
    report.mode = PerformanceExecutionMode::live;
    for (Outcome outcome : outcomes) {
        auto task = makeTask({.title = "T"});
        report.results.push_back(makeResult(task, outcome));
        // The row state is derived from the outcome by the shared mapping instead of being chosen
        // here, so row and result cannot contradict each other.
        presentation.taskProgresses.push_back(
            {task.id(), task.title(), task.kind(), rowStateForOutcome(outcome), std::nullopt});
        presentation.tasks.push_back(task);
    }
    // Cancelled tasks get a row but no result. The report therefore says nothing about them, and a
    // count such as "2 cancelled" has to come from the presentation.
    for (int i = 0; i < cancelledRows; ++i) {
        auto task = makeTask({.title = "C"});
        presentation.tasks.push_back(task);
        presentation.taskProgresses.push_back(
            {task.id(), task.title(), task.kind(), RowState::cancelled, std::nullopt});
    }
    presentation.report = report;
    return presentation;
}

TEST(PerformanceExecutionTexts, OutcomeTitlesSubtitlesAndStatusFollowWhatHappened) {
    struct Case {
        std::vector<Outcome> outcomes;
        int cancelled;
        std::string hero;
        std::string subtitle;
        std::string status;
    };
    // One executed task is enough for "Task completed!", even beside three failures; the subtitle
    // then counts just the executed ones and the status line gives the rest. In the status,
    // denied, blocked, reverted and unconfirmed tasks count as failed, while partial and cancelled
    // ones have words of their own. "All completed successfully" needs every task executed.
    const Case cases[] = {
        {{Outcome::executed, Outcome::executed, Outcome::failed, Outcome::failed, Outcome::failed},
         0,
         "Task completed!",
         "2 performance tasks completed successfully",
         "2 succeeded \u00B7 3 failed"},
        {{Outcome::denied, Outcome::denied},
         0,
         "Not run yet",
         "2 performance tasks were not run",
         "2 failed"},
        {{Outcome::blocked},
         0,
         "Not run yet",
         "1 performance task blocked by safety policy",
         "1 failed"},
        {{Outcome::failed}, 0, "Task failed", "1 performance task failed", "1 failed"},
        {{Outcome::executed, Outcome::executed, Outcome::executed},
         0,
         "Task completed!",
         "3 performance tasks completed successfully",
         "All completed successfully"},
        // A reverted target did not take: a failure, never a success.
        {{Outcome::targetReverted}, 0, "Task failed", "1 performance task failed", "1 failed"},
        // Partly done is not all done.
        {{Outcome::executed, Outcome::partiallyExecuted},
         0,
         "Task completed!",
         "1 performance task completed successfully",
         "1 succeeded \u00B7 1 partly completed"},
        {{Outcome::executed},
         2,
         "Task completed!",
         "1 performance task completed successfully",
         "1 succeeded \u00B7 2 cancelled"},
        // Nothing ran at all is not a success either.
        {{}, 0, "Task processed", "0 performance tasks processed", "0 performance tasks processed"},
        {{Outcome::requiresConfirmation},
         0,
         "Task processed",
         "1 performance task processed",
         "1 failed"},
    };
    for (const auto& c : cases) {
        const auto presentation = completedWith(c.outcomes, c.cancelled);
        // Several cases share a hero title, so the status text is printed on failure to tell which
        // one broke.
        EXPECT_EQ(heroTitle(presentation), c.hero) << c.status;
        EXPECT_EQ(completionSubtitle(presentation), c.subtitle) << c.status;
        EXPECT_EQ(multiTaskStatus(presentation), c.status);
    }
}

// A refusal says what was not done and why; a dry run says what it would have done and
// that nothing changed. Neither reads as a task processed.
TEST(PerformanceExecutionTexts, RefusalsAndDryRunsSayWhatHappened) {
    using Action = PerformanceActionKind;
    using Mode = PerformanceExecutionMode;
    // The helper's refusal as the gate raises it; the screens show its words, the audit
    // record keeps the whole.
    const std::string refused =
        "Privileged helper is not registered. service=com.brivane.performance.privileged-helper "
        "plist=com.brivane.performance.privileged-helper.plist capability=launchctlBootout";
    // The first sentence of the full refusal, which is what remains once the service, plist and
    // capability fields are dropped.
    const std::string words = "Privileged helper is not registered.";
    // The explainer is optional because not every outcome has a reason to show. An empty optional
    // means no explanation at all, which is different from an empty string.
    struct Case {
        const char* name;
        Mode mode;
        Action action;
        std::vector<std::pair<Outcome, std::string>> results;
        std::string hero;
        std::string subtitle;
        std::optional<std::string> explainer;
    };
    // Mode, action and outcome together choose the words. The action gives the verb: launchd items
    // are "disabled", login items "removed", maintenance tasks "run". A denied task in a dry run
    // keeps the "Dry run" title and says what would not happen, but a blocked one reads the same
    // as in a live run. A denial with a blank message gets a stock sentence in place of the
    // missing reason.
    const Case cases[] = {
        {"one agent refused",
         Mode::live,
         Action::disableLaunchdItem,
         {{Outcome::denied, refused}},
         "Not disabled",
         "1 item was not disabled",
         words},
        {"two agents refused",
         Mode::live,
         Action::disableLaunchdItem,
         {{Outcome::denied, refused}, {Outcome::denied, refused}},
         "Not disabled",
         "2 items were not disabled",
         words},
        {"refused without a reason",
         Mode::live,
         Action::disableLaunchdItem,
         {{Outcome::denied, " "}},
         "Not disabled",
         "1 item was not disabled",
         "It was refused before it could run, so nothing was changed."},
        {"login item refused",
         Mode::live,
         Action::disableLoginItem,
         {{Outcome::denied, refused}},
         "Not run yet",
         "1 item was not removed",
         words},
        {"maintenance refused",
         Mode::live,
         Action::flushDNS,
         {{Outcome::denied, refused}},
         "Not run yet",
         "1 performance task was not run",
         words},
        {"one agent rehearsed",
         Mode::dryRun,
         Action::disableLaunchdItem,
         {{Outcome::wouldExecute, "Dry run only. No system changes were made."}},
         "Dry run",
         "Dry run: 1 item would be disabled. Nothing was changed.",
         std::nullopt},
        {"login items rehearsed",
         Mode::dryRun,
         Action::disableLoginItem,
         {{Outcome::wouldExecute, ""}, {Outcome::wouldExecute, ""}},
         "Dry run",
         "Dry run: 2 items would be removed. Nothing was changed.",
         std::nullopt},
        {"maintenance rehearsed",
         Mode::dryRun,
         Action::flushDNS,
         {{Outcome::wouldExecute, ""}},
         "Dry run",
         "Dry run: 1 performance task would run. Nothing was changed.",
         std::nullopt},
        {"one agent rehearsed, no helper",
         Mode::dryRun,
         Action::disableLaunchdItem,
         {{Outcome::denied, refused}},
         "Dry run",
         "Dry run: 1 item would not be disabled: helper unavailable. Nothing was changed.",
         words},
        {"two agents rehearsed, no helper",
         Mode::dryRun,
         Action::disableLaunchdItem,
         {{Outcome::denied, refused}, {Outcome::denied, refused}},
         "Dry run",
         "Dry run: 2 items would not be disabled: helper unavailable. Nothing was changed.",
         words},
        {"maintenance rehearsed, no helper",
         Mode::dryRun,
         Action::flushDNS,
         {{Outcome::denied, words}},
         "Dry run",
         "Dry run: 1 performance task would not run: helper unavailable. Nothing was changed.",
         words},
        {"rehearsal blocked",
         Mode::dryRun,
         Action::flushDNS,
         {{Outcome::blocked, "unsafe"}},
         "Not run yet",
         "1 performance task blocked by safety policy",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PerformanceExecutionPresentation presentation;
        presentation.phase = PerformanceExecutionPresentation::Phase::completed;
        PerformanceExecutionReport report;
        report.mode = c.mode;
        // The message belongs to each result, so two refusals with the same reason must still
        // yield one explainer and not the sentence twice.
        for (const auto& [outcome, message] : c.results) {
            auto task = makeTask({.title = "com.example.agent"});
            // The plan carries the action, from which the verb is chosen. The task itself keeps
            // its default kind in each case, so wording taken from the task's kind would fail for
            // the launchd and login cases.
            PerformanceActionPlan::Parameters plan{
                .taskID = task.id(), .action = c.action, .safetyDecision = task.safetyDecision()};
            // A result cannot be described without its plan, so the parameters are built from the
            // plan first and the outcome and message are filled in afterwards.
            PerformanceDryRunResult::Parameters result{PerformanceActionPlan(std::move(plan))};
            result.outcome = outcome;
            result.message = message;
            report.results.push_back(PerformanceDryRunResult(std::move(result)));
            presentation.tasks.push_back(task);
            presentation.taskProgresses.push_back(
                {task.id(), task.title(), task.kind(), rowStateForOutcome(outcome), std::nullopt});
        }
        // The report is copied in only after the loop has filled it; assigned earlier, the
        // presentation would hold no results.
        presentation.report = report;
        EXPECT_EQ(heroTitle(presentation), c.hero);
        EXPECT_EQ(completionSubtitle(presentation), c.subtitle);
        // The headline for a single task and the subtitle for several come out as the same
        // sentence, also in the cases with two results.
        EXPECT_EQ(singleTaskHeadline(presentation), c.subtitle);
        EXPECT_EQ(refusalReason(presentation), c.explainer);
        // The single-task explainer is compared only where there is one result. The footer check
        // inside leaves out cases without an explainer and the blank reason, whose explainer is
        // the stock sentence and not words from the message.
        if (c.results.size() == 1) {
            EXPECT_EQ(singleTaskExplainer(presentation), c.explainer);
            // The manager's footer line says the same words.
            if (c.explainer && c.results[0].second != " ")
                EXPECT_EQ(compactExecutionStatus(report), *c.explainer);
        }
    }
}

TEST(PerformanceExecutionTexts, AReasonInWordsDropsOnlyTheDiagnosticFields) {
    // Fields are cut wherever they stand. At the end they run to the end of the text; before the
    // words they run to the next ": ", so a path with spaces is dropped whole. In the middle,
    // "Stopping failed. service=com.x plist=/tmp/x.plist: launchctl returned 5" keeps both
    // sentences. A key must match as a whole word: "Prefix-service=" and "servicesd=" are left
    // alone. Fields with no words give an empty string, and outer spaces are trimmed.
    const struct {
        const char* message;
        const char* words;
    } cases[] = {
        {"Privileged helper is not installed. service=com.x plist=com.x.plist "
         "capability=flushDNS",
         "Privileged helper is not installed."},
        {"Live execution is disabled until the privileged XPC helper is installed and "
         "validated. capability=flushDNS command=/usr/bin/dscacheutil",
         "Live execution is disabled until the privileged XPC helper is installed and "
         "validated."},
        // Leading fields end at the ": " that opens the words, a path with spaces in it.
        {"service=com.x.agent plist=/home/u/Library/Application Support/com.x.agent.plist: "
         "launchctl could not boot it out",
         "launchctl could not boot it out"},
        {"Stopping failed. service=com.x plist=/tmp/x.plist: launchctl returned 5",
         "Stopping failed. launchctl returned 5"},
        {"service=com.x plist=/tmp/x.plist", ""},
        {"Command failed with status 3.", "Command failed with status 3."},
        {"Prefix-service=1 stays", "Prefix-service=1 stays"},
        {"  Stopped: servicesd=1 stays  ", "Stopped: servicesd=1 stays"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Names the case by its input, so a failed comparison shows which message was being
        // shortened.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(reasonInWords(c.message), c.words);
    }
}

TEST(PerformanceRecoveryTexts, UnreadableBackupsAreNamedNotHidden) {
    // No unreadable backups and no folder error means there is nothing to say, so the caller gets
    // no notice instead of one that counts zero.
    EXPECT_EQ(unreadableBackupsNotice(0), std::nullopt);
    EXPECT_EQ(unreadableBackupsNotice(1),
              "1 backup could not be read, so it is not listed. It is kept as it is in "
              "Brivane’s Disabled Launch Items folder.");
    // The number changes more than the noun: "it is not listed" becomes "they are not listed", and
    // the second sentence switches as well. A single template with the number put in would not do.
    EXPECT_EQ(unreadableBackupsNotice(3),
              "3 backups could not be read, so they are not listed. They are kept as they are in "
              "Brivane’s Disabled Launch Items folder.");
    // The folder itself could not be read: the list may lack backups, whatever it counted.
    for (const std::size_t count : {0u, 2u})
        EXPECT_EQ(unreadableBackupsNotice(count, "Not a directory"),
                  "Brivane’s Disabled Launch Items folder could not be read (Not a directory), so "
                  "backups it holds may be missing from this list. Nothing in it was changed.");
}

TEST(PerformanceExecutionTexts, RunningTitleAndLiveSubtitle) {
    // A presentation starts out as running, with no tasks, so the title is the running one and the
    // subtitle falls back to a count of zero.
    PerformanceExecutionPresentation running;
    EXPECT_EQ(heroTitle(running), "Running performance maintenance tasks...");
    EXPECT_EQ(liveSubtitle(running), "0 performance tasks");

    // With exactly one task the subtitle describes that kind of work instead of counting. No RAM
    // progress is set yet, so the general RAM line appears.
    running.tasks = {makeTask({.kind = PerformanceTaskKind::releaseRAM})};
    EXPECT_EQ(liveSubtitle(running), "Freeing available RAM...");
    // Sizes are shown in units of 1024: 1536 << 20 bytes is 1.5 times 2^30 and reads "1.5 GB". The
    // ull suffix keeps the shifts in 64 bits, since 4 << 30 does not fit a 32-bit int.
    running.ramProgress = PerformanceRAMReleaseProgress{
        PerformanceRAMReleaseProgress::Phase::allocating, 1536ull << 20, 4ull << 30, 6};
    EXPECT_EQ(liveSubtitle(running), "Applying memory pressure \u00B7 allocated 1.5 GB");
    // 256 << 20 is below 2^30, so the text changes to megabytes, without a decimal part.
    running.ramProgress->allocatedBytes = 256ull << 20;
    EXPECT_EQ(liveSubtitle(running), "Applying memory pressure \u00B7 allocated 256 MB");
    // In the holding phase the amount is no longer mentioned, although allocatedBytes is still
    // set.
    running.ramProgress->phase = PerformanceRAMReleaseProgress::Phase::holding;
    EXPECT_EQ(liveSubtitle(running), "Holding pressure so macOS can reclaim inactive memory...");

    // RAM progress belongs to a RAM task only.
    running.tasks = {makeTask({.kind = PerformanceTaskKind::flushDNS})};
    // The RAM progress from above has not been cleared. The task's kind decides which line is
    // used, so progress left over from a RAM release cannot appear under a DNS flush.
    EXPECT_EQ(liveSubtitle(running), "Refreshing DNS cache...");

    // Completed but without a report, so there are no outcomes to count. The subtitle falls back
    // to the number of tasks and says "completed", not "completed successfully".
    PerformanceExecutionPresentation done;
    done.phase = PerformanceExecutionPresentation::Phase::completed;
    done.tasks = titled({"A", "B"});
    EXPECT_EQ(heroTitle(done), "Task completed!");
    EXPECT_EQ(completionSubtitle(done), "2 performance tasks completed");
}

// The help and explainer texts are optional, and a kind without one returns an empty optional. A
// caller has to check before showing it.
TEST(PerformanceTaskKindTexts, HelpAndExplainersExistOnlyForSomeKinds) {
    EXPECT_FALSE(helpText(PerformanceTaskKind::clearFontCaches));
    EXPECT_FALSE(completionExplainer(PerformanceTaskKind::repairDiskPermissions));
    EXPECT_TRUE(helpText(PerformanceTaskKind::releasePurgeableSpace));
    // Looks for the blank line between two paragraphs, which a display that collapses line breaks
    // would lose.
    EXPECT_NE(helpText(PerformanceTaskKind::releasePurgeableSpace)->find("\n\nDeleting"),
              std::string::npos);
    EXPECT_EQ(completionHeadline(PerformanceTaskKind::backgroundItem), "Background items disabled");
    // The footer button has its own wording: for background items it says "Remove", while the
    // headline after the run says they were disabled.
    EXPECT_EQ(footerActionTitle(PerformanceDetailCategory::backgroundItems), "Remove");
    EXPECT_EQ(footerActionTitle(PerformanceDetailCategory::maintenance), "Run");
}

// The manager's note says what a run does to the category's items; login items that no
// tool can list are neither removed nor restored, and no authorization is asked for.
TEST(PerformanceExecutionModeNote, SaysWhatARunCanDoInTheStateTheListingIsIn) {
    using Category = PerformanceDetailCategory;
    // Denied and unavailable are separate states. A denied listing keeps the usual note, since
    // authorization can still be given; an unavailable one replaces it. The last two rows set the
    // unavailable flag for other categories and expect their own note unchanged.
    const struct {
        const char* name;
        Category category;
        bool denied;
        bool unavailable;
        const char* note;
    } cases[] = {
        {"login items read whole", Category::loginItems, false, false,
         "Information is backed up before removal and can be restored from Disabled Items. "
         "First use requires System Events authorization."},
        {"login items refused", Category::loginItems, true, false,
         "Information is backed up before removal and can be restored from Disabled Items. "
         "First use requires System Events authorization."},
        {"login items unavailable", Category::loginItems, false, true,
         "Login items cannot be listed, removed or restored on this system: the tool they "
         "need (osascript) cannot start."},
        {"background items, login tool unavailable", Category::backgroundItems, false, true,
         "The plist is backed up before disablement and can be restored from Disabled Items."},
        {"maintenance, login tool unavailable", Category::maintenance, false, true,
         "Executable tasks will perform real maintenance. Medium-risk items ask for "
         "confirmation first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report for each case, so neither flag can carry over from the row before.
        PerformanceOptimizationReport report;
        report.loginItemsAutomationDenied = c.denied;
        report.loginItemsUnavailable = c.unavailable;
        EXPECT_EQ(executionModeNote(c.category, report), c.note);
    }
}

TEST(PerformanceShortDisplayPath, AbsoluteStaysRelativeKeepsParentAndName) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // A relative path of three parts loses its first one: "Library/LaunchAgents/com.a.plist"
    // becomes "LaunchAgents/com.a.plist". With two parts nothing is cut. An absolute path is shown
    // whole, however many parts it has, and the root stays "/".
    const Case cases[] = {
        {"/usr/bin/tmutil", "/usr/bin/tmutil"},
        {"Library/LaunchAgents/com.a.plist", "LaunchAgents/com.a.plist"},
        {"a/b", "a/b"},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortDisplayPath(c.text), c.shown) << c.text;
    // A bare label's parent is the current folder.
    const std::string cwd = std::filesystem::current_path().filename().string();
    // The folder name depends on where the tests are started, so it is read at run time. At the
    // root it is empty, and the label is then expected alone, without a leading slash.
    EXPECT_EQ(shortDisplayPath("host_statistics64"),
              cwd.empty() ? "host_statistics64" : cwd + "/host_statistics64");
}

TEST(PerformanceMaintenanceCard, TitlesPreviewAndRecommendation) {
    PerformanceOptimizationReport report;
    // The mix is chosen to separate three rules: two tasks of one kind, a RAM release, one task
    // that is unavailable, one that is blocked, and a last one that can run.
    report.maintenanceTasks = {
        makeTask({.kind = PerformanceTaskKind::flushDNS, .title = "first"}),
        makeTask({.kind = PerformanceTaskKind::flushDNS, .title = "second"}),
        makeTask({.kind = PerformanceTaskKind::releaseRAM}),
        makeTask({.kind = PerformanceTaskKind::reindexSpotlight,
                  .availability = PerformanceTaskAvailability::unavailable("no")}),
        makeTask({.kind = PerformanceTaskKind::clearFontCaches,
                  .decision = PerformanceSafetyDecision::blocked("no")}),
        makeTask({.kind = PerformanceTaskKind::speedUpMail}),
    };
    const auto preview = maintenancePreviewTasks(report);
    // ASSERT stops the test here, because the lines below index into the list and would read past
    // its end if it were shorter.
    ASSERT_EQ(preview.size(), 3u);
    // Of the two DNS tasks the first in report order stands for its kind. The second is passed
    // over, as is the RAM release.
    EXPECT_EQ(preview[0].title(), "first");
    // The preview shows tasks that cannot run as well: Spotlight is unavailable and the font task
    // is blocked, yet both are listed.
    EXPECT_EQ(preview[1].kind(), PerformanceTaskKind::reindexSpotlight);
    EXPECT_EQ(preview[2].kind(), PerformanceTaskKind::clearFontCaches);

    // Recommendation follows other rules than the preview. Both DNS tasks stay, because here each
    // task counts and not each kind; the unavailable, the blocked and the RAM task drop out.
    const auto recommended = recommendedMaintenanceTasks(report);
    ASSERT_EQ(recommended.size(), 3u);  // both DNS tasks and Mail
    EXPECT_EQ(recommended[2].kind(), PerformanceTaskKind::speedUpMail);

    // Without a summary the title counts the entire maintenance list, 6 here, including tasks that
    // are neither previewed nor recommended.
    EXPECT_EQ(maintenanceCardTitle(report, std::nullopt), "6 suggested maintenance tasks");
    EXPECT_EQ(maintenanceCardSubtitle(PerformanceOptimizationReport{}, std::nullopt),
              "No maintenance tasks need to run immediately.");
    // The four numbers are executed, failed, cancelled and partial, in that order. Being plain
    // integers they can be swapped without a compile error.
    const PerformanceMaintenanceCompletionSummary summary{3, 0, 0, 0, {}};
    // Once a summary exists it takes over: the title counts the 3 executed tasks, not the 6 in the
    // report, and the subtitle changes to the result.
    EXPECT_EQ(maintenanceCardTitle(report, summary), "3 completed maintenance tasks");
    EXPECT_EQ(maintenanceCardSubtitle(report, summary), "Your Mac is in better shape now.");
}

TEST(PerformanceCompletionChip, WarnsUnlessEveryTaskFullyRan) {
    struct Case {
        int executed, failed, cancelled, partial;
        bool warns;
    };
    // The second row is the edge case: a summary with nothing executed warns although nothing
    // failed. The other warning rows each set one of failed, cancelled and partial beside two
    // executed tasks, so each is shown to be enough by itself.
    const Case cases[] = {
        {3, 0, 0, 0, false}, {0, 0, 0, 0, true}, {2, 1, 0, 0, true},
        {2, 0, 1, 0, true},  {2, 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        const PerformanceMaintenanceCompletionSummary summary{
            c.executed, c.failed, c.cancelled, c.partial, {}};
        // The flag and the label are checked from the same summary, so the chip's text cannot
        // disagree with its warning.
        EXPECT_EQ(summary.hasFailures(), c.warns);
        EXPECT_EQ(completionChipLabel(summary), c.warns ? "Done with Failures" : "Done");
    }
}

// The first number is how many shown rows are selected, the second how many are shown. With 0 and
// 0 both "None" and "All" would fit; zero selected is decided first, so an empty list reads
// "None".
TEST(PerformanceSelectionMenuValue, ComparesTheSelectedRowsShown) {
    EXPECT_EQ(selectionMenuValue(0, 3), "None");
    EXPECT_EQ(selectionMenuValue(3, 3), "All");
    EXPECT_EQ(selectionMenuValue(1, 3), "Manual");
    EXPECT_EQ(selectionMenuValue(0, 0), "None");
}

TEST(PerformanceRepresentativeIcon, FirstExistingCandidate) {
    testing::TempDir dir;
    const std::string app = dir.mkdir("A.app");
    PerformanceOptimizationReport report;
    // The first item has both a target that exists and an icon that does not; the second has only
    // the target. They share the same path, so which item supplied it becomes clear only when the
    // second is removed.
    report.loginItems = {
        makeTask({.kind = PerformanceTaskKind::loginItem,
                  .targetPath = app,
                  .iconPath = dir / "missing.icns"}),
        makeTask({.kind = PerformanceTaskKind::loginItem, .targetPath = app}),
    };
    // The file test is passed in as a function, so the choice of icon does not depend on how the
    // application looks at the disk.
    const auto exists = [](const std::string& path) { return std::filesystem::exists(path); };
    // The first item yields nothing because its icon file is missing, and the search goes on to
    // the second, whose target path serves as its icon.
    EXPECT_EQ(representativeLoginItemIconPath(report, exists), app);
    // With the second item gone there is no result, although the first item's target exists. An
    // icon path that is set replaces the target as the candidate; there is no falling back from
    // one to the other.
    report.loginItems.pop_back();
    EXPECT_EQ(representativeLoginItemIconPath(report, exists), std::nullopt);
}

TEST(PerformanceCountTexts, HaveOneAndOtherForms) {
    // Builds each counted text for one number. The order of the returned list is the order of the
    // expected pairs below, so a new text has to be added at the same place in both.
    const auto texts = [](std::int64_t n) {
        const auto tasks = [](std::size_t count) {
            // Fills the list with copies of one task. That is enough here, because the texts use
            // just the titles and the length of the list.
            return std::vector<PerformanceTask>(count, makeTask({.title = "T"}));
        };
        const auto count = static_cast<std::size_t>(n);
        // Takes the list by value and moves it on, so each call below can build its own list in
        // place.
        const auto confirmation = [](PerformanceDetailCategory category,
                                     std::vector<PerformanceTask> listed) {
            return PerformanceExecutionConfirmation{platform::Uuid::random(), category,
                                                    std::move(listed)};
        };
        using Category = PerformanceDetailCategory;
        PerformanceOptimizationReport report;
        report.maintenanceTasks = tasks(count);
        report.loginItems = tasks(count);
        // The titles get n tasks but the messages get 4 + n, since the remainder is zero up to
        // four tasks. With n = 1 the message sees five tasks, names T four times and says "plus 1
        // more".
        return std::vector<std::string>{
            title(confirmation(Category::maintenance, tasks(count))),
            title(confirmation(Category::loginItems, tasks(count))),
            title(confirmation(Category::backgroundItems, tasks(count))),
            // Four are named; the count is of the rest.
            message(confirmation(Category::maintenance, tasks(4 + count))),
            message(confirmation(Category::loginItems, tasks(4 + count))),
            message(confirmation(Category::backgroundItems, tasks(4 + count))),
            maintenanceCardTitle(report, std::nullopt),
            ramCooldownToast(n),
            detailSelectionSummary(Category::maintenance, static_cast<int>(n)),
            detailSelectionSummary(Category::loginItems, static_cast<int>(n)),
            loginItemsCardTitle(report),
            backgroundItemsCardTitle(static_cast<int>(n)),
        };
    };
    // Each pair is the text for one and for two. The whole sentence is compared, so a noun left in
    // the wrong number is caught even in the middle of a long message.
    testing::expectOneAndOtherForms(
        texts,
        {
            {"Run 1 performance task?", "Run 2 performance tasks?"},
            {"Remove 1 login item?", "Remove 2 login items?"},
            {"Disable 1 background item?", "Disable 2 background items?"},
            {"These tasks include system operations that require confirmation or administrator "
             "authorization: T, T, T, and T, plus 1 more task. Brivane will record an audit log; "
             "long tasks such as Spotlight continue in the background through macOS.",
             "These tasks include system operations that require confirmation or administrator "
             "authorization: T, T, T, and T, plus 2 more tasks. Brivane will record an audit log; "
             "long tasks such as Spotlight continue in the background through macOS."},
            {"Brivane will remove these login items through System Events: T, T, T, and T, plus 1 "
             "more item. macOS may request Automation permission the first time. You can restore "
             "them from Disabled Items at any time.",
             "Brivane will remove these login items through System Events: T, T, T, and T, plus 2 "
             "more items. macOS may request Automation permission the first time. You can restore "
             "them from Disabled Items at any time."},
            {"Brivane will back up each plist to Disabled Items, then use launchctl to unload it "
             "and move the original file: T, T, T, and T, plus 1 more item. You can restore them "
             "from Disabled Items at any time.",
             "Brivane will back up each plist to Disabled Items, then use launchctl to unload it "
             "and move the original file: T, T, T, and T, plus 2 more items. You can restore them "
             "from Disabled Items at any time."},
            {"1 suggested maintenance task", "2 suggested maintenance tasks"},
            {"RAM release just ran. Please wait 1 second and try again.",
             "RAM release just ran. Please wait 2 seconds and try again."},
            {"1 task selected", "2 tasks selected"},
            {"1 item selected", "2 items selected"},
            {"You have 1 login item", "You have 2 login items"},
            {"Found 1 background item", "Found 2 background items"},
        });
}

}  // namespace
}  // namespace brivane::viewmodel_test
