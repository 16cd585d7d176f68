// The sentence a user sees after a maintenance command succeeded: the command's own
// output for most actions, composed texts for a disabled background item, a Spotlight
// reindex and a release of purgeable space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_command_result.h"
#include "performance/scan/performance_volume_capacity_snapshot.h"

namespace brivane {

struct PerformanceActionResultTexts {
    PerformanceActionResultTexts() = delete;

    static std::string successMessage(const PerformanceActionPlan& plan,
                                      const PerformanceCommandResult& result);
    static std::string purgeableSpaceMessage(
        const PerformanceVolumeCapacitySnapshot& before,
        const std::optional<PerformanceVolumeCapacitySnapshot>& after);

    // Sizes in megabytes or gigabytes only: decimal units (1000) for files, binary (1024)
    // for memory. "0 MB", "512 MB", "5 GB", "2.5 GB".
    enum class CountStyle { file, memory };
    static std::string formatMegabytesGigabytes(std::int64_t bytes, CountStyle style);
};

// A task's message as a screen shows it: the words, without the diagnostic fields
// ("service=…", "plist=…", "capability=…", "command=…") that the audit record and the log
// keep, whether they trail the words or lead them up to a ": ".
std::string reasonInWords(const std::string& message);

}  // namespace brivane
