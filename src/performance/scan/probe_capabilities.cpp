/*
 * Turns readings of memory, volume space and the Mail folder into one task for each scan. A scan
 * takes its probe from the context, derives an availability from the result and fills a Shape that
 * capability_task::make completes. Memory is read directly, while the volume and Mail probes run
 * under a deadline; a timeout or a missing value still produces a task, with evidence that says
 * what went wrong. The scans that take a progress closure post their labels and then call
 * scanWithoutProgress, so both routes give the same tasks. Only the purgeable-space task can carry
 * a command.
 */
#include "performance/scan/probe_capabilities.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "helper/model/performance_tool_paths.h"
#include "performance/scan/probe_runner.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

using capability_task::evidence;
using capability_task::report;
using capability_task::text;

constexpr std::string_view kTmutil = PerformanceToolPaths::tmutil;
constexpr std::string_view kRootVolume = "/";
// Stands in as the target when no index was found. It is text for display: the tilde is not
// expanded here and nothing opens the path.
constexpr std::string_view kMailFolderDisplayPath = "~/Library/Mail";
// The urgency the purgeable-space command asks local snapshot thinning for.
constexpr std::string_view kThinUrgency = "4";

// Compares b with the room left above a, because the sum itself would wrap around. With a one
// below the maximum and b at 2, the room is 1, so the result is the maximum.
std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The product fits exactly when b is no larger than the maximum divided by a; testing a for zero
// first keeps that division defined. For a page size of 4096, page counts up to 2^52 - 1 multiply
// exactly and larger ones saturate.
std::uint64_t multiplySaturating(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// Writes a fixed number of decimals without regard to the locale. If the text does not fit the 64
// characters, to_chars reports an error and the result is an empty string.
std::string fixedText(double value, int precision) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    return std::string(buffer.data(), result.ec == std::errc() ? result.ptr : buffer.data());
}

// A byte count as the platform's byte-count formatter writes it: the largest allowed unit
// the count reaches (else the smallest allowed), 0 decimals for KB, 1 for MB and 2 for GB,
// trailing zeros dropped; a point as decimal separator whatever the process locale.
enum class SizeUnits { megabytesAndGigabytes, kilobytesToGigabytes };
// The file style counts in powers of 1000 and the memory style in powers of 1024, so the same byte
// count can read differently in a disk text and a RAM text.
enum class CountStyle { file, memory };

// For 1500000 bytes in file style with KB allowed, KB and MB are reached but GB is not, so the
// value is 1.5 and the text "1.5 MB". Where MB is the smallest unit allowed, 300000 bytes give
// "0.3 MB".
std::string sizeText(double bytes, SizeUnits units, CountStyle style) {
    // Zero reaches no unit, so it gets a fixed text, which names KB even when the caller allows
    // only MB and GB.
    if (bytes == 0)
        return "Zero KB";
    const double base = style == CountStyle::file ? 1000.0 : 1024.0;
    struct Unit {
        const char* name;
        int power;
        int decimals;
    };
    static constexpr std::array<Unit, 3> kUnits = {{{"KB", 1, 0}, {"MB", 2, 1}, {"GB", 3, 2}}};
    const std::size_t first = units == SizeUnits::kilobytesToGigabytes ? 0 : 1;
    const Unit* chosen = &kUnits[first];
    // The units are in ascending order, so the last one reached wins. If none is reached, the
    // smallest allowed unit chosen above stays.
    for (std::size_t i = first; i < kUnits.size(); ++i) {
        if (std::fabs(bytes) >= std::pow(base, kUnits[i].power))
            chosen = &kUnits[i];
    }
    std::string number = fixedText(bytes / std::pow(base, chosen->power), chosen->decimals);
    // Zeros are dropped only after a decimal point; without this test "100" KB would shrink to
    // "1". The point itself goes last, so "2.00" becomes "2." and then "2".
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    return number + " " + chosen->name;
}

// What a deadline probe that did not deliver adds to a task's evidence.
std::vector<PerformanceTaskEvidence> unavailableProbeEvidence(std::string_view closureName) {
    return {evidence("probe.unavailable", std::string(closureName), 0.9)};
}

