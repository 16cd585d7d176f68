/*
 * Answers metadata queries by walking folders on a background queue, unless another factory has
 * been installed to make the queries. Starting a query queues the walk, which turns the predicates
 * into a few kinds of target, visits the scopes in order and appends matching items to a shared
 * result list. When the walk ends, a second hop to the main queue reports it. The query and its
 * tasks share ownership of one WalkState, so a query can be destroyed while its walk still runs.
 * The result list and the installed factory each have their own mutex.
 */
#include "platform/search/metadata_query.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/fs/directory_listing.h"

namespace brivane::platform {

namespace {

constexpr std::string_view kBundleSuffix = ".app";

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Holds an empty function until something is installed, which makeMetadataQuery takes to mean the
// walking query. Read or change it only with factoryMutex held.
MetadataQueryFactory& installedFactory() {
    static MetadataQueryFactory factory;
    return factory;
}

// A scope that is neither of the two named ones is taken as a folder path as it stands.
std::string scopeFolder(const std::string& scope) {
    if (scope == kMetadataQueryLocalComputerScope)
        return systemPath("/");
    if (scope == kMetadataQueryUserHomeScope)
        return homeDirectory();
    return scope;
}

// The root is a special case so that its children become "/usr" and not "//usr".
std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// What the walk shares between the main thread and the worker that gathers.
struct WalkState {
    // Filled in before the worker starts and only read afterwards, so it needs no lock.
    MetadataQueryRequest request;
    // Set from the query's side and polled by the worker. It is never cleared, so a stopped query
    // cannot resume.
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::vector<PlistValue> results;  // guarded by mutex
};

// The name must end in the bundle suffix, since its length is subtracted unchecked: "Mail.app" has
// 8 characters, less 4, and displays as "Mail".
PlistValue applicationItem(const std::string& path, const std::string& name) {
    PlistDictionary item;
    item[std::string(kMDItemPath)] = path;
    item[std::string(kMDItemDisplayName)] = name.substr(0, name.size() - kBundleSuffix.size());
    item[std::string(kMDItemContentType)] = std::string(kApplicationBundleContentType);
    return PlistValue(std::move(item));
}

// What a walk looks for: bundles, or installer files by extension.
struct WalkTargets {
    bool bundles = false;
    bool diskImages = false;
    bool packages = false;
    bool any() const { return bundles || diskImages || packages; }
};

// The main predicate and the alternatives count alike, and each can switch on one kind of target.
// The attribute must match as well as the value: bundles are asked for by content type, installer
// files by content type tree. Unknown pairs are ignored, and if nothing is switched on the walk
// ends before touching the disk.
WalkTargets targetsOf(const MetadataQueryRequest& request) {
    WalkTargets targets;
    std::vector<MetadataPredicate> predicates{request.predicate};
    predicates.insert(predicates.end(), request.alternatives.begin(), request.alternatives.end());
    for (const MetadataPredicate& predicate : predicates) {
        if (predicate.attribute == kMDItemContentType &&
            predicate.value == kApplicationBundleContentType)
            targets.bundles = true;
        if (predicate.attribute == kMDItemContentTypeTree &&
            predicate.value == kDiskImageContentType)
            targets.diskImages = true;
        if (predicate.attribute == kMDItemContentTypeTree &&
            predicate.value == kInstallerPackageContentType)
            targets.packages = true;
    }
    return targets;
}

// "Setup.DMG" gives "dmg". A name without a dot, or whose only dot comes first, has no extension.
// Only ASCII letters are lowered, so the result does not depend on the locale.
std::string lowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

// Size and modification time come from the lstat the walk has already done. Only the creation time
// needs another call.
PlistValue installerItem(const std::string& path, const struct stat& info) {
    PlistDictionary item;
    item[std::string(kMDItemPath)] = path;
    item[std::string(kMDItemFSSize)] =
        PlistInteger::fromSigned(static_cast<std::int64_t>(info.st_size));
    item[std::string(kMDItemFSContentChangeDate)] =
        PlistDate::fromTimePoint(WallTime(std::chrono::duration_cast<WallTime::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec))));
    struct statx extended {};
    // The call can succeed without a creation time, because not every file system records one, so
    // the returned mask is checked too. Without it the entry is left out of the item. Links are
    // not followed, to match the walk's lstat.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        item[std::string(kMDItemFSCreationDate)] =
            PlistDate::fromTimePoint(WallTime(std::chrono::duration_cast<WallTime::duration>(
                std::chrono::seconds(extended.stx_btime.tv_sec) +
                std::chrono::nanoseconds(extended.stx_btime.tv_nsec))));
    }
    return PlistValue(std::move(item));
}

