/*
 * Checks what the coordinator makes of a RAM release: the outcome, the message, the audit metadata
 * and the purge request to the helper double. Most tests replace the release runner with one that
 * returns a canned report, and feed memory snapshots in order as the readings before and after.
 * The last test plugs in the runner of an enabled product gate instead, with a recording
 * allocator, and runs it twice to reach the cool-down.
 */
#include <gtest/gtest.h>

#include "performance_execution/execution_fixture.h"

namespace brivane {
namespace {

using namespace execution_test;
using Outcome = PerformanceExecutionOutcome;
using Phase = PerformanceRAMReleaseProgress::Phase;

// Only a completed report carries numbers: 1000 bytes in 4 chunks, all released. Any other outcome
// gets zeros.
PerformanceRAMReleaseOperationReport runnerReport(PerformanceRAMReleaseOutcome outcome,
                                                  std::string message = "runner") {
    PerformanceRAMReleaseOperationReport report;
    report.outcome = outcome;
    report.message = std::move(message);
    report.allocatedBytes = outcome == PerformanceRAMReleaseOutcome::completed ? 1000 : 0;
    report.releasedBytes = report.allocatedBytes;
    report.chunkCount = outcome == PerformanceRAMReleaseOutcome::completed ? 4 : 0;
    return report;
}

class RAMReleaseActionTest : public ExecutionFixture {
  protected:
    // Each reading of memory pressure takes the next entry; an empty entry, or a reading past the
    // end, means that no snapshot is available. A test that refills the list must also set the
    // index back to 0.
    std::vector<std::optional<PerformanceMemoryPressureSnapshot>> snapshots;
    std::size_t nextSnapshot = 0;

    // The returned coordinator reads the snapshots through this fixture, so it must not outlive
    // the test. The canned runner ignores both of its arguments, the progress callback included.
    PerformanceExecutionCoordinator withRunner(PerformanceRAMReleaseOperationReport report) {
        auto c = coordinator();
        c.ramReleaseRunner = [report](const auto&, const auto&) { return report; };
        c.environment.memoryPressure =
            [this]() -> std::optional<PerformanceMemoryPressureSnapshot> {
            return nextSnapshot < snapshots.size() ? snapshots[nextSnapshot++] : std::nullopt;
        };
        // Fixed at 8 GiB, so that the used memory in the messages does not depend on the machine
        // running the test.
        c.environment.physicalMemoryBytes = [] { return std::uint64_t{8} << 30; };
        return c;
    }
    PerformanceDryRunResult release(const PerformanceExecutionCoordinator& c) {
        return c.executeLive({task(PerformanceTaskKind::releaseRAM, "Release RAM")}).results[0];
    }
};

// Without a runner set by the test the action is denied up front: no metadata is gathered and no
// purge is sent.
TEST_F(RAMReleaseActionTest, TheDefaultRunnerRefusesEveryRelease) {
    const auto result = release(coordinator());
    EXPECT_EQ(result.outcome(), Outcome::denied);
    EXPECT_EQ(result.message(),
              "RAM release live execution is disabled until product gating, UI copy, and "
              "cancellation semantics are approved.");
    EXPECT_TRUE(result.auditMetadata().empty());
    EXPECT_TRUE(helper.requests.empty());
}

TEST_F(RAMReleaseActionTest, AnUnfinishedReleaseMapsItsOutcomeAndSendsNoPurge) {
    // A cancelled run counts as denied, not failed, while a timeout counts as failed. The runner's
    // own message passes through unchanged.
    const std::pair<PerformanceRAMReleaseOutcome, Outcome> rows[] = {
        {PerformanceRAMReleaseOutcome::cancelled, Outcome::denied},
        {PerformanceRAMReleaseOutcome::blocked, Outcome::blocked},
        {PerformanceRAMReleaseOutcome::timedOut, Outcome::failed},
        {PerformanceRAMReleaseOutcome::failed, Outcome::failed},
    };
    for (const auto& [ram, expected] : rows) {
        const auto result = release(withRunner(runnerReport(ram, "why")));
        EXPECT_EQ(result.outcome(), expected);
        EXPECT_EQ(result.message(), "why");
        EXPECT_EQ(result.auditMetadata().at("ram.outcome"), caseName(ram));
    }
    const auto blocked = release(withRunner(runnerReport(PerformanceRAMReleaseOutcome::blocked)));
    EXPECT_EQ(blocked.auditMetadata().at("ram.allocatedBytes"), "0");
    EXPECT_EQ(blocked.auditMetadata().at("ram.chunkCount"), "0");
    // The primitive names just the steps that were taken. The purge is added to it only after a
    // completed run, as the next test shows.
    EXPECT_EQ(blocked.auditMetadata().at("ram.primitive"), "vm_allocate+madvise+vm_deallocate");
    EXPECT_TRUE(helper.requests.empty());
}

TEST_F(RAMReleaseActionTest, AFailingPurgeFailsTheAction) {
    // The runner itself succeeds here; status 3 comes from the purge that follows it, and that
    // alone fails the action.
    helper.answers["purgeMemoryCache"] = {3, "", "", std::nullopt};
    snapshots = {ram_test::relaxedSnapshot(), ram_test::relaxedSnapshot()};
    const auto result = release(withRunner(runnerReport(PerformanceRAMReleaseOutcome::completed)));
    EXPECT_EQ(result.outcome(), Outcome::failed);
    EXPECT_EQ(result.message(), "RAM release failed (status 3).");
    EXPECT_EQ(result.auditMetadata().at("ram.commandStatus"), "3");
    EXPECT_EQ(result.auditMetadata().at("ram.purge.commandStatus"), "3");
    EXPECT_EQ(result.auditMetadata().at("ram.primitive"),
              "vm_allocate+madvise+vm_deallocate+purge");
    ASSERT_EQ(helper.requests.size(), 1u);
    EXPECT_EQ(helper.requests[0].commandPath, "/usr/sbin/purge");
}

TEST_F(RAMReleaseActionTest, WithoutAnAfterSnapshotTheReleaseIsSimplyCompleted) {
    snapshots = {ram_test::relaxedSnapshot(), std::nullopt};
    const auto result = release(withRunner(runnerReport(PerformanceRAMReleaseOutcome::completed)));
    EXPECT_EQ(result.outcome(), Outcome::executed);
    EXPECT_EQ(result.message(), "RAM release completed.");
    // The released figure is measured from the two snapshots, not taken from the runner, which
    // claimed 1000. Without a second snapshot there is nothing to compare, so it is 0.
    EXPECT_EQ(result.auditMetadata().at("ram.releasedBytes"), "0");
    EXPECT_EQ(result.auditMetadata().at("ram.allocatedBytes"), "1000");
    EXPECT_EQ(result.auditMetadata().count("ram.after.reclaimableBytes"), 0u);
    EXPECT_EQ(result.auditMetadata().count("ram.before.pressureScore"), 1u);
}

TEST_F(RAMReleaseActionTest, UsedMemoryBeforeAndAfterMakeTheMessage) {
    auto before = ram_test::relaxedSnapshot();  // 300,000 free or inactive pages of 4 KiB
    auto after = before;
    after.freePages += 131'072;  // 512 MiB more free
    snapshots = {before, after};
    const auto result = release(withRunner(runnerReport(PerformanceRAMReleaseOutcome::completed)));
    EXPECT_EQ(result.outcome(), Outcome::executed);
    // Used memory is 8 GiB less the free and inactive pages. Before, 300,000 pages of 4 KiB are
    // 1.14 GiB, which leaves 6.86; after, 431,072 pages are 1.64 GiB, which leaves 6.36.
    EXPECT_EQ(result.message(), "Released 512 MB \u00B7 Used 6.86 GB \u2192 6.36 GB");
    EXPECT_EQ(result.auditMetadata().at("ram.releasedBytes"), std::to_string(512ull << 20));

    snapshots = {before, before};
    // The index stands at 2 after the first release. Without this reset both readings would be
    // empty, and the case of two equal snapshots would not be reached.
    nextSnapshot = 0;
    EXPECT_EQ(release(withRunner(runnerReport(PerformanceRAMReleaseOutcome::completed))).message(),
              "System memory is already optimized, with very little reclaimable memory.");
}

TEST_F(RAMReleaseActionTest, ProgressGoesToTheBatchCallback) {
    snapshots = {ram_test::relaxedSnapshot(), ram_test::relaxedSnapshot()};
    auto c = withRunner(runnerReport(PerformanceRAMReleaseOutcome::completed));
    std::vector<Phase> phases;
    c.executeLiveWithEvents(
        {task(PerformanceTaskKind::releaseRAM)}, false,
        [&](const PerformanceRAMReleaseProgress& p) { phases.push_back(p.phase); }, {}, nullptr);
    // The canned runner reports no progress, so these three phases come from the action around it.
    // Allocating and holding would have to come from a real operation.
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::preflight, Phase::releasing, Phase::finished}));
}

