// Which applications are installed, each as one ApplicationModel: the metadata search
// and the walk of the application folders, restricted to the canonical roots and united
// by bundle path, one model per bundle, then the vendor loaders' models merged in.
// Blocking and single-threaded; never run it on the main thread (the metadata search
// needs that thread free).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applications/inventory/application_bundle_reader.h"
#include "applications/inventory/filesystem_application_discovery.h"
#include "applications/inventory/spotlight_application_discovery.h"
#include "applications/model/application_loader.h"

namespace brivane {

struct ApplicationDiscoveryCoordinator {
    using Progress = std::function<void(const std::string&)>;

    struct Result {
        std::vector<ApplicationModel> applications;
        std::int64_t spotlightDurationMs = 0;
        std::int64_t filesystemDurationMs = 0;
        std::int64_t builderDurationMs = 0;
        std::int64_t loaderDurationMs = 0;
        std::int64_t spotlightHits = 0;
        std::int64_t filesystemHits = 0;
        std::int64_t loaderHits = 0;
        std::int64_t unionSize = 0;
        // Every bundle the metadata search named, inside the canonical roots or not.
        std::vector<platform::FileURL> spotlightRecordURLs;
        // A search or walk stopped at its result cap or time limit, or the build was
        // cancelled: the list may lack installed applications.
        bool reachedLimits = false;
    };

    SpotlightApplicationDiscovery spotlight;
    FilesystemApplicationDiscovery filesystem;
    ApplicationLoaders loaders;

    // Stops building (and loading) when the calling thread's scan is cancelled, keeping
    // what it has; the caller tests for cancellation itself afterwards.
    Result discover(const Progress& progress = {}) const;
};

// The bundle identifiers of the running applications (those that have one).
std::set<std::string> runningApplicationBundleIDs();

// The running set unchanged, and the records by standardised path (the preferred one
// where several share a path).
std::pair<std::set<std::string>, SpotlightRecordIndex> indexSpotlightRecordsByPath(
    std::set<std::string> runningBundleIDs,
    const std::vector<SpotlightApplicationDiscovery::Record>& records);

// The path is one of the roots or lies below one ("/ApplicationsOld" is not below
// "/Applications").
bool isUnderCanonicalRoot(std::string_view path, const std::vector<std::string>& roots);

// Without every resource whose standardised path came before; order kept.
std::vector<AppResource> deduplicateResourcesByPath(const std::vector<AppResource>& resources);

}  // namespace brivane
