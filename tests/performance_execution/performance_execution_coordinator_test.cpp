/*
 * Drives the coordinator from tasks to a report and compares that report with the files left in
 * the test home. A live task becomes a plan, has its safety decision checked, goes to the helper
 * or the login item script, and ends as an outcome with an audit record. For a launch agent a
 * backup is written before the helper is called, and the answer decides whether it stays. Dry runs
 * take the same tasks but stop short of the call. The tests also cover events, cancellation and
 * the ways a helper can refuse or fail.
 */
#include "performance/execution/performance_execution_coordinator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "performance/execution/performance_live_execution_error.h"
#include "performance_execution/execution_fixture.h"
#include "platform/core/locations.h"

namespace brivane {
namespace {

using namespace execution_test;
using Outcome = PerformanceExecutionOutcome;
using Event = PerformanceTaskExecutionEvent;

class CoordinatorTest : public ExecutionFixture {};

// Nothing changes but the run's own records, each marked as a dry run, so its log has
// something to show.
TEST_F(CoordinatorTest, ADryRunOfThreeTasksReportsWhatWouldRunAndChangesNothing) {
    const std::string plist = agentPlist();
    const std::vector<PerformanceTask> tasks = {
        task(PerformanceTaskKind::flushDNS, "Flush DNS"),
        task(PerformanceTaskKind::backgroundItem, "Updater", plist),
        loginItemTask(),
    };
    const auto report = coordinator().dryRun(tasks);

    EXPECT_EQ(report.mode, PerformanceExecutionMode::dryRun);
    // Asserted because the checks further down index the second result.
    ASSERT_EQ(report.results.size(), 3u);
    for (const auto& result : report.results) {
        EXPECT_EQ(result.outcome(), Outcome::wouldExecute);
        EXPECT_EQ(result.message(), "Dry run only. No system changes were made.");
        ASSERT_TRUE(result.auditRecord());
        EXPECT_EQ(result.auditRecord()->mode, "dryRun");
        ASSERT_TRUE(result.auditRecordURL());
        EXPECT_TRUE(fs::exists(*result.auditRecordURL()));
        EXPECT_NE(testing::readFile(*result.auditRecordURL()).find("\"dryRun\""),
                  std::string::npos);
        // No manifest was saved, so there is no URL, even for the background item, which does
        // carry a manifest in memory.
        EXPECT_FALSE(result.backupManifestURL());
    }
    EXPECT_TRUE(report.isAuditComplete());
    ASSERT_TRUE(report.results[1].backupManifest());
    EXPECT_EQ(report.results[1].backupManifest()->originalPath, plist);
    // The audit record of a rehearsal names the backup that was only worked out; in a live run it
    // names one only if it was kept.
    EXPECT_EQ(report.results[1].auditRecord()->backupID, report.results[1].backupManifest()->id);
    // The plist lies in a LaunchAgents folder, so the target is the user's own domain: for user
    // 501 the arguments would be bootout, gui/501 and the plist path.
    EXPECT_EQ(report.results[1].plan().arguments(),
              (std::vector<std::string>{"bootout", "gui/" + std::to_string(::getuid()), plist}));

    EXPECT_TRUE(helper.requests.empty());
    EXPECT_TRUE(loginItems.scriptRuns.empty());
    EXPECT_TRUE(loginItems.terminated.empty());
    EXPECT_EQ(filesIn(auditRoot), 3u);
    // The folders must not exist at all; an empty one would mean the dry run had begun to prepare
    // a backup or a record.
    EXPECT_FALSE(fs::exists(backupRoot.path()));
    EXPECT_FALSE(fs::exists(loginRoot.path()));
    EXPECT_TRUE(fs::exists(plist));
}

// The mode comes from the environment and outranks the entry point that was called, so a live call
// made in a dry-run process must not reach the helper or the script.
TEST_F(CoordinatorTest, UnderTheProcessDryRunTheLiveEntriesRehearseToo) {
    const std::string plist = agentPlist();
    auto c = coordinator();
    c.environment.executionMode = [] { return ExecutionMode::dryRun; };
    std::vector<Event::Case> events;
    const auto report = c.executeLiveWithEvents(
        {task(PerformanceTaskKind::backgroundItem, "Updater", plist), loginItemTask(),
         task(PerformanceTaskKind::flushDNS, "Flush DNS", "/",
              PerformanceSafetyDecision::requiresConfirmation("Sure?"))},
        true, {}, [&](const Event& e) { events.push_back(e.kind); }, nullptr);
    EXPECT_EQ(report.mode, PerformanceExecutionMode::dryRun);
    EXPECT_EQ(report.results[0].outcome(), Outcome::wouldExecute);
    // A task that needs confirmation is reported as such and not as wouldExecute, so the rehearsal
    // does not hide the question.
    EXPECT_EQ(report.results[2].outcome(), Outcome::requiresConfirmation);
    // One started and one finished event for each of the three tasks, the unconfirmed one
    // included.
    EXPECT_EQ(events.size(), 6u);
    EXPECT_TRUE(helper.requests.empty());
    EXPECT_TRUE(loginItems.scriptRuns.empty());
    for (const auto& result : report.results)
        EXPECT_EQ(result.auditRecord()->mode, "dryRun");
    EXPECT_FALSE(fs::exists(backupRoot.path()));

    // The single-action entry takes a finished plan and bypasses the batch, so it has to honour
    // the mode on its own.
    const auto action = c.executeAction(c.makePlan(loginItemTask()), std::nullopt, {});
    EXPECT_EQ(action.outcome, Outcome::wouldExecute);
    EXPECT_TRUE(loginItems.scriptRuns.empty());
}

TEST_F(CoordinatorTest, BootoutStatusesBecomeOutcomesAndDecideTheBackup) {
    struct Row {
        std::int32_t status;
        std::string standardError;
        Outcome outcome;
        std::string message;
        bool backupKept;
    };
    // Status 79 means the item was stopped but its plist stayed, so the backup is kept; 81 means
    // the plist came back, so it is dropped. Other failures show the error text if there is any:
    // 78 gives "Refused by policy.", while 3 with no text gives "Command failed with status 3.".
    const Row rows[] = {
        {0, "", Outcome::executed,
         "Disabled and backed up. You can restore it from Disabled Items.", true},
        {79, "Operation not permitted", Outcome::partiallyExecuted,
         "Stopped the item, but could not remove its plist: Operation not permitted. It will load "
         "again after restart. Restore it from Disabled Items, then remove it manually.",
         true},
        {81, "ignored", Outcome::targetReverted,
         "The service for \u201CUpdater\u201D immediately recreated its plist after being "
         "disabled, so it cannot be disabled reliably. Uninstall the app first.",
         false},
        {3, "", Outcome::failed, "Command failed with status 3.", false},
        {78, "Refused by policy.", Outcome::failed, "Refused by policy.", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // Both folders are emptied for each row, or a backup kept by one row would be counted in
        // the next.
        fs::remove_all(backupRoot.path());
        fs::remove_all(auditRoot.path());
        const std::string plist = agentPlist();
        helper.answers["launchctlBootout"] = {row.status, "", row.standardError, std::nullopt};
        bool backupExistedAtCall = false;
        // Looks for the manifest at the moment the helper is called, under a folder named by the
        // backup ID that the request carries.
        helper.before = [&](const PerformanceCommandRequest& request) {
            backupExistedAtCall =
                request.backupID &&
                fs::exists(backupRoot.path() + "/" + request.backupID->string() + "/manifest.json");
        };
        const auto report = coordinator().executeLive(
            {task(PerformanceTaskKind::backgroundItem, "Updater", plist)});
        ASSERT_EQ(report.results.size(), 1u);
        const auto& result = report.results[0];
        EXPECT_EQ(result.outcome(), row.outcome);
        EXPECT_EQ(result.message(), row.message);
        // Holds for the failing rows too: their backup was written first and removed afterwards,
        // so at no point is the item being disabled without a copy.
        EXPECT_TRUE(backupExistedAtCall);
        EXPECT_EQ(foldersIn(backupRoot), row.backupKept ? 1u : 0u);
        EXPECT_EQ(result.backupManifestURL().has_value(), row.backupKept);
        if (row.backupKept) {
            EXPECT_TRUE(fs::exists(*result.backupManifestURL()));
            // The folder name and the manifest's ID must agree, since the ID alone is what the
            // request and the audit record carry.
            EXPECT_EQ(fs::path(*result.backupManifestURL()).parent_path().filename().string(),
                      result.backupManifest()->id.string());
        }
        EXPECT_TRUE(result.auditRecordURL());
        // The audit record stores the outcome as text, by case name.
        EXPECT_EQ(result.auditRecord()->outcome, std::string(caseName(row.outcome)));
        EXPECT_EQ(result.auditRecord()->mode, "live");
        // The record names the backup only where one was written and kept.
        EXPECT_EQ(result.auditRecord()->backupID,
                  row.backupKept ? std::optional(result.backupManifest()->id) : std::nullopt);
        EXPECT_TRUE(report.isAuditComplete());
    }
}

TEST_F(CoordinatorTest, ANewBackupOfAPlistIsTheOneListedAndAFailedOneLeavesTheEarlier) {
    // Time moves only when the test advances it. Backups made a second apart get different times,
    // so which one is newer does not depend on how fast the test runs.
    platform::ManualClock clock(platform::wallNow());
    const platform::ClockOverride override([&] { return clock.wall(); }, {});
    const std::string plist = agentPlist();
    coordinator().executeLive({task(PerformanceTaskKind::backgroundItem, "Updater", plist)});
    clock.advance(std::chrono::seconds(1));
    // Writes the same path again, as an app that puts its agent back would, so that the second
    // disable has a plist to copy.
    agentPlist();
    const auto second =
        coordinator().executeLive({task(PerformanceTaskKind::backgroundItem, "Updater", plist)});
    const DisabledItemBackupStore store(backupRoot);
    // Two successful disables of one plist give a single entry, and its manifest must be that of
    // the second run.
    ASSERT_EQ(store.listManifests().size(), 1u);
    EXPECT_EQ(store.listManifests()[0].manifestURL.path(), *second.results[0].backupManifestURL());

    // A disable that fails removes its own bundle; the earlier one is listed again.
    clock.advance(std::chrono::seconds(1));
    agentPlist();
    helper.answers["launchctlBootout"] = {3, "", "", std::nullopt};
    coordinator().executeLive({task(PerformanceTaskKind::backgroundItem, "Updater", plist)});
    // The failed run made the newest bundle of all. Had it been left behind, it would now be
    // listed in place of the second one.
    ASSERT_EQ(store.listManifests().size(), 1u);
    EXPECT_EQ(store.listManifests()[0].manifestURL.path(), *second.results[0].backupManifestURL());
}

TEST_F(CoordinatorTest, RefusalsPrintAsTheirCase) {
    try {
        // The runner is called straight away with a valid request, so the refusal comes from the
        // runner itself and not from a policy check on the request.
        PerformanceExecutionCoordinator::disabledCommandRunner()(
            PerformancePrivilegedOperationPolicy::canonicalRequest(
                PerformancePrivilegedOperation::flushDNS()));
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const PerformanceLiveExecutionError& error) {
        // The description is the case name with its message in quotes, and the message names both
        // the capability and the command that was turned down.
        EXPECT_EQ(error.debugDescription(),
                  "liveExecutionDisabled(\"Live execution is disabled until the privileged XPC "
                  "helper is installed and validated. capability=flushDNS "
                  "command=/usr/bin/dscacheutil\")");
    }
}

// Nothing moved, so nothing may be listed as disabled: the backup made for the call goes.
TEST_F(CoordinatorTest, ARefusedHelperIsDeniedAndKeepsNoBackupOfWhatDidNotMove) {
    const std::string plist = agentPlist();
    auto c = coordinator();
    // Throws instead of returning a status: a helper that cannot be reached gives no answer to
    // map, so the error type has to decide the outcome.
    c.commandRunner = [](const PerformanceCommandRequest&) -> PerformanceCommandResult {
        throw PerformancePrivilegedClientError::helperUnavailable(
            "Privileged helper is not installed.");
    };
    const auto result =
        c.executeLive({task(PerformanceTaskKind::backgroundItem, "Updater", plist)}).results[0];
    EXPECT_EQ(result.outcome(), Outcome::denied);
    EXPECT_EQ(result.message(), "Privileged helper is not installed.");
    // The record must not point to a backup that has just been deleted.
    EXPECT_FALSE(result.auditRecord()->backupID);
    EXPECT_EQ(foldersIn(backupRoot), 0u);
    EXPECT_TRUE(std::filesystem::exists(plist));
    EXPECT_FALSE(result.backupManifestURL());

    // A call that failed on the way, with the plist still in place as it was copied,
    // moved nothing either; one whose plist left may have, and keeps its backup.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "in place");
        c.commandRunner = [&](const PerformanceCommandRequest&) -> PerformanceCommandResult {
            if (moved)
                std::filesystem::remove(plist);
            // A timeout does not tell whether the helper did its work, so the state of the plist
            // decides about the backup.
            throw PerformancePrivilegedClientError::timeout(
                "Privileged helper timed out after 30.0 seconds.");
        };
        const auto failed =
            c.executeLive({task(PerformanceTaskKind::backgroundItem, "Updater", plist)}).results[0];
        EXPECT_EQ(failed.outcome(), Outcome::failed);
        // With the plist gone, this backup may be the only copy left, so it stays; with the plist
        // unchanged it is removed.
        EXPECT_EQ(foldersIn(backupRoot), moved ? 1u : 0u);
    }

    c.commandRunner = [](const PerformanceCommandRequest&) -> PerformanceCommandResult {
        throw PerformancePrivilegedClientError::timeout(
            "Privileged helper timed out after 30.0 seconds.");
    };
    // A DNS flush has no backup to settle. The timeout is a failure and not a denial, because the
    // helper may have started on the request.
    const auto timedOut = c.executeLive({task(PerformanceTaskKind::flushDNS)}).results[0];
    EXPECT_EQ(timedOut.outcome(), Outcome::failed);
    EXPECT_EQ(timedOut.message(), "Privileged helper timed out after 30.0 seconds.");
}

// A dry run asks the helper as the live run would meet it: what the helper cannot take
// now would not run, and says why; what does not go through the helper is not asked.
TEST_F(CoordinatorTest, ADryRunSaysWhatTheLiveRunWouldDoWithTheHelperUnavailable) {
    const std::string plist = agentPlist();
    // The last field says whether the task needs the helper. A login item is removed by a script,
    // so a missing helper must not stop it.
    const struct {
        const char* name;
        PerformanceTask task;
        bool throughHelper;
    } cases[] = {
        {"background item", task(PerformanceTaskKind::backgroundItem, "Updater", plist), true},
        {"DNS flush", task(PerformanceTaskKind::flushDNS, "Flush DNS"), true},
        {"login item", loginItemTask(), false},
    };
    const std::string reason = "Privileged helper is not installed.";
    for (const bool available : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (available ? ", helper ready" : ", no helper"));
            auto dry = coordinator();
            int asked = 0;
            // An empty answer means the helper is ready; otherwise the text is the reason to
            // report.
            dry.helperUnavailableReason = [&]() -> std::optional<std::string> {
                ++asked;
                return available ? std::nullopt : std::optional(reason);
            };
            const auto rehearsal = dry.dryRun({c.task}).results.at(0);
            // Of the six combinations only two are refused: the background item and the DNS flush,
            // each without a helper.
            const bool refused = c.throughHelper && !available;
            EXPECT_EQ(rehearsal.outcome(), refused ? Outcome::denied : Outcome::wouldExecute);
            EXPECT_EQ(rehearsal.message(),
                      refused ? reason : "Dry run only. No system changes were made.");
            // One question for each task that uses the helper and none for the login item.
            // Counting catches a needless query as well as a missing one.
            EXPECT_EQ(asked, c.throughHelper ? 1 : 0);
            EXPECT_EQ(rehearsal.auditRecord()->mode, "dryRun");
            EXPECT_EQ(rehearsal.auditRecord()->outcome, std::string(caseName(rehearsal.outcome())));
            EXPECT_TRUE(helper.requests.empty());
            EXPECT_TRUE(fs::exists(plist));
            // Only the refused combinations go on to the live comparison below.
            if (!c.throughHelper || available)
                continue;
            // The live run meets the same refusal.
            auto live = coordinator();
            live.commandRunner = [&](const PerformanceCommandRequest&) -> PerformanceCommandResult {
                throw PerformancePrivilegedClientError::helperUnavailable(reason);
            };
            // Rehearsal and live run must agree, here both denied, although one learns it from the
            // reason hook and the other from an error thrown by the runner.
            EXPECT_EQ(live.executeLive({c.task}).results.at(0).outcome(), rehearsal.outcome());
        }
    }
}