// Records the limit the probe was given, not the time it actually took.
std::vector<PerformanceTaskEvidence> timedOutProbeEvidence(double timeout) {
    return {
        evidence("probe.timeout", "true", 1.0),
        evidence("probe.timeoutSeconds", probeTimeoutSecondsText(timeout), 1.0),
    };
}

void append(std::vector<PerformanceTaskEvidence>& to, std::vector<PerformanceTaskEvidence> items) {
    to.insert(to.end(), std::make_move_iterator(items.begin()),
              std::make_move_iterator(items.end()));
}

// --- RAM release --------------------------------------------------------------------

PerformanceTaskAvailability ramAvailability(
    const std::optional<PerformanceMemoryPressureSnapshot>& snapshot) {
    // This test has to come first, since the ones below dereference the snapshot.
    if (!snapshot)
        return PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.release_ram.unavailable.memory_pressure",
                        "Brivane couldn't read current memory pressure, so it won't show an "
                        "unverified RAM release recommendation."));
    // Only a score above the limit stops here; one equal to it goes on, and so does a snapshot
    // that has no score. Pressure is tested before the reclaimable amount, so a host that fails
    // both tests is reported as being under high pressure.
    if (const auto score = RAMPressurePerformanceCapability::pressureScore(*snapshot);
        score && *score > RAMPressurePerformanceCapability::kMaximumPressureScore)
        return PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.release_ram.unavailable.high_pressure",
                        "System memory pressure is already high. Brivane won't allocate extra "
                        "memory to stimulate reclamation."));
    // Exactly the minimum is enough to be available. Below it the task counts as already optimized
    // rather than unavailable, because the reading itself succeeded.
    if (RAMPressurePerformanceCapability::reclaimableBytes(*snapshot) <
        RAMPressurePerformanceCapability::kMinimumReclaimableBytes)
        return PerformanceTaskAvailability::alreadyOptimized(
            platform::L("performance.capability.release_ram.already_optimized.low_reclaimable",
                        "There isn't enough provable reclaimable memory, so RAM release won't "
                        "run for now."));
    return PerformanceTaskAvailability::available();
}

// --- Purgeable space ------------------------------------------------------------------

std::vector<PerformanceTaskEvidence> purgeableEvidence(bool tmutilIsExecutable,
                                                       std::int64_t estimate) {
    // The estimate is clamped so that the evidence never shows a negative number. Callers without
    // a reading pass 0, which makes this list usable for failed probes too.
    return {
        evidence("command.path", std::string(kTmutil), 1.0),
        evidence("command.executable", text(tmutilIsExecutable), 1.0),
        evidence("volume.path", std::string(kRootVolume), 1.0),
        evidence("volume.estimatedPurgeableBytes", std::to_string(estimate > 0 ? estimate : 0),
                 0.72),
        evidence("qvx.static",
                 "QVX purgeable space task runner + purgeable space cleaner + tmutil "
                 "listlocalsnapshots/thinlocalsnapshots",
                 1.0),
    };
}

// Fills what the measured and the failed cases have in common. The available subtitle and the
// command are left empty, so a caller that passes an available state must add them; in the other
// states make shows the availability's reason instead.
capability_task::Shape purgeableShape(PerformanceCapabilityID id,
                                      PerformanceTaskAvailability availability,
                                      std::vector<PerformanceTaskEvidence> evidence) {
    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::releasePurgeableSpace;
    shape.title =
        platform::L("performance.capability.purgeable_space.title", "Release Purgeable Space");
    shape.targetPath = std::string(kRootVolume);
    shape.availability = std::move(availability);
    shape.decisionWhenAvailable = PerformanceSafetyDecision::requiresConfirmation(platform::L(
        "performance.safety.maintenance.purgeable_space.requires_confirmation",
        "Purgeable space is managed asynchronously by macOS, so the release result cannot be "
        "guaranteed. User confirmation is required."));
    shape.evidence = std::move(evidence);
    shape.selectionSummary =
        platform::L("performance.capability.purgeable_space.selection_reason",
                    "QVX static evidence confirms this capability. Brivane only shows executable "
                    "tasks when macOS returns a positive capacity estimate.");
    // Has to stay the same string as the key in purgeableEvidence, which adds that item in every
    // case, so the selection reason always points at evidence the task carries.
    shape.selectionEvidenceKey = "volume.estimatedPurgeableBytes";
    return shape;
}

