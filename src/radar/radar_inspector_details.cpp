/*
 * Reads an item's dates, owner and largest children from the disk, and wraps that read in a loader
 * that answers the main thread from a cache. A miss in details() records a token, runs the load on
 * a background queue and posts the result back, where it is stored and announced only if its token
 * is still the current one. The bookkeeping sits in Shared, which running loads keep alive past
 * the loader itself.
 */
#include "radar/radar_inspector_details.h"

#include <sys/stat.h>

#include <unordered_map>

#include "platform/fs/directory_listing.h"
#include "platform/system/account_database.h"
#include "radar/particle_build.h"

namespace brivane {

RadarInspectorDetails loadRadarInspectorDetails(const platform::FileURL& url) {
    return loadRadarInspectorDetails(url, *platform::systemAccountDatabase());
}

RadarInspectorDetails loadRadarInspectorDetails(const platform::FileURL& url,
                                                const platform::AccountDatabase& accounts) {
    RadarInspectorDetails details;
    const std::string& path = url.path();
    if (const auto dates = platform::itemDates(path)) {
        details.created = dates->creation;
        details.modified = dates->modification;
    }
    // lstat does not follow a symbolic link, so the owner is that of the link itself; a failed
    // call, or a uid with no account, leaves the owner empty.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (const auto account = accounts.accountForUid(status.st_uid))
            details.owner = account->name;
    }
    details.isFolder = platform::folderExists(path);
    if (details.isFolder) {
        for (platform::FileURL& child : largestChildren(url, kInspectorChildLimit)) {
            // The size must be taken first, as the next line moves the child away.
            const std::int64_t size = childFileSize(child);
            details.children.push_back({std::move(child), size});
        }
    }
    return details;
}

struct RadarInspectorDetailsLoader::Shared {
    platform::LruCache<std::string, RadarInspectorDetails> cache{512};
    // Each running load by its token; a result whose token is no longer here is stale.
    std::unordered_map<std::string, std::uint64_t> pending;
    std::uint64_t nextToken = 1;
    bool alive = true;
};

RadarInspectorDetailsLoader::RadarInspectorDetailsLoader(
    std::shared_ptr<platform::Scheduler> scheduler, Load load)
    : scheduler_(std::move(scheduler)),
      load_(std::move(load)),
      shared_(std::make_shared<Shared>()) {
    if (!load_)
        load_ = [](const platform::FileURL& url) { return loadRadarInspectorDetails(url); };
}

// Results that arrive later see the flag and return before touching `this`.
RadarInspectorDetailsLoader::~RadarInspectorDetailsLoader() {
    shared_->alive = false;
}

std::optional<RadarInspectorDetails> RadarInspectorDetailsLoader::details(
    const platform::FileURL& url) {
    const std::string key = url.path();
    if (auto found = shared_->cache.get(key))
        return found;
    if (!shared_->pending.contains(key)) {
        const std::shared_ptr<Shared> shared = shared_;
        // Tokens tell two loads of one path apart: load 1 is invalidated, a new ask starts load 2,
        // and when 1 lands it finds 2 and is dropped without disturbing it.
        const std::uint64_t token = shared->nextToken++;
        shared->pending.emplace(key, token);
        const auto scheduler = scheduler_;
        scheduler->postBackground(
            platform::QualityOfService::userInitiated,
            [this, shared, token, scheduler, url, key, load = load_] {
                RadarInspectorDetails details = load(url);
                scheduler->postMain([this, shared, token, key, details] {
                    if (!shared->alive)
                        return;
                    const auto running = shared->pending.find(key);
                    if (running == shared->pending.end() || running->second != token)
                        return;
                    // The path leaves pending and enters the cache before the signal, so a
                    // listener that calls details() gets a hit and isLoading() is already false.
                    shared->pending.erase(key);
                    shared->cache.put(key, details);
                    loaded.send(key);
                });
            });
    }
    return std::nullopt;
}

bool RadarInspectorDetailsLoader::isLoading(const platform::FileURL& url) const {
    return shared_->pending.contains(url.path());
}

void RadarInspectorDetailsLoader::invalidate(const platform::FileURL& url) {
    shared_->pending.erase(url.path());
    shared_->cache.remove(url.path());
}

void RadarInspectorDetailsLoader::clear() {
    shared_->pending.clear();
    shared_->cache.clear();
}

}  // namespace brivane
