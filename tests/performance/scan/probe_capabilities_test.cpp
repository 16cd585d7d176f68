/*
 * Feeds the RAM, purgeable space and Mail capabilities hand-made snapshots and checks which
 * availability, safety decision, evidence and command they produce. The small builders near the
 * top make a snapshot and put it behind a probe in a PerformanceScanContext; ramTask,
 * purgeableTask and mailTask then run the scan and return its first task. A probe that returns
 * nullopt stands for a failed reading, and one held up by a Gate for a reading slower than its
 * timeout. A test that uses a Gate opens it after the scan has returned, since the probe may still
 * be waiting.
 */
#include "performance/scan/probe_capabilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_privileged_operation_policy.h"

#include "performance/scan/scan_test_helpers.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Case = PerformanceTaskAvailability::Case;

// Page size in bytes for the snapshots memory() builds. With it, 16384 pages make 16384 * 16384 =
// 268435456 bytes, the 256 MB at which release becomes available.
constexpr std::uint64_t kPage = 16384;

// Returns a reference into the task, so the task must still be alive when the result is read. An
// absent key yields a shared placeholder with confidence -1, so the comparison fails with a
// readable value instead of crashing.
const PerformanceTaskEvidence& evidenceFor(const PerformanceTask& task, const std::string& key) {
    for (const auto& e : task.evidence()) {
        if (e.key == key)
            return e;
    }
    static const PerformanceTaskEvidence missing{"<missing>", "<missing>", -1};
    return missing;
}

// The arguments are not in the struct's order: wired and compressed come second and third here but
// sixth and seventh there. The struct's third field is fixed at 0, and the last two arguments
// default to 0.
PerformanceMemoryPressureSnapshot memory(std::uint64_t free, std::uint64_t wired,
                                         std::uint64_t compressed, std::uint64_t inactive,
                                         std::uint64_t speculative = 0,
                                         std::uint64_t purgeable = 0) {
    return PerformanceMemoryPressureSnapshot{kPage,       free,  0,          inactive,
                                             speculative, wired, compressed, purgeable};
}

// The snapshot is copied into the probe, so asking again gives the same answer; nullopt plays a
// failed reading.
PerformanceScanContext memoryContext(std::optional<PerformanceMemoryPressureSnapshot> snapshot) {
    PerformanceScanContext context;
    context.memoryPressure = [snapshot] { return snapshot; };
    return context;
}

PerformanceTask ramTask(std::optional<PerformanceMemoryPressureSnapshot> snapshot) {
    return RAMPressurePerformanceCapability().scanWithoutProgress(memoryContext(snapshot)).at(0);
}

// Sets up both probes the purgeable scan uses. `tmutil` false makes the tool look absent without
// touching the capacity reading, so the two failures can be tried apart.
PerformanceScanContext volumeContext(std::optional<PerformanceVolumeCapacitySnapshot> snapshot,
                                     bool tmutil = true) {
    PerformanceScanContext context;
    context.isExecutableFile = [tmutil](const std::string& path) {
        return tmutil && path == "/usr/bin/tmutil";
    };
    context.volumeCapacity = [snapshot](const std::string& path) {
        // Checked inside the probe, so a scan that asks about another volume is reported even if
        // the resulting task looks right.
        EXPECT_EQ(path, "/");
        return snapshot;
    };
    return context;
}

PerformanceVolumeCapacitySnapshot volume(std::int64_t available,
                                         std::optional<std::int64_t> important,
                                         std::optional<std::int64_t> opportunistic) {
    return PerformanceVolumeCapacitySnapshot{"/", available, important, opportunistic};
}

PerformanceTask purgeableTask(const PerformanceScanContext& context) {
    return PurgeableSpacePerformanceCapability().scanWithoutProgress(context).at(0);
}

PerformanceScanContext mailContext(std::optional<PerformanceMailPreflightSnapshot> snapshot) {
    PerformanceScanContext context;
    context.mailSnapshot = [snapshot] { return snapshot; };
    return context;
}