// --- Mail -----------------------------------------------------------------------------

PerformanceTaskAvailability mailAvailability(const PerformanceMailPreflightSnapshot& snapshot) {
    // Comes before the running test: without a database there is nothing to optimize, whether Mail
    // runs or not.
    if (!snapshot.envelopeIndexPath)
        return PerformanceTaskAvailability::alreadyOptimized(
            platform::L("performance.capability.speed_up_mail.already_optimized.no_database",
                        "No Mail Envelope Index database was found. Mail database optimization "
                        "isn't needed."));
    if (snapshot.isMailRunning)
        return PerformanceTaskAvailability::blocked(
            platform::L("performance.capability.speed_up_mail.blocked.mail_running",
                        "Mail or related services are running. To avoid database corruption, "
                        "Brivane won't optimize while Mail is running."));
    // SQLite normally removes these files when the last connection closes. One left behind can
    // mean an open connection or an interrupted session, so either file blocks the task even when
    // no Mail process was seen.
    if (snapshot.hasWriteAheadLog || snapshot.hasSharedMemory)
        return PerformanceTaskAvailability::blocked(
            platform::L("performance.capability.speed_up_mail.blocked.active_database_files",
                        "Mail database WAL/SHM activity files are present. Confirm Mail is fully "
                        "quit first."));
    return PerformanceTaskAvailability::available();
}

}  // namespace

// Writes the shortest text that reads back as the same number and marks it as a decimal: 1.5 stays
// "1.5", while 2 becomes "2.0".
std::string probeTimeoutSecondsText(double seconds) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    std::string written(buffer.data(), result.ec == std::errc() ? result.ptr : buffer.data());
    // The characters searched for are the point, the exponent sign and letters found in "inf" and
    // "nan". Text with any of them is left alone, so "1e+30" gets no ".0" added.
    if (written.find_first_of(".eni") == std::string::npos)
        written += ".0";
    return written;
}

// --- RAM release --------------------------------------------------------------------

std::optional<double> RAMPressurePerformanceCapability::pressureScore(
    const PerformanceMemoryPressureSnapshot& snapshot) {
    std::uint64_t total = 0;
    // Purgeable pages are left out of this total, although reclaimableBytes counts them.
    for (const std::uint64_t pages :
         {snapshot.freePages, snapshot.activePages, snapshot.inactivePages,
          snapshot.speculativePages, snapshot.wiredPages, snapshot.compressedPages})
        total = addSaturating(total, pages);
    // Dividing by a zero total would give no usable number, so a snapshot with all six counts at 0
    // has no score.
    if (total == 0)
        return std::nullopt;
    // Wired and compressed pages form the pressured share. With 100 free, 300 active, 200
    // inactive, 0 speculative, 250 wired and 150 compressed pages, 400 of 1000 are pressured and
    // the score is 0.4.
    const double pressured =
        static_cast<double>(addSaturating(snapshot.wiredPages, snapshot.compressedPages));
    const double score = pressured / static_cast<double>(total);
    return score < 1.0 ? score : 1.0;
}

std::uint64_t RAMPressurePerformanceCapability::reclaimableBytes(
    const PerformanceMemoryPressureSnapshot& snapshot) {
    // Active, wired and compressed pages are not counted as reclaimable. With 4096-byte pages,
    // 1000 inactive, 0 speculative and 24 purgeable pages give 1024 pages, or 4194304 bytes.
    const std::uint64_t pages = addSaturating(
        addSaturating(snapshot.inactivePages, snapshot.speculativePages), snapshot.purgeablePages);
    return multiplySaturating(snapshot.pageSize, pages);
}

std::uint64_t RAMPressurePerformanceCapability::maximumReleaseBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t physical = 0;
    // sysconf returns -1 on failure, which would turn into a huge number once cast to unsigned.
    // Both values must be positive, otherwise physical stays 0 and the floor below applies.
    if (pages > 0 && pageSize > 0)
        physical = multiplySaturating(static_cast<std::uint64_t>(pages),
                                      static_cast<std::uint64_t>(pageSize));
    // The larger of the two wins, so the limit is the physical memory size but never less than
    // kMinimumMaximumBytes.
    return physical > kMinimumMaximumBytes ? physical : kMinimumMaximumBytes;
}

