// Measuring a folder as root: the bytes allocated by the regular files below it and
// their number, walked through descriptors without following any link (a link is
// neither counted nor followed) and never into another mount (another file system, or a
// bind mount of any folder), within a time limit and a depth limit. A walk that runs out
// of descriptors is a failure, never a smaller size.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/held_entry.h"

namespace brivane {

struct AppsDirectoryMeasurement {
    std::int64_t totalSize = 0;
    std::int64_t itemCount = 0;
};

struct AppsDirectoryMeasurementResult {
    std::optional<AppsDirectoryMeasurement> measurement;  // only when the walk completed
    std::string errorDescription;                         // why there is none
};

struct AppsDirectoryMeasurer {
    // Below the application's own 4 s wait, so a refusal still reaches it.
    std::chrono::milliseconds timeLimit{3'000};
    // Deeper trees are refused rather than walked.
    std::size_t maxDepth = 128;

    // Entries that cannot be read are skipped; a folder that cannot be opened, a walk
    // past the time or depth limit, or a target that is not a folder is a failure.
    // The folder the path policy judged and holds, measured from that very entry:
    // whatever takes its name afterwards is not what is walked. `path` names it.
    AppsDirectoryMeasurementResult measure(const platform::HeldEntry& folder,
                                           const std::string& path) const;
    // A folder the caller chose itself, opened by its path without following a link.
    AppsDirectoryMeasurementResult measure(const std::string& resolvedPath) const;

  private:
    AppsDirectoryMeasurementResult measureOpen(int folder, const std::string& path) const;
};

}  // namespace brivane