// Cancellation is looked at between tasks and does not interrupt one that has started, so the
// second task still runs to its end.
TEST_F(CoordinatorTest, CancellingDuringTheSecondOfThreeTasksSkipsOnlyTheThird) {
    auto token = std::make_shared<PerformanceBatchCancellationToken>();
    const std::vector<PerformanceTask> tasks = {task(PerformanceTaskKind::flushDNS, "One"),
                                                task(PerformanceTaskKind::flushDNS, "Two"),
                                                task(PerformanceTaskKind::flushDNS, "Three")};
    std::vector<Event> events;
    const auto report = coordinator().executeLiveWithEvents(
        tasks, false, {},
        [&](const Event& event) {
            events.push_back(event);
            // The token is cancelled from inside the started event, which arrives before that
            // task's command has run; this is the earliest point at which the task counts as
            // begun.
            if (event.kind == Event::Case::started && event.taskID == tasks[1].id())
                token->cancel();
        },
        token);

    // Two events for each of the two tasks that ran and a single skipped event for the third, so 2
    // + 2 + 1 = 5.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], Event::started(tasks[0].id()));
    EXPECT_EQ(events[1].kind, Event::Case::finished);
    EXPECT_EQ(events[2], Event::started(tasks[1].id()));
    EXPECT_EQ(events[3].kind, Event::Case::finished);
    EXPECT_EQ(events[3].taskID, tasks[1].id());
    EXPECT_EQ(events[4], Event::skipped(tasks[2].id()));
    // A skipped task has an event but no result, so the report can be shorter than the list of
    // tasks. Code that pairs the two by index must allow for that.
    ASSERT_EQ(report.results.size(), 2u);
    // The finished event carries the same result that ends up in the report, so a listener need
    // not wait for the batch to end.
    EXPECT_EQ(*events[3].result, report.results[1]);
    EXPECT_EQ(helper.requests.size(), 2u);
    // Audit records are written for tasks that ran; the skipped one leaves no file.
    EXPECT_EQ(filesIn(auditRoot), 2u);
}