// The availability is taken as given and not checked against the snapshot, so a caller must derive
// it from the same reading; otherwise the task's state and its figures would disagree.
PerformanceTask RAMPressurePerformanceCapability::makeTask(
    const std::optional<PerformanceMemoryPressureSnapshot>& snapshot,
    PerformanceTaskAvailability availability, PerformanceCapabilityID id) {
    const std::uint64_t reclaimable = snapshot ? reclaimableBytes(*snapshot) : 0;

    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::releaseRAM;
    shape.title = platform::L("performance.capability.release_ram.title", "Release RAM");
    // Built in every state, even from 0 bytes; make uses it only when the task is available and
    // shows the reason otherwise.
    shape.availableSubtitle = platform::Lf(
        "performance.capability.release_ram.subtitle.available",
        "The system reports about %@ of inactive, speculative, or purgeable memory pages. "
        "Brivane will try to release memory within a safe limit.",
        sizeText(static_cast<double>(reclaimable), SizeUnits::megabytesAndGigabytes,
                 CountStyle::memory));
    // The same text that scan posts as its progress label. It names the source of the reading, not
    // a file on disk.
    shape.targetPath = "host_statistics64";
    shape.availability = std::move(availability);
    shape.decisionWhenAvailable = PerformanceSafetyDecision::allowManual();
    shape.evidence = {
        evidence("memory.reclaimableBytes", std::to_string(reclaimable), 0.72),
        evidence("qvx.static", "QVX RAM task runner + task model factory + RAM cleaner", 0.86),
        evidence("qvx.dynamic",
                 "QVX RAM cleaner and timed RAM cleaner run 256 MiB vm_deallocate and madvise "
                 "loops in the main process",
                 0.92),
        evidence("brivane.policy", "ram_safe_operation_gate", 0.9),
        evidence("brivane.ram.maxBytes", std::to_string(maximumReleaseBytes()), 0.9),
        evidence("brivane.ram.cooldownSeconds", std::to_string(kCooldownSeconds), 0.9),
    };
    // The page items appear only after a successful read. Their absence tells a failed read apart
    // from a host with nothing to reclaim, since both show 0 reclaimable bytes above.
    if (snapshot) {
        // The score is written with three decimals, so 0.4 becomes "0.400"; a snapshot without a
        // score is written as "0.000".
        append(shape.evidence,
               {
                   evidence("memory.pageSize", std::to_string(snapshot->pageSize), 0.9),
                   evidence("memory.freePages", std::to_string(snapshot->freePages), 0.9),
                   evidence("memory.inactivePages", std::to_string(snapshot->inactivePages), 0.9),
                   evidence("memory.speculativePages", std::to_string(snapshot->speculativePages),
                            0.9),
                   evidence("memory.purgeablePages", std::to_string(snapshot->purgeablePages), 0.9),
                   evidence("memory.pressureScore",
                            fixedText(pressureScore(*snapshot).value_or(0.0), 3), 0.72),
               });
    }
    shape.selectionSummary =
        platform::L("performance.capability.release_ram.selection_reason",
                    "RAM release requires manual selection. Brivane first checks memory "
                    "pressure, reclaimable amount, total limit, and cooldown.");
    // Must match a key in the evidence list above, so that the selection reason refers to an item
    // the task holds.
    shape.selectionEvidenceKey = "brivane.policy";
    // Memory is released inside the application, not by a command.
    return capability_task::make(std::move(shape));
}

std::vector<PerformanceTask> RAMPressurePerformanceCapability::scanReportingToViewModel(
    const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
    std::uint64_t generation) const {
    return scan(context, reportingProgress(std::move(viewModel), generation));
}

std::vector<PerformanceTask> RAMPressurePerformanceCapability::scan(
    const PerformanceScanContext& context, const PerformanceCapabilityProgress& progress) const {
    report(progress, "host_statistics64");
    return scanWithoutProgress(context);
}