// Breadth first, so the bundles nearest a scope's top are found before a limit is hit.
void walk(WalkState& state) {
    const MetadataQueryRequest& request = state.request;
    const WalkTargets targets = targetsOf(request);
    if (!targets.any())
        return;
    // One deadline and one count of finds cover all the scopes together, so an early scope can use
    // up what a later one would have had.
    const MonotonicTime deadline = monotonicNow() + request.timeLimit;
    std::vector<std::string> scopes = request.searchScopes;
    if (scopes.empty())
        scopes = {std::string(kMetadataQueryLocalComputerScope),
                  std::string(kMetadataQueryUserHomeScope)};
    std::size_t found = 0;
    for (const std::string& scope : scopes) {
        const std::string root = scopeFolder(scope);
        struct stat rootInfo {};
        // A scope that is missing, is not a folder or is itself a symbolic link is skipped, and
        // the walk goes on with the next one.
        if (root.empty() || ::lstat(root.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode))
            continue;
        std::deque<std::string> folders{root};
        while (!folders.empty()) {
            // Stopping and the deadline are looked at once per folder, so a folder already being
            // listed is finished first. A result limit or time limit of 0 ends the walk here
            // before anything is listed.
            if (state.stopped.load() || found >= request.resultLimit || monotonicNow() >= deadline)
                return;
            const std::string folder = std::move(folders.front());
            folders.pop_front();
            // A folder that cannot be listed, for instance for lack of permission, is passed over
            // and does not end the walk.
            const auto names = directoryEntryNames(folder);
            if (!names)
                continue;
            for (const std::string& name : *names) {
                if (name.empty() || name.front() == '.')
                    continue;
                const std::string path = childPath(folder, name);
                struct stat info {};
                // Comparing the device with the scope's root keeps the walk from crossing into
                // other mounted file systems. An entry that vanished after the listing fails lstat
                // and is skipped as well.
                if (::lstat(path.c_str(), &info) != 0 || info.st_dev != rootInfo.st_dev)
                    continue;
                if (S_ISREG(info.st_mode)) {
                    const std::string extension = lowerExtension(name);
                    if ((targets.diskImages && extension == "dmg") ||
                        (targets.packages && extension == "pkg")) {
                        if (found >= request.resultLimit)
                            return;
                        // Locked for one item at a time, so resultCount and result can be called
                        // from the main thread while the walk goes on.
                        std::lock_guard lock(state.mutex);
                        state.results.push_back(installerItem(path, info));
                        ++found;
                    }
                    continue;
                }
                // Symbolic links end here, since lstat describes the link and not its target. This
                // also keeps the walk out of link cycles.
                if (!S_ISDIR(info.st_mode))
                    continue;
                if (name.size() > kBundleSuffix.size() && name.ends_with(kBundleSuffix)) {
                    // A bundle is not entered even when bundles are not wanted, so a disk image
                    // inside one is not reported.
                    if (!targets.bundles)
                        continue;
                    if (found >= request.resultLimit)
                        return;
                    std::lock_guard lock(state.mutex);
                    state.results.push_back(applicationItem(path, name));
                    ++found;
                    continue;
                }
                // Added at the back while folders are taken from the front, which makes the walk
                // go level by level.
                folders.push_back(path);
            }
        }
    }
}

class WalkingMetadataQuery final : public MetadataQuery {
  public:
    explicit WalkingMetadataQuery(MetadataQueryRequest request)
        : state_(std::make_shared<WalkState>()) {
        state_->request = std::move(request);
    }
    // Only raises the flag and does not wait. The worker holds its own reference to the state and
    // leaves at its next check.
    ~WalkingMetadataQuery() override { state_->stopped = true; }

    bool start(GatheringFinished finished) override {
        // A query gathers once. A second start is refused, even after the first has finished or
        // been stopped, and its callback is dropped.
        if (started_)
            return false;
        started_ = true;
        globalQueue(QualityOfService::utility)
            .async([state = state_, finished = std::move(finished)]() mutable {
                walk(*state);
                if (state->stopped.load())
                    return;
                // The flag is checked again on the main thread because the query may be stopped or
                // destroyed while this task waits in the queue. As stop is called on that same
                // thread, the callback cannot run once stop has returned.
                mainQueue().async([state, finished = std::move(finished)] {
                    if (!state->stopped.load())
                        finished();
                });
            });
        return true;
    }

    // Nothing to switch off: the worker adds no results after it has reported the end of
    // gathering.
    void disableUpdates() override {}

    void stop() override { state_->stopped = true; }

    std::size_t resultCount() const override {
        std::lock_guard lock(state_->mutex);
        return state_->results.size();
    }

    // Returns a copy made under the lock, so it stays valid while the list grows. An index past
    // the end gives a default PlistValue.
    PlistValue result(std::size_t index) const override {
        std::lock_guard lock(state_->mutex);
        return index < state_->results.size() ? state_->results[index] : PlistValue();
    }

  private:
    std::shared_ptr<WalkState> state_;
    bool started_ = false;
};

}  // namespace

std::string MetadataPredicate::format() const {
    return attribute + " == \"" + value + "\"";
}

std::unique_ptr<MetadataQuery> makeMetadataQuery(const MetadataQueryRequest& request) {
    MetadataQueryFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        // Copied under the lock and called after its release, so a factory may itself make a query
        // or install another factory without deadlocking on this mutex.
        factory = installedFactory();
    }
    return factory ? factory(request) : makeWalkingMetadataQuery(request);
}

std::unique_ptr<MetadataQuery> makeWalkingMetadataQuery(const MetadataQueryRequest& request) {
    return std::make_unique<WalkingMetadataQuery>(request);
}

ScopedMetadataQueryFactory::ScopedMetadataQueryFactory(MetadataQueryFactory factory) {
    std::lock_guard lock(factoryMutex());
    // Scopes nest like a stack: each keeps the factory it replaced. They must be destroyed in the
    // reverse order of their making, or an older factory would be put back over a newer one.
    previous_ = std::exchange(installedFactory(), std::move(factory));
}

ScopedMetadataQueryFactory::~ScopedMetadataQueryFactory() {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(previous_);
}

}  // namespace brivane::platform