// The token is checked before the first task too. Each task is still announced as skipped, in
// order, so a listener can settle all its rows.
TEST_F(CoordinatorTest, AnAlreadyCancelledBatchSkipsEverythingAndAuditsNothing) {
    auto token = std::make_shared<PerformanceBatchCancellationToken>();
    token->cancel();
    const std::vector<PerformanceTask> tasks = {task(PerformanceTaskKind::flushDNS),
                                                task(PerformanceTaskKind::clearFontCaches)};
    std::vector<Event> events;
    const auto report = coordinator().executeLiveWithEvents(
        tasks, true, {}, [&](const Event& e) { events.push_back(e); }, token);
    EXPECT_TRUE(report.results.empty());
    EXPECT_EQ(events,
              (std::vector<Event>{Event::skipped(tasks[0].id()), Event::skipped(tasks[1].id())}));
    // Not even the folder is created, since there was no run to record.
    EXPECT_FALSE(fs::exists(auditRoot.path()));

    // An empty list with no token is valid input and gives an empty report without events.
    std::vector<Event> none;
    EXPECT_TRUE(coordinator()
                    .executeLiveWithEvents(
                        {}, false, {}, [&](const Event& e) { none.push_back(e); }, nullptr)
                    .results.empty());
    EXPECT_TRUE(none.empty());
}