std::vector<PerformanceTask> RAMPressurePerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    // A context without this closure is treated like a failed read and leads to an unavailable
    // task, where calling the empty function would throw.
    const auto snapshot = context.memoryPressure ? context.memoryPressure() : std::nullopt;
    std::vector<PerformanceTask> tasks;
    // Uses the id this object was built with, so a capability constructed under another id marks
    // its task with that one.
    tasks.push_back(makeTask(snapshot, ramAvailability(snapshot), id()));
    return tasks;
}

// --- Purgeable space ------------------------------------------------------------------

PerformanceTask PurgeableSpacePerformanceCapability::makeTask(
    const PerformanceVolumeCapacitySnapshot& snapshot, bool tmutilIsExecutable,
    PerformanceCapabilityID id) {
    // Stays 0 when the snapshot has neither optional capacity, which leads to the already
    // optimized state below if tmutil can be executed.
    const std::int64_t estimate =
        PerformanceVolumeCapacitySnapshot::estimatedPurgeableBytes(snapshot);
    PerformanceTaskAvailability availability = PerformanceTaskAvailability::available();
    // The tool is tested before the estimate: without tmutil no amount of purgeable space could be
    // released, so that is the reason shown even when the estimate is 0 as well.
    if (!tmutilIsExecutable)
        availability = PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.purgeable_space.unavailable.tmutil_missing",
                        "Executable tmutil was not found, so this system can't release local "
                        "snapshot space."));
    else if (estimate < 1)
        availability = PerformanceTaskAvailability::alreadyOptimized(
            platform::L("performance.capability.purgeable_space.already_optimized.no_estimate",
                        "macOS is not currently reporting provable purgeable local snapshot "
                        "space."));

    std::vector<PerformanceTaskEvidence> items = purgeableEvidence(tmutilIsExecutable, estimate);
    items.push_back(
        evidence("volume.availableBytes", std::to_string(snapshot.availableBytes), 0.9));
    // An absent capacity adds no item, which keeps "not reported" distinct from a reported 0. The
    // same holds for the next one.
    if (snapshot.importantUsageAvailableBytes)
        items.push_back(evidence("volume.importantUsageAvailableBytes",
                                 std::to_string(*snapshot.importantUsageAvailableBytes), 0.9));
    if (snapshot.opportunisticUsageAvailableBytes)
        items.push_back(evidence("volume.opportunisticUsageAvailableBytes",
                                 std::to_string(*snapshot.opportunisticUsageAvailableBytes), 0.9));

    // Read now because the next statement moves the availability away.
    const bool available = availability.isAvailable();
    capability_task::Shape shape = purgeableShape(id, std::move(availability), std::move(items));
    // The figure shown and the amount asked for come from the same estimate. With 50 GB available
    // and 62 GB for important usage, the text says "12 GB" and the command gets "12000000000". In
    // the other states no command is attached, so the task has nothing to run.
    if (available) {
        shape.availableSubtitle = platform::Lf(
            "performance.capability.purgeable_space.subtitle.available",
            "macOS has reserved about %@ of standby space for Time Machine local snapshots. Let "
            "macOS reclaim it early. This won't touch any of your files, and it is separate from "
            "junk cleanup.",
            sizeText(static_cast<double>(estimate), SizeUnits::megabytesAndGigabytes,
                     CountStyle::file));
        // The root volume as the policy names it on this machine.
        shape.executionCommand =
            capability_task::command(PerformancePrivilegedOperation::thinLocalSnapshots(
                platform::systemPath(kRootVolume), std::to_string(estimate),
                std::string(kThinUrgency)));
    }
    return capability_task::make(std::move(shape));
}

std::vector<PerformanceTask> PurgeableSpacePerformanceCapability::scanReportingToViewModel(
    const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
    std::uint64_t generation) const {
    return scan(context, reportingProgress(std::move(viewModel), generation));
}

std::vector<PerformanceTask> PurgeableSpacePerformanceCapability::scan(
    const PerformanceScanContext& context, const PerformanceCapabilityProgress& progress) const {
    // Both labels go out before either check, because scanWithoutProgress does the two checks in
    // one call and posts nothing itself.
    report(progress, kRootVolume);
    report(progress, kTmutil);
    return scanWithoutProgress(context);
}

