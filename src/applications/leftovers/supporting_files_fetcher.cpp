/*
 * Searches the home and the machine-wide Application Support folders for one folder of the
 * application each. Both roots are tried with the same candidate list, the bundle identifier first
 * and then the names, and the first hit ends the search in that root. The probe count and the
 * elapsed time serve only the trace line of a slow run.
 */
#include "applications/leftovers/supporting_files_fetcher.h"

#include <algorithm>

#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"

namespace brivane {

namespace {

constexpr std::int64_t kSlowMilliseconds = 50;

}  // namespace

std::vector<AppResource> SupportingFilesFetcher::fetch(const ApplicationModel& application,
                                                       const FetcherContext& context) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    const std::string& id = application.bundleID;
    std::vector<std::string> candidates;
    if (hasReverseDNSShape(id))
        candidates.push_back(id);
    // Names equal to an earlier candidate are dropped, so no path is probed twice in one root. The
    // order of the list decides which folder wins, so the identifier has to be added before the
    // names.
    for (const std::string& name : appNameCandidates(application)) {
        if (std::find(candidates.begin(), candidates.end(), name) == candidates.end())
            candidates.push_back(name);
    }
    const struct {
        std::string folder;
        ApplicationGroupType groupType;
    } roots[] = {
        {homeRelative(context, "/Library/Application Support"),
         ApplicationGroupType::applicationSupportUser},
        {platform::systemPath("/Library/Application Support"),
         ApplicationGroupType::applicationSupportLibrary},
    };
    std::int64_t probes = 0;
    std::vector<AppResource> resources;
    for (const auto& root : roots) {
        for (const std::string& candidate : candidates) {
            const auto path = childPath(root.folder, candidate);
            // A name that gives no valid child path, or leads to a protected folder, is passed
            // over without being counted as a probe, and the next candidate still gets its turn.
            if (!path || context.kb->isProtectedPath(*path))
                continue;
            ++probes;
            // A folder found by its name is weaker evidence than one found by identifier, and the
            // source records which it was.
            const auto source =
                candidate == id ? AppResource::Source::bundleIDMatch() : AppResource::Source::fts();
            if (auto resource =
                    resourceForExistingPath(*path, AppResource::Kind::applicationSupport,
                                            root.groupType, source, id, context)) {
                resources.push_back(std::move(*resource));
                // Leaves only the inner loop: if "org.example.tool" exists in the home folder,
                // "Tool" isn't tried there, but the machine-wide folder starts again from the
                // identifier.
                break;
            }
        }
    }
    const auto elapsed = wholeMillisecondsSince(start);
    if (elapsed > kSlowMilliseconds) {
        platform::emitTrace(platform::TraceLine("apps.supportFiles.slow")
                                .add("bundleID", id)
                                .add("probes", probes)
                                .add("candidates", candidates.size())
                                .add("hit", resources.size())
                                .add("elapsed", std::to_string(elapsed) + "ms"));
    }
    return resources;
}

}  // namespace brivane
