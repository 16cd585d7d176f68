// The record one diagnostic leaves on disk: what the monitor concluded, the plan and
// preparation behind it, and the helper's answer when there was one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/performance_privileged_helper_metadata.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformancePrivilegedHelperDiagnosticEvidence {
    platform::Uuid id{};
    platform::WallTime generatedAt{};
    std::string appBundlePath;
    std::string phase;
    std::string message;
    std::optional<std::string> outcome;
    std::optional<std::string> serviceName;
    std::optional<std::string> plistName;
    std::optional<std::string> initialStatus;
    std::optional<std::string> finalStatus;
    std::optional<std::string> initialAction;
    std::optional<std::string> finalAction;
    std::optional<std::int32_t> responseTerminationStatus;
    std::optional<std::string> responseStandardOutput;
    std::optional<std::string> responseStandardError;
    std::optional<PerformancePrivilegedHelperMetadata> helperMetadata;

    // A new id; the plan is the snapshot's, else the diagnostic's final one. A field
    // whose source is absent stays absent.
    static PerformancePrivilegedHelperDiagnosticEvidence make(
        const PerformancePrivilegedHelperMonitorSnapshot& snapshot,
        const std::string& appBundleURL);

    // Pretty JSON with sorted keys, the date to the second, absent fields left out.
    std::string encode() const;
    // Throws brivane::Error for text that is not such a record.
    static PerformancePrivilegedHelperDiagnosticEvidence decode(std::string_view text);

    bool operator==(const PerformancePrivilegedHelperDiagnosticEvidence&) const = default;
};

}  // namespace brivane