std::vector<PerformanceTask> PurgeableSpacePerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    // The context is asked about system locations as named; it resolves them on this machine.
    const bool tmutil = context.isExecutableFile && context.isExecutableFile(std::string(kTmutil));
    // The probe may outlive this call, so it owns what it uses.
    auto outcome = runPerformanceProbe(
        context.volumeProbeTimeout,
        [volumeCapacity =
             context.volumeCapacity]() -> std::optional<PerformanceVolumeCapacitySnapshot> {
            // Without a closure the probe ends with no value, so the task becomes unavailable
            // through the same branch as an unreadable volume.
            if (!volumeCapacity)
                return std::nullopt;
            return volumeCapacity(std::string(kRootVolume));
        });

    std::vector<PerformanceTask> tasks;
    // Success is the one outcome that holds a value, so this test is what makes the dereference
    // below valid.
    if (outcome.isSuccess()) {
        tasks.push_back(makeTask(*outcome.value(), tmutil, id()));
        return tasks;
    }

    // No capacity was read, so the estimate is recorded as 0. The tmutil result was obtained
    // separately and is still reported.
    std::vector<PerformanceTaskEvidence> items = purgeableEvidence(tmutil, 0);
    // Only a starting value: both branches below replace it, so a failed probe never yields an
    // available task.
    PerformanceTaskAvailability availability = PerformanceTaskAvailability::available();
    // A timeout is kept apart from a missing value, since a volume that answers slowly may still
    // answer in a later scan. The evidence holds the limit that applied.
    if (outcome.isTimedOut()) {
        availability = PerformanceTaskAvailability::scanTimedOut(
            platform::L("performance.capability.purgeable_space.scan_timed_out.volume_probe",
                        "The purgeable-space probe timed out. Brivane kept the other scan results "
                        "and won't let the APFS/Time Machine probe block the performance page."));
        append(items, timedOutProbeEvidence(context.volumeProbeTimeout));
        items.push_back(evidence("qvx.dynamic.scan",
                                 "QVX local snapshot availability check can block the "
                                 "performance scan",
                                 0.82));
    } else {
        availability = PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.purgeable_space.unavailable.volume_capacity",
                        "Brivane couldn't read current volume capacity, so it won't show "
                        "unverified purgeable space."));
        append(items, unavailableProbeEvidence("volumeCapacity"));
    }
    // Goes directly to make without a subtitle or command: the state is not available, so the
    // reason fills the subtitle.
    tasks.push_back(
        capability_task::make(purgeableShape(id(), std::move(availability), std::move(items))));
    return tasks;
}

// --- Mail -----------------------------------------------------------------------------

