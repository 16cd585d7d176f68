// Disk images and installer packages the user keeps in the home folder: what the
// metadata search finds within 5 s anywhere in the home (the Library left out), merged
// with the top level of Downloads, each at least 1,000,000 bytes. Removes nothing.
#pragma once

#include <sys/stat.h>
#include <chrono>
#include <optional>
#include <vector>

#include "applications/engine/applications_report.h"

namespace brivane {

struct InstallerDiscovery {
    static constexpr std::int64_t kMinimumSize = 1'000'000;

    std::chrono::milliseconds queryWait{5000};

    // Waits for the query on the calling thread, which must not be the main thread (the
    // query runs there). Nothing when it does not start or finish in time.
    std::vector<InstallerArtifact> runInstallerMetadataQuery() const;
    // Both sources, largest first; never throws.
    std::vector<InstallerArtifact> findInstallerArtifacts() const;
};

// The creation date when the attributes have one, else the modification date.
std::optional<platform::WallTime> creationOrModificationDate(const std::string& path);

}  // namespace brivane