TEST_F(RAMReleaseActionTest, AnEnabledGateRunsTheRealOperationWithItsAllocator) {
    auto allocator = std::make_shared<ram_test::RecordingAllocator>();
    PerformanceRAMReleaseRunEnvironment environment;
    environment.makeMonitor = [] { return std::make_shared<FixedMemoryPressureMonitor>(); };
    // Availability, pressure and sleep are all fixed, so the real operation runs without waiting
    // and without depending on the host's memory.
    environment.memoryAvailability = [] {
        return std::optional(platform::MemoryAvailability{1ull << 30, 1ull << 30});
    };
    // Points the run at a file in the test home, so that it works on that file and not on a real
    // process setting.
    environment.oomScoreAdjustmentPath = home.dir().write("oom_score_adj", "0\n");
    environment.workerCount = 2;
    environment.sleep = [](double) {};
    auto c = coordinator();
    c.ramReleaseRunner =
        PerformanceRAMReleaseProductGatePolicy{
            PerformanceRAMReleaseProductGateState::enabled({4096, 1024, 0, 0.95, 10, 30, 0, 0})}
            .makeRunner(
                c.auditStore, allocator, [] { return std::optional(ram_test::relaxedSnapshot()); },
                platform::wallNow, environment);
    const auto first = release(c);
    EXPECT_EQ(first.outcome(), Outcome::executed);
    EXPECT_EQ(first.auditMetadata().at("ram.allocatedBytes"), "4096");
    EXPECT_EQ(allocator->liveCount(), 0u);
    // The executed release was audited: the next one waits out its cool-down.
    const auto second = release(c);
    EXPECT_EQ(second.outcome(), Outcome::blocked);
    EXPECT_EQ(second.message(), "RAM release just ran and is still in its cooldown period.");
}

}  // namespace
}  // namespace brivane