// The same three tasks go through each entry point. Plain live execution stops at all three
// decisions, the confirmed one passes the first two, and a blocked task stays blocked either way.
TEST_F(CoordinatorTest, EachEntryPointTreatsEachDecisionAsItShould) {
    const auto confirm = PerformanceSafetyDecision::requiresConfirmation("Confirm first.");
    const auto admin = PerformanceSafetyDecision::requiresAdminAuthorization("Needs an admin.");
    const auto blocked = PerformanceSafetyDecision::blocked("Never.");
    const std::vector<PerformanceTask> tasks = {
        task(PerformanceTaskKind::flushDNS, "a", "/", confirm),
        task(PerformanceTaskKind::flushDNS, "b", "/", admin),
        task(PerformanceTaskKind::flushDNS, "c", "/", blocked)};
    auto live = coordinator().executeLive(tasks);
    EXPECT_EQ(live.results[0].outcome(), Outcome::requiresConfirmation);
    EXPECT_EQ(live.results[0].message(), "Confirm first.");
    EXPECT_EQ(live.results[1].outcome(), Outcome::requiresAdminAuthorization);
    EXPECT_EQ(live.results[2].outcome(), Outcome::blocked);
    EXPECT_EQ(live.results[2].message(), "Never.");
    EXPECT_TRUE(helper.requests.empty());
    // Tasks that were stopped are audited as well: no helper call, yet three files.
    EXPECT_EQ(filesIn(auditRoot), 3u);

    auto confirmed = coordinator().executeLiveConfirmed(tasks);
    EXPECT_EQ(confirmed.results[0].outcome(), Outcome::executed);
    EXPECT_EQ(confirmed.results[0].message(), "Command completed successfully.");
    EXPECT_EQ(confirmed.results[1].outcome(), Outcome::executed);
    EXPECT_EQ(confirmed.results[2].outcome(), Outcome::blocked);
    // Only the first two tasks reached the helper.
    EXPECT_EQ(helper.requests.size(), 2u);
    // The need for an administrator travels with the request, so the helper is told of it even
    // after the user has confirmed.
    EXPECT_TRUE(helper.requests[1].requiresAdminAuthorization);

    // With false as the second argument the event entry behaves like the plain live one. The count
    // stays at 2, the total from the confirmed run before.
    auto withEvents = coordinator().executeLiveWithEvents(tasks, false, {}, {}, nullptr);
    EXPECT_EQ(withEvents.results[0].outcome(), Outcome::requiresConfirmation);
    EXPECT_EQ(helper.requests.size(), 2u);
}