// The Mail folder is the same in each snapshot; a nullopt envelope means the folder was readable
// but held no database.
PerformanceMailPreflightSnapshot mail(std::optional<std::string> envelope, std::int64_t bytes,
                                      bool wal, bool shm, bool running) {
    return PerformanceMailPreflightSnapshot{
        "/Users/jane/Library/Mail", std::move(envelope), bytes, wal, shm, running};
}

PerformanceTask mailTask(const PerformanceScanContext& context) {
    return MailSpeedUpPerformanceCapability().scanWithoutProgress(context).at(0);
}

// Blocks until released, so a test can outlast a deadline; the limit, far beyond any
// deadline, only keeps a broken build from hanging.
struct Gate {
    std::atomic<bool> open{false};
    void wait() const {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!open && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    }
};

// --- RAM release ------------------------------------------------------------------------

TEST(RAMRelease, DecidesAtThePressureAndReclaimableBoundaries) {
    // The score is wired plus compressed over the counted pages: 80 + 16 of 100 gives 0.960 and is
    // refused, 79 + 16 of 100 gives 0.950 and passes. Purgeable pages are not in that total, or
    // the million here would push the score near 0. An empty total gives 0 rather than a division
    // by zero. Reclaimable pages are inactive, speculative and purgeable: 10000 + 383 + 6000 =
    // 16383, one short of the minimum.
    const struct {
        const char* name;
        PerformanceMemoryPressureSnapshot snapshot;
        Case expected;
        const char* score;
    } cases[] = {
        // 96 % wired and compressed is too much, however much could be reclaimed.
        {"pressure 0.96", memory(4, 80, 16, 0, 0, 1'000'000), Case::unavailable, "0.960"},
        {"pressure 0.95", memory(5, 79, 16, 0, 0, 1'000'000), Case::available, "0.950"},
        {"nothing counted", memory(0, 0, 0, 0, 0, 20'000), Case::available, "0.000"},
        {"16383 pages", memory(100'000, 10, 10, 10'000, 383, 6'000), Case::alreadyOptimized,
         nullptr},
        {"16384 pages", memory(100'000, 10, 10, 10'000, 384, 6'000), Case::available, nullptr},
    };
    for (const auto& c : cases) {
        const PerformanceTask task = ramTask(c.snapshot);
        EXPECT_EQ(task.availability().kind(), c.expected) << c.name;
        if (c.score) {
            EXPECT_EQ(evidenceFor(task, "memory.pressureScore").value, c.score) << c.name;
        }
    }

    const PerformanceTask high = ramTask(memory(4, 80, 16, 0, 0, 1'000'000));
    EXPECT_EQ(high.availability(),
              PerformanceTaskAvailability::unavailable(
                  "System memory pressure is already high. Brivane won't allocate extra memory "
                  "to stimulate reclamation."));
    // The availability message is reused word for word as the blocking reason and the subtitle.
    EXPECT_EQ(high.safetyDecision(),
              PerformanceSafetyDecision::blocked(*high.availability().message()));
    EXPECT_EQ(high.subtitle(), *high.availability().message());

    const PerformanceTask low = ramTask(memory(100'000, 10, 10, 10'000, 383, 6'000));
    // 16383 pages * 16384 bytes, one page below the 268435456 that is enough.
    EXPECT_EQ(evidenceFor(low, "memory.reclaimableBytes").value, "268419072");
    EXPECT_EQ(low.availability(),
              PerformanceTaskAvailability::alreadyOptimized(
                  "There isn't enough provable reclaimable memory, so RAM release won't run for "
                  "now."));
}

TEST(RAMRelease, AvailableTaskAndItsEvidenceInOrder) {
    std::vector<std::string> labels;
    const PerformanceTask task =
        RAMPressurePerformanceCapability()
            .scan(memoryContext(memory(100'000, 10, 10, 10'000, 384, 6'000)),
                  [&](const std::string& l) { labels.push_back(l); })
            .at(0);
    // The name of the statistics call doubles as progress label and target path; this task has no
    // command whose path could be shown.
    EXPECT_EQ(labels, std::vector<std::string>{"host_statistics64"});
    EXPECT_EQ(task.capabilityID(), PerformanceCapabilityID::releaseRAM);
    EXPECT_EQ(task.kind(), PerformanceTaskKind::releaseRAM);
    EXPECT_EQ(task.title(), "Release RAM");
    EXPECT_EQ(task.targetPath(), "host_statistics64");
    EXPECT_EQ(task.safetyDecision(), PerformanceSafetyDecision::allowManual());
    EXPECT_EQ(task.risk(), PerformanceRiskLevel::low);
    EXPECT_FALSE(task.executionCommand());
    EXPECT_FALSE(task.isSelected());
    EXPECT_EQ(task.subtitle(),
              "The system reports about 256 MB of inactive, speculative, or purgeable memory "
              "pages. Brivane will try to release memory within a safe limit.");
    // The first six entries are there with or without a reading. The six from memory.pageSize on
    // need a snapshot, as the nullopt test further down shows.
    EXPECT_EQ(testing::evidenceKeys(task),
              (std::vector<std::string>{
                  "memory.reclaimableBytes", "qvx.static", "qvx.dynamic", "brivane.policy",
                  "brivane.ram.maxBytes", "brivane.ram.cooldownSeconds", "memory.pageSize",
                  "memory.freePages", "memory.inactivePages", "memory.speculativePages",
                  "memory.purgeablePages", "memory.pressureScore"}));
    EXPECT_EQ(evidenceFor(task, "memory.reclaimableBytes").value, "268435456");
    EXPECT_EQ(evidenceFor(task, "memory.reclaimableBytes").confidence, 0.72);
    EXPECT_EQ(evidenceFor(task, "memory.pageSize").value, "16384");
    EXPECT_EQ(evidenceFor(task, "memory.speculativePages").value, "384");
    EXPECT_EQ(evidenceFor(task, "brivane.ram.cooldownSeconds").value, "30");
    // The cap is compared with the function's own result and then just given a lower bound, 1.5 *
    // 1024 * 1024 * 1024 = 1610612736 bytes, so the test doesn't fix its exact value.
    EXPECT_EQ(evidenceFor(task, "brivane.ram.maxBytes").value,
              std::to_string(RAMPressurePerformanceCapability::maximumReleaseBytes()));
    EXPECT_GE(RAMPressurePerformanceCapability::maximumReleaseBytes(), 1'610'612'736u);
    EXPECT_EQ(task.defaultSelectionReason()->evidenceKey, "brivane.policy");

    // Larger amounts are written in gigabytes, 1024-based.
    EXPECT_NE(ramTask(memory(1'000'000, 10, 10, 98'304)).subtitle().find("about 1.5 GB of"),
              std::string::npos);
}

TEST(RAMRelease, WithoutStatisticsNothingIsClaimed) {
    const PerformanceTask task = ramTask(std::nullopt);
    EXPECT_EQ(task.availability(),
              PerformanceTaskAvailability::unavailable(
                  "Brivane couldn't read current memory pressure, so it won't show an unverified "
                  "RAM release recommendation."));
    EXPECT_EQ(testing::evidenceKeys(task),
              (std::vector<std::string>{"memory.reclaimableBytes", "qvx.static", "qvx.dynamic",
                                        "brivane.policy", "brivane.ram.maxBytes",
                                        "brivane.ram.cooldownSeconds"}));
    EXPECT_EQ(evidenceFor(task, "memory.reclaimableBytes").value, "0");
    // A context left at its defaults must act like a probe that answers nullopt.
    EXPECT_EQ(ramTask(std::nullopt).availability(),
              RAMPressurePerformanceCapability()
                  .scanWithoutProgress(PerformanceScanContext{})[0]
                  .availability());
}

TEST(RAMRelease, HugeCountsNeverWrap) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // With each field at the maximum, plain 64-bit sums and products would wrap round to a wrong
    // total. The byte count must stop at the maximum instead, and the score must be 1.0, on the
    // refused side of the 0.95 that still passes.
    const PerformanceMemoryPressureSnapshot snapshot{max, max, max, max, max, max, max, max};
    EXPECT_EQ(RAMPressurePerformanceCapability::reclaimableBytes(snapshot), max);
    EXPECT_EQ(RAMPressurePerformanceCapability::pressureScore(snapshot), 1.0);
}

// --- Purgeable space ----------------------------------------------------------------------

TEST(PurgeableSpace, EstimateDecidesTheTask) {
    // The estimate is the larger of the two optional capacities minus the available bytes. With
    // neither given, or 10000 against 10000, there is nothing to release; a single byte, 10001
    // against 10000, is enough. For 10, 500 and 900 it is 900 - 10 = 890.
    EXPECT_EQ(
        purgeableTask(volumeContext(volume(10'000, std::nullopt, std::nullopt))).availability(),
        PerformanceTaskAvailability::alreadyOptimized(
            "macOS is not currently reporting provable purgeable local snapshot space."));
    EXPECT_EQ(purgeableTask(volumeContext(volume(10'000, 9'000, 10'000))).availability().kind(),
              Case::alreadyOptimized);
    EXPECT_EQ(purgeableTask(volumeContext(volume(10'000, 10'001, 10'000))).availability().kind(),
              Case::available);
    EXPECT_EQ(PerformanceVolumeCapacitySnapshot::estimatedPurgeableBytes(volume(10, 500, 900)),
              890);
    // Maximum minus minimum doesn't fit in a signed 64-bit number, so the result has to stop at
    // the maximum.
    EXPECT_EQ(PerformanceVolumeCapacitySnapshot::estimatedPurgeableBytes(
                  volume(std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), std::nullopt)),
              std::numeric_limits<std::int64_t>::max());

    // A snapshot without tmutil cannot be acted on.
    const PerformanceTask noTool =
        purgeableTask(volumeContext(volume(1'000, 5'000'001'000, std::nullopt), false));
    EXPECT_EQ(noTool.availability(),
              PerformanceTaskAvailability::unavailable(
                  "Executable tmutil was not found, so this system can't release local snapshot "
                  "space."));
    // Unlike the DNS and Spotlight tasks, which keep their command when a tool is missing, this
    // one drops it.
    EXPECT_FALSE(noTool.executionCommand());
    EXPECT_EQ(evidenceFor(noTool, "command.executable").value, "false");
}

TEST(PurgeableSpace, AvailableTaskCarriesTheThinningCommand) {
    std::vector<std::string> labels;
    // Important capacity is set to this plus 5000000000, so the estimate is exactly that
    // difference. It comes back in the subtitle, the evidence and the command's arguments.
    const std::int64_t available = 20'000'000'000;
    const PerformanceTask task =
        PurgeableSpacePerformanceCapability()
            .scan(volumeContext(volume(available, available + 5'000'000'000, std::nullopt)),
                  [&](const std::string& l) { labels.push_back(l); })
            .at(0);
    EXPECT_EQ(labels, (std::vector<std::string>{"/", "/usr/bin/tmutil"}));
    EXPECT_EQ(task.title(), "Release Purgeable Space");
    EXPECT_EQ(task.targetPath(), "/");
    // Sizes in this text count in thousands, so 5000000000 bytes read as 5 GB; the RAM texts count
    // in 1024s.
    EXPECT_EQ(task.subtitle(),
              "macOS has reserved about 5 GB of standby space for Time Machine local snapshots. "
              "Let macOS reclaim it early. This won't touch any of your files, and it is separate "
              "from junk cleanup.");
    EXPECT_EQ(task.safetyDecision().kind(), PerformanceSafetyDecision::Case::requiresConfirmation);
    EXPECT_EQ(task.risk(), PerformanceRiskLevel::medium);
    EXPECT_EQ(task.executionCommand(),
              (PerformanceCommandDescriptor{"/usr/bin/tmutil",
                                            {"thinlocalsnapshots", "/", "5000000000", "4"}}));
    // Opportunistic capacity was nullopt, so it has no entry; `both` below supplies it and finds
    // it in last place.
    EXPECT_EQ(testing::evidenceKeys(task), (std::vector<std::string>{
                                "command.path", "command.executable", "volume.path",
                                "volume.estimatedPurgeableBytes", "qvx.static",
                                "volume.availableBytes", "volume.importantUsageAvailableBytes"}));
    EXPECT_EQ(evidenceFor(task, "volume.estimatedPurgeableBytes").value, "5000000000");
    EXPECT_EQ(evidenceFor(task, "volume.estimatedPurgeableBytes").confidence, 0.72);
    EXPECT_EQ(task.defaultSelectionReason()->evidenceKey, "volume.estimatedPurgeableBytes");

    // The scanned command, byte count included, must pass the privileged operation policy as it
    // stands; otherwise the task would be offered and its command then refused.
    PerformanceActionPlan::Parameters plan{.safetyDecision = task.safetyDecision()};
    plan.action = PerformanceActionKind::releasePurgeableSpace;
    plan.commandPath = task.executionCommand()->path;
    plan.arguments = task.executionCommand()->arguments;
    EXPECT_NO_THROW(PerformancePrivilegedOperationPolicy::validate(
        PerformancePrivilegedOperationPolicy::request(PerformanceActionPlan(plan))));

    const PerformanceTask both =
        purgeableTask(volumeContext(volume(1'000'000, 2'000'000, 2'500'000)));
    EXPECT_EQ(testing::evidenceKeys(both).back(), "volume.opportunisticUsageAvailableBytes");
    // 2500000 is the larger capacity, so the estimate is 2500000 - 1000000 = 1500000 bytes.
    EXPECT_NE(both.subtitle().find("about 1.5 MB of"), std::string::npos);
}

TEST(PurgeableSpace, SlowProbeTimesOutEvenWithoutTmutil) {
    // Shared with the probe, which may still be running when the scan has given up; a plain local
    // could be gone by the time the probe looks at it again.
    auto gate = std::make_shared<Gate>();
    // With no tmutil either, the timeout must win over the missing tool.
    PerformanceScanContext context = volumeContext(std::nullopt, false);
    context.volumeCapacity =
        [gate](const std::string&) -> std::optional<PerformanceVolumeCapacitySnapshot> {
        gate->wait();
        return PerformanceVolumeCapacitySnapshot{"/", 1, 2, 3};
    };
    // The time bounds and the `1.5` below depend on this default, so a change to it stops the test
    // here.
    ASSERT_EQ(context.volumeProbeTimeout, 1.5);

    const auto start = std::chrono::steady_clock::now();
    const PerformanceTask task = purgeableTask(context);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Opened after the time is taken; any sooner and the probe could answer before its timeout.
    // Its late answer would mean 3 - 1 = 2 bytes, yet the task keeps 0.
    gate->open = true;

    EXPECT_GE(waited, 1400ms);
    // Half of the Gate's 60 s limit, so a scan that sat out the probe would fail.
    EXPECT_LT(waited, 30s);
    EXPECT_EQ(task.availability(),
              PerformanceTaskAvailability::scanTimedOut(
                  "The purgeable-space probe timed out. Brivane kept the other scan results and "
                  "won't let the APFS/Time Machine probe block the performance page."));
    EXPECT_EQ(task.safetyDecision(),
              PerformanceSafetyDecision::blocked(*task.availability().message()));
    EXPECT_FALSE(task.executionCommand());
    EXPECT_EQ(testing::evidenceKeys(task), (std::vector<std::string>{
                                "command.path", "command.executable", "volume.path",
                                "volume.estimatedPurgeableBytes", "qvx.static", "probe.timeout",
                                "probe.timeoutSeconds", "qvx.dynamic.scan"}));
    EXPECT_EQ(evidenceFor(task, "probe.timeout").value, "true");
    EXPECT_EQ(evidenceFor(task, "probe.timeoutSeconds").value, "1.5");
    EXPECT_EQ(evidenceFor(task, "qvx.dynamic.scan").confidence, 0.82);
    EXPECT_EQ(evidenceFor(task, "volume.estimatedPurgeableBytes").value, "0");
}

TEST(PurgeableSpace, FailedProbeIsUnavailable) {
    // tmutil is present here, so the failed reading alone makes the task unavailable. It is told
    // apart from a timeout by probe.unavailable, which names the probe, in place of the
    // probe.timeout entries.
    const PerformanceTask task = purgeableTask(volumeContext(std::nullopt));
    EXPECT_EQ(task.availability(),
              PerformanceTaskAvailability::unavailable(
                  "Brivane couldn't read current volume capacity, so it won't show unverified "
                  "purgeable space."));
    EXPECT_EQ(testing::evidenceKeys(task).back(), "probe.unavailable");
    EXPECT_EQ(evidenceFor(task, "probe.unavailable").value, "volumeCapacity");
    EXPECT_EQ(evidenceFor(task, "probe.unavailable").confidence, 0.9);
}

// --- Mail ---------------------------------------------------------------------------------

TEST(MailSpeedUp, PreflightDecidesButNeverRuns) {
    const std::string envelope = "/Users/jane/Library/Mail/V10/MailData/Envelope Index";
    // No database wins even while Mail runs, so that row says there is nothing to do instead of
    // asking to quit Mail. The shared memory file blocks without a WAL file beside it. Only the
    // last row, with a database and no activity, counts as available.
    const struct {
        const char* name;
        PerformanceMailPreflightSnapshot snapshot;
        PerformanceTaskAvailability expected;
    } cases[] = {
        {"no database while Mail runs", mail(std::nullopt, 0, false, false, true),
         PerformanceTaskAvailability::alreadyOptimized(
             "No Mail Envelope Index database was found. Mail database optimization isn't "
             "needed.")},
        {"Mail running", mail(envelope, 10, false, false, true),
         PerformanceTaskAvailability::blocked(
             "Mail or related services are running. To avoid database corruption, Brivane won't "
             "optimize while Mail is running.")},
        {"shared memory file", mail(envelope, 10, false, true, false),
         PerformanceTaskAvailability::blocked(
             "Mail database WAL/SHM activity files are present. Confirm Mail is fully quit "
             "first.")},
        {"quiet database", mail(envelope, 1'500'000, false, false, false),
         PerformanceTaskAvailability::available()},
    };
    for (const auto& c : cases) {
        const PerformanceTask task = mailTask(mailContext(c.snapshot));
        EXPECT_EQ(task.availability(), c.expected) << c.name;
        // Blocked in every row, also the one whose availability is available: this capability
        // finds and describes the database but gives no command.
        EXPECT_EQ(task.safetyDecision().kind(), PerformanceSafetyDecision::Case::blocked) << c.name;
        EXPECT_EQ(task.risk(), PerformanceRiskLevel::blocked) << c.name;
        EXPECT_FALSE(task.executionCommand()) << c.name;
        EXPECT_EQ(task.appName(), "Mail");
        EXPECT_EQ(testing::evidenceKeys(task), (std::vector<std::string>{
                                    "mail.database.path", "mail.database.bytes", "qvx.static",
                                    "mail.running", "mail.hasWal", "mail.hasShm"}))
            << c.name;
    }

    const PerformanceTask none = mailTask(mailContext(mail(std::nullopt, 0, false, false, true)));
    // Without a database the target falls back to the literal `~/Library/Mail`, not the folder in
    // the snapshot, and the path evidence has confidence 0.4 where a found database has 0.9.
    EXPECT_EQ(none.targetPath(), "~/Library/Mail");
    EXPECT_EQ(evidenceFor(none, "mail.database.path").confidence, 0.4);
    EXPECT_EQ(evidenceFor(none, "mail.running").value, "true");

    const PerformanceTask quiet =
        mailTask(mailContext(mail(envelope, 1'500'000, false, false, false)));
    EXPECT_EQ(quiet.targetPath(), envelope);
    EXPECT_EQ(evidenceFor(quiet, "mail.database.path").confidence, 0.9);
    EXPECT_EQ(evidenceFor(quiet, "mail.database.bytes").value, "1500000");
    // 1500000 bytes counted in thousands, as in the purgeable text. Zero has wording of its own,
    // `Zero KB`, in the last check.
    EXPECT_EQ(quiet.subtitle(),
              "Found a Mail Envelope Index (1.5 MB). VACUUM still needs dynamic validation before "
              "execution.");
    EXPECT_EQ(quiet.safetyDecision(),
              PerformanceSafetyDecision::blocked(
                  "Mail VACUUM has not completed QVX dynamic validation or SQLite integrity "
                  "fixtures. Brivane currently performs safety preflight only."));
    EXPECT_EQ(quiet.defaultSelectionReason()->evidenceKey, "qvx.static");
    EXPECT_NE(
        mailTask(mailContext(mail(envelope, 2048, false, false, false))).subtitle().find("(2 KB)"),
        std::string::npos);
    EXPECT_NE(
        mailTask(mailContext(mail(envelope, 0, false, false, false))).subtitle().find("(Zero KB)"),
        std::string::npos);
}

TEST(MailSpeedUp, ProbeFailuresAddTheirEvidence) {
    const PerformanceTask unreadable = mailTask(mailContext(std::nullopt));
    EXPECT_EQ(unreadable.availability(),
              PerformanceTaskAvailability::unavailable(
                  "Brivane couldn't read the Mail data directory, so it won't try to optimize the "
                  "Mail database."));
    // The entries mail.running, mail.hasWal and mail.hasShm are left out, since without a snapshot
    // nothing is known about them; the byte count stays, as 0.
    EXPECT_EQ(testing::evidenceKeys(unreadable),
              (std::vector<std::string>{"mail.database.path", "mail.database.bytes", "qvx.static",
                                        "probe.unavailable"}));
    EXPECT_EQ(evidenceFor(unreadable, "probe.unavailable").value, "mailSnapshot");
    EXPECT_EQ(evidenceFor(unreadable, "mail.database.bytes").value, "0");

    auto gate = std::make_shared<Gate>();
    PerformanceScanContext context;
    // 50 ms keeps this test short; the purgeable one waits out its default of 1.5 s.
    context.mailProbeTimeout = 0.05;
    // The return type is spelled out because `return std::nullopt` alone would be deduced as
    // nullopt_t.
    context.mailSnapshot = [gate]() -> std::optional<PerformanceMailPreflightSnapshot> {
        gate->wait();
        return std::nullopt;
    };
    const PerformanceTask slow = mailTask(context);
    gate->open = true;
    EXPECT_EQ(slow.availability().kind(), Case::scanTimedOut);
    EXPECT_EQ(slow.subtitle(),
              "Mail preflight timed out. Brivane skipped Mail database probing so a large "
              "directory enumeration doesn't block the entire performance scan.");
    EXPECT_EQ(testing::evidenceKeys(slow),
              (std::vector<std::string>{"mail.database.path", "mail.database.bytes", "qvx.static",
                                        "probe.timeout", "probe.timeoutSeconds", "probe.name"}));
    EXPECT_EQ(evidenceFor(slow, "probe.timeoutSeconds").value, "0.05");
    EXPECT_EQ(evidenceFor(slow, "probe.name").value, "mailSnapshot");
}

TEST(ProbeCapabilities, TimeoutSecondsText) {
    EXPECT_EQ(probeTimeoutSecondsText(1.5), "1.5");
    EXPECT_EQ(probeTimeoutSecondsText(2), "2.0");
    EXPECT_EQ(probeTimeoutSecondsText(0.1), "0.1");
    EXPECT_EQ(probeTimeoutSecondsText(30), "30.0");
}

}  // namespace
}  // namespace brivane
