// Raw values of the task model's enumerations: each the case name.
#include <array>

#include "helper/model/performance_capability_id.h"
#include "helper/model/performance_scan_phase.h"
#include "helper/model/performance_task_kind.h"
#include "platform/core/enum_names.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// Names stand in the enum's declaration order, because a lookup gets just this table and the enum
// value. Reordering one side alone would attach names to the wrong phases.
constexpr std::array<std::string_view, 4> kPhases = {"systemProbe", "maintenanceTasks",
                                                     "loginItems", "backgroundItems"};

// Same positional rule: flushDNS has the value 3 and its name is at index 3.
constexpr std::array<std::string_view, 10> kKinds = {
    "releaseRAM",  "repairDiskPermissions", "maintenance",      "flushDNS",
    "speedUpMail", "releasePurgeableSpace", "reindexSpotlight", "clearFontCaches",
    "loginItem",   "backgroundItem"};

// Differs from kKinds in three places: "runMaintenance", "disableLoginItem" and
// "disableBackgroundItem" name the action where the kind names the subject. Text from one table
// therefore does not always read back through the other.
constexpr std::array<std::string_view, 10> kCapabilities = {
    "releaseRAM",       "repairDiskPermissions", "runMaintenance",   "flushDNS",
    "speedUpMail",      "releasePurgeableSpace", "reindexSpotlight", "clearFontCaches",
    "disableLoginItem", "disableBackgroundItem"};

}  // namespace

std::string_view rawValue(PerformanceScanPhase phase) {
    return platform::enumName(kPhases, phase);
}

// Reads the same table that rawValue writes from, so the two directions cannot drift apart.
std::optional<PerformanceScanPhase> performanceScanPhaseFromRawValue(std::string_view raw) {
    return platform::enumFromName<PerformanceScanPhase>(kPhases, raw);
}

std::string title(PerformanceScanPhase phase) {
    // Without a default label, compilers that check enum switches can warn when a new phase has no
    // headline.
    switch (phase) {
        // The key of this phase is the scan's default headline and does not follow the "phase."
        // pattern of the other three.
        case PerformanceScanPhase::systemProbe:
            return platform::L("performance.scan.default_headline", "Checking your system...");
        case PerformanceScanPhase::maintenanceTasks:
            return platform::L("performance.scan.phase.maintenance_tasks",
                               "Checking maintenance tasks...");
        case PerformanceScanPhase::loginItems:
            return platform::L("performance.scan.phase.login_items", "Checking login items...");
        case PerformanceScanPhase::backgroundItems:
            return platform::L("performance.scan.phase.background_items",
                               "Checking background items...");
    }
    // Reached only by a value outside the enumerators, for instance one cast from a number; it
    // gives an empty headline.
    return {};
}

std::string_view rawValue(PerformanceTaskKind kind) {
    return platform::enumName(kKinds, kind);
}

// Takes kind names, so "loginItem" is found and "disableLoginItem" is not.
std::optional<PerformanceTaskKind> performanceTaskKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<PerformanceTaskKind>(kKinds, raw);
}

std::string_view rawValue(PerformanceCapabilityID capability) {
    return platform::enumName(kCapabilities, capability);
}

// Takes capability names, so "runMaintenance" is found and "maintenance" is not.
std::optional<PerformanceCapabilityID> performanceCapabilityIDFromRawValue(std::string_view raw) {
    return platform::enumFromName<PerformanceCapabilityID>(kCapabilities, raw);
}

}  // namespace brivane