TEST_F(CoordinatorTest, PlansTakeTheTasksCommandOrTheBuiltInOne) {
    const auto c = coordinator();
    // The task brings no command of its own, so the plan takes the built-in arguments for its
    // kind.
    EXPECT_EQ(c.makePlan(task(PerformanceTaskKind::reindexSpotlight)).arguments(),
              (std::vector<std::string>{"-E", "/"}));
    // A command attached to the task wins over the built-in one, which is how another volume than
    // "/" is reached.
    const auto custom = c.makePlan(task(
        PerformanceTaskKind::reindexSpotlight, "S", "/", PerformanceSafetyDecision::allowAuto(),
        std::nullopt, PerformanceCommandDescriptor{"/usr/bin/mdutil", {"-E", "/Volumes/Data"}}));
    EXPECT_EQ(custom.arguments(), (std::vector<std::string>{"-E", "/Volumes/Data"}));
    EXPECT_FALSE(c.makePlan(task(PerformanceTaskKind::maintenance)).commandPath());
    // This kind maps to a blocked action although its safety decision allows it, so the decision
    // alone does not tell whether a plan can run.
    EXPECT_EQ(c.makePlan(task(PerformanceTaskKind::repairDiskPermissions)).action(),
              PerformanceActionKind::blocked);

    const auto background = c.makePlan(task(PerformanceTaskKind::backgroundItem));
    EXPECT_EQ(background.backupPlan(),
              "Move plist to ~/Library/Application Support/Brivane/Disabled Launch Items and "
              "preserve owner, group, mode, mtime, sha256.");
    // Here the block comes from the decision instead: the plan keeps its reason for display and
    // says that it would not execute.
    const auto blockedPlan = c.makePlan(
        task(PerformanceTaskKind::flushDNS, "x", "/", PerformanceSafetyDecision::blocked("No.")));
    EXPECT_EQ(blockedPlan.blockedReason(), "No.");
    EXPECT_FALSE(blockedPlan.wouldExecute());

    // Agents belong to the user's login session and daemons to the system. The folder in the path
    // decides, and a path that starts with "~" is recognised without being expanded first.
    const std::string gui = "gui/" + std::to_string(::getuid());
    EXPECT_EQ(PerformanceExecutionCoordinator::launchdDomain("/Library/LaunchAgents/a.plist"), gui);
    EXPECT_EQ(PerformanceExecutionCoordinator::launchdDomain("~/Library/LaunchAgents/a.plist"),
              gui);
    EXPECT_EQ(PerformanceExecutionCoordinator::launchdDomain("/Library/LaunchDaemons/a.plist"),
              "system");
    EXPECT_EQ(PerformanceExecutionCoordinator::performanceLogPath(),
              platform::homeDirectory() + "/Library/Logs/Brivane/performance.log");
}

