// The installed simulator runtimes, as the developer tools list them, and their removal
// through the tools themselves: a fresh listing screens the selection (gone, booted, not
// deletable, base image of a runtime that stays), each runtime is validated with the
// tool's own dry run, and only then deleted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "junk/simulators/simctl_runner.h"

namespace brivane {

struct SimRuntime {
    std::string identifier;
    std::string displayName;
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> state;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::chrono::system_clock::time_point> lastUsedAt;
    std::optional<bool> deletable;
    std::optional<std::string> kind;
    std::optional<std::string> parentIdentifier;

    bool operator==(const SimRuntime&) const = default;

    // Its state is "Booted", in any letter case.
    bool isBooted() const;
    // Marked deletable and not booted.
    bool isCleanable() const;
};

struct SimRuntimeListing {
    std::vector<SimRuntime> cleanable;  // a subsequence of `all`
    std::vector<SimRuntime> all;
};

enum class SimulatorRuntimeRemovalKind {
    deleted,
    // Validated by the tool's dry run and left in place because this is a dry run.
    wouldDelete,
    skippedGone,
    skippedBooted,
    skippedNotDeletable,
    blockedParent,
    failedDryRun,
    failed,
};

std::string_view rawValue(SimulatorRuntimeRemovalKind kind);
std::optional<SimulatorRuntimeRemovalKind> simulatorRuntimeRemovalKindFromRawValue(
    std::string_view raw);

struct SimulatorRuntimeRemovalOutcome {
    std::string identifier;
    std::string displayName;
    SimulatorRuntimeRemovalKind kind = SimulatorRuntimeRemovalKind::failed;
    std::optional<std::int64_t> sizeBytes;
    std::string detail;

    bool operator==(const SimulatorRuntimeRemovalOutcome&) const = default;
};

struct SimulatorRuntimeRemovalReport {
    std::vector<SimulatorRuntimeRemovalOutcome> outcomes;
    std::int64_t estimatedFreedBytes = 0;
    std::optional<std::int64_t> measuredFreedBytes;

    // Outcomes of kind `deleted` only; a dry run's `wouldDelete` never counts.
    int deletedCount() const;
    int wouldDeleteCount() const;
    // What a dry run would free: the known sizes of its `wouldDelete` outcomes.
    std::int64_t wouldFreeBytes() const;
};

// Available bytes on the simulators' volume; none when unknown.
using SimulatorCapacityProbe = std::function<std::optional<std::int64_t>()>;
// The position of the runtime being deleted (from 1), how many there are, its name.
using SimulatorRemovalProgress =
    std::function<void(int position, int count, const std::string& displayName)>;

struct SimulatorScreening {
    std::vector<SimRuntime> toDelete;
    std::vector<SimulatorRuntimeRemovalOutcome> heldBack;
};

class SimulatorCleanupProvider {
  public:
    static constexpr double kProbeTimeoutSeconds = 8;
    static constexpr double kListTimeoutSeconds = 20;
    static constexpr double kDeleteTimeoutSeconds = 60;

    explicit SimulatorCleanupProvider(SimctlRunner runner = defaultSimctlRunner());

    // Never fails: a missing xcrun, a failed probe or listing, or output that is not a
    // listing gives two empty lists.
    SimRuntimeListing listRuntimes(double timeoutSeconds) const;

    static std::vector<SimRuntime> parseRuntimeList(std::string_view json);

    // Blocks until every command has ended; never fails.
    static SimulatorRuntimeRemovalReport deleteRuntimes(
        const std::vector<std::string>& identifiers, const SimctlRunner& runner,
        const SimulatorCapacityProbe& capacity, bool dryRun,
        double deleteTimeoutSeconds = kDeleteTimeoutSeconds,
        double listTimeoutSeconds = kListTimeoutSeconds,
        const SimulatorRemovalProgress& progress = {});

    static SimulatorScreening screenSelection(const std::vector<std::string>& identifiers,
                                              const SimctlRunner& runner,
                                              double listTimeoutSeconds);
    // The candidates to delete and the blocked ones, each in candidate order.
    static std::pair<std::vector<SimRuntime>, std::vector<SimRuntime>> splitBlockedParents(
        const std::vector<SimRuntime>& candidates, const std::vector<SimRuntime>& all);

    SimctlRunner runner;
};

// One entry object of the listing (JSON text); none without a usable identifier.
std::optional<SimRuntime> simRuntimeFromJSON(std::string_view entryJson);

// "/Library/Developer/CoreSimulator" when it exists, else the home folder.
std::optional<std::int64_t> coreSimulatorVolumeAvailableCapacity();

}  // namespace brivane