PerformanceTask MailSpeedUpPerformanceCapability::makeTask(
    const std::optional<PerformanceMailPreflightSnapshot>& snapshot,
    PerformanceTaskAvailability availability, std::vector<PerformanceTaskEvidence> probeEvidence,
    PerformanceCapabilityID id) {
    // Needs both a snapshot and an index path in it; a snapshot of a folder without an index does
    // not count as found.
    const bool foundDatabase = snapshot && snapshot->envelopeIndexPath;
    // Used for the path and the size alike: 0.9 when both belong to a real index, 0.4 when they
    // are the display path and 0.
    const double pathConfidence = foundDatabase ? 0.9 : 0.4;
    const std::string targetPath =
        foundDatabase ? *snapshot->envelopeIndexPath : std::string(kMailFolderDisplayPath);
    const std::int64_t databaseBytes = snapshot ? snapshot->databaseBytes : 0;

    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::speedUpMail;
    shape.title = platform::L("performance.capability.speed_up_mail.title", "Speed Up Mail");
    // Written even when no index was found, with "Zero KB" in place of a size; make then drops it
    // because that state is not available. An index of 2500000 bytes reads as "2.5 MB" and one of
    // 300000 as "300 KB".
    shape.availableSubtitle = platform::Lf(
        "performance.capability.speed_up_mail.subtitle.available_preflight_only",
        "Found a Mail Envelope Index (%@). VACUUM still needs dynamic validation before "
        "execution.",
        sizeText(static_cast<double>(databaseBytes), SizeUnits::kilobytesToGigabytes,
                 CountStyle::file));
    shape.targetPath = targetPath;
    shape.appName = "Mail";
    shape.availability = std::move(availability);
    // Mail is never vacuumed: even a clean preflight only explains why.
    shape.decisionWhenAvailable = PerformanceSafetyDecision::blocked(
        platform::L("performance.capability.speed_up_mail.blocked.vacuum_unverified",
                    "Mail VACUUM has not completed QVX dynamic validation or SQLite integrity "
                    "fixtures. Brivane currently performs safety preflight only."));
    shape.evidence = {
        evidence("mail.database.path", targetPath, pathConfidence),
        evidence("mail.database.bytes", std::to_string(databaseBytes), pathConfidence),
        evidence("qvx.static",
                 "QVX Mail task runner + task model factory + Mail info class + \"Mail Vacuum "
                 "process failed\"",
                 0.86),
    };
    // Without a snapshot these three are left out, because "false" would claim that Mail was seen
    // not running or that the side files were looked for.
    if (snapshot) {
        append(shape.evidence, {
                                   evidence("mail.running", text(snapshot->isMailRunning), 0.78),
                                   evidence("mail.hasWal", text(snapshot->hasWriteAheadLog), 0.86),
                                   evidence("mail.hasShm", text(snapshot->hasSharedMemory), 0.86),
                               });
    }
    // Added last, after the facts about Mail. It is empty when the probe delivered and explains
    // the failure when it did not.
    append(shape.evidence, std::move(probeEvidence));
    shape.selectionSummary =
        platform::L("performance.capability.speed_up_mail.selection_reason",
                    "QVX static evidence confirms Mail optimization exists, but Brivane won't run "
                    "VACUUM before dynamic validation and SQLite integrity fixtures.");
    shape.selectionEvidenceKey = "qvx.static";
    return capability_task::make(std::move(shape));
}

std::vector<PerformanceTask> MailSpeedUpPerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    // The closure is copied into the probe, which may still be running after the deadline has
    // passed and this call has returned with its context gone.
    auto outcome = runPerformanceProbe(
        context.mailProbeTimeout,
        [mailSnapshot = context.mailSnapshot]() -> std::optional<PerformanceMailPreflightSnapshot> {
            if (!mailSnapshot)
                return std::nullopt;
            return mailSnapshot();
        });

    std::vector<PerformanceTask> tasks;
    switch (outcome.kind()) {
        case PerformanceProbeOutcomeKind::success:
            // Success means only that the probe delivered. The task can still be blocked or
            // already optimized, as mailAvailability decides from the snapshot.
            tasks.push_back(
                makeTask(outcome.value(), mailAvailability(*outcome.value()), {}, id()));
            break;
        // A missing Mail folder does not lead here: the live probe returns a snapshot without an
        // index for it, which reads as already optimized. A context with no mailSnapshot closure
        // does.
        case PerformanceProbeOutcomeKind::unavailable:
            tasks.push_back(makeTask(
                std::nullopt,
                PerformanceTaskAvailability::unavailable(platform::L(
                    "performance.capability.speed_up_mail.unavailable.mail_directory",
                    "Brivane couldn't read the Mail data directory, so it won't try to optimize "
                    "the Mail database.")),
                unavailableProbeEvidence("mailSnapshot"), id()));
            break;
        case PerformanceProbeOutcomeKind::timedOut: {
            std::vector<PerformanceTaskEvidence> items =
                timedOutProbeEvidence(context.mailProbeTimeout);
            // Names the probe that ran out of time. It is added here because the shared timeout
            // items hold only the fact and the limit.
            items.push_back(evidence("probe.name", "mailSnapshot", 1.0));
            tasks.push_back(makeTask(
                std::nullopt,
                PerformanceTaskAvailability::scanTimedOut(platform::L(
                    "performance.capability.speed_up_mail.scan_timed_out.preflight",
                    "Mail preflight timed out. Brivane skipped Mail database probing so a large "
                    "directory enumeration doesn't block the entire performance scan.")),
                std::move(items), id()));
            break;
        }
    }
    return tasks;
}

}  // namespace brivane