// Turning off the command runner closes the helper route alone. The login item in the same batch
// still succeeds, since a denial does not end the batch.
TEST_F(CoordinatorTest, TheDisabledRunnerDeniesCommandsButNotLoginItems) {
    auto c = coordinator();
    c.commandRunner = PerformanceExecutionCoordinator::disabledCommandRunner();
    const auto report = c.executeLive({task(PerformanceTaskKind::flushDNS), loginItemTask()});
    EXPECT_EQ(report.results[0].outcome(), Outcome::denied);
    EXPECT_EQ(report.results[0].message(),
              "Live execution is disabled until the privileged XPC helper is installed and "
              "validated. capability=flushDNS command=/usr/bin/dscacheutil");
    EXPECT_EQ(report.results[1].outcome(), Outcome::executed);
}

// Building a plan does not fail, even for an action that cannot run, so a plan can be shown first.
// The refusal comes back as a failed outcome with a message and not as an exception.
TEST_F(CoordinatorTest, PlansThePolicyRefusesFailOnlyWhenRun) {
    const auto c = coordinator();
    const auto blockedAction = c.executeAction(
        c.makePlan(task(PerformanceTaskKind::repairDiskPermissions)), std::nullopt, {});
    EXPECT_EQ(blockedAction.outcome, Outcome::failed);
    EXPECT_EQ(blockedAction.message, "Missing command path.");
    // The command is present this time, so the check for a missing path passes and the policy is
    // what turns the action down.
    const auto mail =
        c.executeAction(c.makePlan(task(PerformanceTaskKind::speedUpMail, "Mail", "/",
                                        PerformanceSafetyDecision::allowManual(), std::nullopt,
                                        PerformanceCommandDescriptor{"/usr/bin/sqlite3", {}})),
                        std::nullopt, {});
    EXPECT_EQ(mail.outcome, Outcome::failed);
    EXPECT_EQ(mail.message,
              "Action vacuumMailIndex is not supported by the privileged command policy.");
    EXPECT_TRUE(helper.requests.empty());
}

