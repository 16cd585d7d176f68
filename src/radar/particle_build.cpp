/*
 * Builds the radar graph in one pass, parents before children, reading the disk for folder
 * entries, sizes and identities on the way. Resources are grouped by kind and sorted, and then
 * each category, its resources and their file leaves are appended in turn. A particle's place in
 * the vector is its index, which children and links refer to, so nothing may be reordered or
 * removed once appended. One leaf budget is shared by the whole build, and the position in each
 * sorted list also sets the birth time.
 */
#include "radar/particle_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/core/clock.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/format_string.h"

namespace brivane {

// The map puts the kinds in enum order, which later decides between kinds of equal total size.
std::map<AppResource::Kind, std::vector<AppResource>> groupResourcesByKind(
    const std::vector<AppResource>& resources) {
    std::map<AppResource::Kind, std::vector<AppResource>> groups;
    for (const AppResource& resource : resources)
        groups[resource.kind].push_back(resource);
    return groups;
}

// lstat measures a link itself, not its target. A regular file reports its length, while other
// entries report st_blocks, which counts units of 512 bytes: 8 blocks give 4096.
std::int64_t childFileSize(const platform::FileURL& url) {
    struct stat status {};
    if (::lstat(url.path().c_str(), &status) != 0)
        return 0;
    if (S_ISREG(status.st_mode))
        return static_cast<std::int64_t>(status.st_size);
    if (S_ISDIR(status.st_mode))
        return 0;  // a folder reports neither size
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Every visible child has to be measured before the list can be cut, so the cost grows with the
// folder and not with the limit.
std::vector<platform::FileURL> largestChildren(const platform::FileURL& folder,
                                               std::int64_t limit) {
    if (!platform::folderExists(folder.path()))
        return {};
    const platform::MonotonicTime start = platform::monotonicNow();
    const auto listing = platform::listDirectory(folder.path(), /*skipHidden=*/true);
    if (!listing)
        return {};
    const double listed = platform::secondsSince(start);
    std::vector<std::pair<platform::FileURL, std::int64_t>> children;
    children.reserve(listing->size());
    for (const platform::DirectoryListingEntry& entry : *listing) {
        platform::FileURL url(entry.path);
        const std::int64_t size = childFileSize(url);
        children.emplace_back(std::move(url), size);
    }
    const double total = platform::secondsSince(start);
    // Either sign is enough for a trace: 201 children listed in a millisecond, or three that took
    // 60 ms. The total covers listing and measuring, but not the sort below.
    if (children.size() > 200 || total > 0.050) {
        platform::emitTrace(platform::TraceLine("radar.enum.slow")
                                .add("path", folder.lastPathComponent())
                                .add("children", children.size())
                                .add("list", platform::formatString("%.1fms", listed * 1000))
                                .add("total", platform::formatString("%.1fms", total * 1000)));
    }
    sortChildrenBySizeDescending(children);
    std::vector<platform::FileURL> urls;
    // The comparison is signed, so a limit of zero or less gives an empty list.
    for (std::size_t i = 0; i < children.size() && static_cast<std::int64_t>(i) < limit; ++i)
        urls.push_back(children[i].first);
    return urls;
}

// Logarithmic between 4.5 and 18. Sizes under 1024 count as 1024 and give about 4.52, 1,000,000
// has magnitude 6 and gives 11.25, and anything from 1,000,000,000 up gives 18.
double resourceRadius(std::int64_t size) {
    const double magnitude =
        std::min(9.0, std::log10(static_cast<double>(std::max<std::int64_t>(size, 1024))));
    return 4.5 + 13.5 * (magnitude - 3.0) / 6.0;
}

// Logarithmic between 2 and 7: 1000 bytes give 2 + 5 * 3 / 9, about 3.67. The early return keeps
// zero and negative sizes away from the logarithm.
double leafRadius(std::int64_t size) {
    if (size < 2)
        return 2.0;
    return 2.0 + 5.0 * std::min(9.0, std::log10(static_cast<double>(size))) / 9.0;
}

ParticleBuild buildParticleSystem(const ApplicationModel& application) {
    const platform::MonotonicTime start = platform::monotonicNow();
    platform::emitTrace(
        platform::TraceLine("radar.build.enter").add("resources", application.resources.size()));
    ParticleBuild build;

    // This id is the only tie between the application's payload and its entry in the icon map.
    const platform::Uuid iconID = platform::Uuid::random();
    build.icons.emplace(iconID, RadarIcon{application.url.path()});

    std::int64_t total = 0;
    for (const AppResource& resource : application.resources)
        total += resource.size;
    Particle app;
    app.id = platform::Uuid::random();
    app.kind = Particle::AppPayload{application.displayName, application.bundleID, iconID, total};
    app.depth = 0;
    app.visualRadius = 36;
    app.recommend = RadarRecommendation::keep;
    app.bornAt = 0;
    // The application must be the first particle, because the categories below name index 0 as
    // their parent.
    build.particles.push_back(std::move(app));

    std::vector<AppResource> candidates;
    for (const AppResource& resource : application.resources) {
        // Binaries get no category or particle of their own, though their size is already in the
        // application's total.
        if (resource.kind != AppResource::Kind::binary)
            candidates.push_back(resource);
    }
    std::vector<ResourceKindGroup> groups;
    for (auto& [kind, resources] : groupResourcesByKind(candidates))
        groups.emplace_back(kind, std::move(resources));
    sortKindGroupsByTotalSize(groups);

    // The index is taken before the push, so it is the new particle's own. Callers keep the
    // returned value as the parent index for the next level.
    const auto append = [&build](Particle particle) {
        const auto index = static_cast<std::int64_t>(build.particles.size());
        if (particle.parentIndex)
            build.links.push_back({*particle.parentIndex, index});
        build.particles.push_back(std::move(particle));
        return index;
    };

    std::int64_t budget = kRadarLeafBudget;
    for (std::size_t c = 0; c < groups.size(); ++c) {
        auto& [kind, resources] = groups[c];
        const RadarRecommendation recommendation = radarRecommendation(kind);
        // Birth times run outwards from the centre. The third category (c = 2) is born at 0.35,
        // its first resource at 0.57, its second at 0.615, and the first leaf of that first
        // resource at 0.73.
        const double categoryStart = 0.18 + 0.085 * static_cast<double>(c);
        std::int64_t categoryTotal = 0;
        for (const AppResource& resource : resources)
            categoryTotal += resource.size;

        Particle category;
        category.id = platform::Uuid::random();
        category.kind = Particle::CategoryPayload{kind, categoryTotal,
                                                  static_cast<std::int64_t>(resources.size())};
        category.depth = 1;
        category.parentIndex = 0;
        category.visualRadius = 14;
        category.recommend = recommendation;
        category.bornAt = categoryStart;
        const std::int64_t categoryIndex = append(std::move(category));

        // Has to come before the loop: the order sets the birth times and lets the largest
        // resources draw on the leaf budget first.
        sortResourcesBySizeDescending(resources);
        const double resourcesBase = categoryStart + 0.22;
        const auto resourceCount = static_cast<std::int64_t>(resources.size());
        for (std::size_t j = 0; j < resources.size(); ++j) {
            const AppResource& resource = resources[j];
            std::string displayName = resource.url.lastPathComponent();
            if (displayName.empty())
                displayName = resource.url.path();
            // Read even when the budget is spent, because the number of children goes into the
            // resource's payload whether or not leaves follow.
            const std::vector<platform::FileURL> children =
                largestChildren(resource.url, kRadarChildrenPerResource);

            Particle particle;
            particle.id = platform::Uuid::random();
            // What an action later takes is this entry, or nothing.
            particle.kind = Particle::ResourcePayload{resource.url,
                                                      displayName,
                                                      resource.kind,
                                                      resource.size,
                                                      resource.requiresPrivilege,
                                                      static_cast<std::int64_t>(children.size()),
                                                      entryIdentity(resource.url.path())};
            particle.depth = 2;
            particle.parentIndex = categoryIndex;
            particle.visualRadius = resourceRadius(resource.size);
            particle.recommend = recommendation;
            particle.onDiskSize = resource.size;
            particle.bornAt = resourcesBase + 0.045 * static_cast<double>(j);
            // Copied out now, since the particle is moved away on the next line.
            const double leavesBase = particle.bornAt + 0.16;
            const std::int64_t resourceIndex = append(std::move(particle));

            if (budget <= 0 || children.empty())
                continue;
            // The share shrinks as the budget does. With 200 left and 40 resources the cap is 200
            // / 40 + 4 = 9; with 191 left it is 8. With 10 resources the share would be 24, so the
            // limit of 18 holds.
            const std::int64_t cap = std::min<std::int64_t>(
                kRadarChildrenPerResource, budget / std::max<std::int64_t>(1, resourceCount) + 4);
            // Including the budget itself keeps it from going below zero: with 3 left and a cap of
            // 4, three leaves are taken.
            const std::int64_t take =
                std::min({static_cast<std::int64_t>(children.size()), cap, budget});
            for (std::int64_t k = 0; k < take; ++k) {
                const platform::FileURL& child = children[static_cast<std::size_t>(k)];
                // largestChildren returns only the URLs, so the size is read again. An entry that
                // has vanished since then gets size 0 and no identity.
                const std::int64_t size = childFileSize(child);
                Particle leaf;
                leaf.id = platform::Uuid::random();
                leaf.kind = Particle::FilePayload{child,
                                                  child.lastPathComponent(),
                                                  resource.kind,
                                                  size,
                                                  resource.requiresPrivilege,
                                                  true,
                                                  entryIdentity(child.path())};
                leaf.depth = 3;
                leaf.parentIndex = resourceIndex;
                leaf.visualRadius = leafRadius(size);
                leaf.recommend = recommendation;
                leaf.onDiskSize = size;
                leaf.bornAt = leavesBase + 0.022 * static_cast<double>(k);
                append(std::move(leaf));
                --budget;
            }
        }
    }
    platform::emitTrace(platform::TraceLine("radar.build.exit")
                            .add("particles", build.particles.size())
                            .add("links", build.links.size())
                            .addDuration("elapsed", platform::secondsSince(start)));
    return build;
}

}  // namespace brivane