TEST_F(CoordinatorTest, AFailedAuditWriteIsReportedWithTheRun) {
    fs::create_directories(fs::path(auditRoot.path()).parent_path());
    // A file in place of the audit folder makes the write fail while the command itself goes
    // through.
    home.dir().write("Library/Application Support/Brivane/Performance Audit", "not a folder");
    const auto flush = task(PerformanceTaskKind::flushDNS);
    const auto report = coordinator().executeLive({flush});
    const auto& result = report.results[0];
    // The command did run, so the outcome stays executed. The lost record shows in the missing
    // URL, in the incomplete audit and in an error stored under the task's ID.
    EXPECT_EQ(result.outcome(), Outcome::executed);
    EXPECT_TRUE(result.auditRecord());
    EXPECT_FALSE(result.auditRecordURL());
    EXPECT_FALSE(report.isAuditComplete());
    ASSERT_EQ(report.auditWriteErrors.count(flush.id()), 1u);
    EXPECT_FALSE(report.auditWriteErrors.at(flush.id()).empty());
}

TEST_F(CoordinatorTest, ReleasingPurgeableSpaceComparesTheVolumeBeforeAndAfter) {
    auto c = coordinator();
    int probes = 0;
    c.environment.volumeCapacity = [&](const std::string& path) {
        ++probes;
        PerformanceVolumeCapacitySnapshot s{path, 1'000'000'000, std::nullopt, std::nullopt};
        // The first probe reports 6 GB for important usage against 1 GB available, an estimate of
        // 5 GB; later probes report equal figures, which makes it 0. The message is built from
        // these two estimates and not from the command's output.
        s.importantUsageAvailableBytes = probes == 1 ? 6'000'000'000 : 1'000'000'000;
        return std::optional(s);
    };
    const auto purgeable =
        task(PerformanceTaskKind::releasePurgeableSpace, "Purgeable", "/",
             PerformanceSafetyDecision::allowManual(), std::nullopt,
             PerformanceCommandDescriptor{"/usr/bin/tmutil",
                                          {"thinlocalsnapshots", "/", "5000000000", "4"}});
    const auto result = c.executeLive({purgeable}).results[0];
    EXPECT_EQ(result.outcome(), Outcome::executed);
    EXPECT_EQ(result.message(), "Released about 5 GB (5 GB \u2192 0 MB).");
    // A single two-second wait is asked for, which the fixture records without sleeping.
    EXPECT_EQ(sleeps, std::vector<double>{2.0});
    // One probe before and one after. A further probe ahead of the command would use up the first
    // answer, and the message would then start from 0.
    EXPECT_EQ(probes, 2);
}

}  // namespace
}  // namespace brivane
