/*
 * Connects a removal run to the real machine. The live record is filled with functions on first
 * use, and its removal entry picks a helper by mode: permanent deletion, the Trash or the shadow
 * bin, while the privileged mode throws. The helpers turn the platform failures they handle into
 * RemovalError, keeping a changed target apart from an ordinary error. Existence and folder checks
 * share one lstat wrapper, so a link is judged as itself and not as what it points to.
 */
#include "junk/removal/junk_removal_executor_environment.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_error.h"
#include "junk/removal/running_app_ownership.h"
#include "junk/removal/subtree_sensitivity.h"
#include "platform/core/locations.h"
#include "platform/core/uuid.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/fs/no_follow_removal.h"
#include "platform/fs/trash.h"
#include "platform/system/volume_capacity.h"

namespace brivane {

namespace {

// No value covers both a missing entry and one that lstat cannot examine, for example because a
// folder above it denies access. Callers treat the two alike.
std::optional<struct stat> entryStatus(const platform::FileURL& url) {
    struct stat status {};
    if (url.isEmpty() || ::lstat(url.path().c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// Device and inode together tell one entry from another that has taken over its path. A missing
// identity stays missing, so nothing is then compared.
std::optional<platform::ExpectedEntry> expectedEntry(
    const std::optional<RemovalFileIdentity>& expected) {
    if (!expected)
        return std::nullopt;
    return platform::ExpectedEntry{static_cast<dev_t>(expected->device),
                                   static_cast<ino_t>(expected->inode)};
}

void removePermanently(const platform::FileURL& url,
                       const std::optional<RemovalFileIdentity>& expected) {
    try {
        platform::removeItemWithoutFollowingLinks(url.path(), expectedEntry(expected));
    } catch (const platform::EntryChangedError& error) {
        throw RemovalError::targetChanged(error.description());
    } catch (const platform::NoFollowError& error) {
        // A failure may carry no error number. Passing 0 on would read as success, so EIO takes
        // its place.
        throw RemovalError::fromErrno(error.errorNumber() != 0 ? error.errorNumber() : EIO,
                                      error.description());
    }
    // An item deleted out of the Trash takes its info file with it, or the file manager
    // would list a record of nothing. The item itself is gone by now (checked above), so
    // a record that cannot be removed does not undo the removal.
    if (platform::isInTrash(url.path())) {
        try {
            platform::removeTrashed(url.path());
        } catch (const platform::TrashError&) {
        }
    }
}

void moveToTrash(const platform::FileURL& url, const std::optional<RemovalFileIdentity>& expected) {
    // The changed target is tested before the general failure, so it reaches the caller as its own
    // kind of error and not as an errno.
    const platform::TrashResult result = platform::moveToTrash(url.path(), expectedEntry(expected));
    if (result.changedAfterCheck)
        throw RemovalError::targetChanged(result.error);
    if (!result.succeeded())
        throw RemovalError::fromErrno(result.errorNumber != 0 ? result.errorNumber : EIO,
                                      result.error);
}

// A new random folder for each item lets two items with the same name sit in the bin without
// colliding.
void moveToShadowBin(const platform::FileURL& url) {
    const std::string folder = shadowBinPath() + "/" + platform::Uuid::random().string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw RemovalError::fromErrno(error.value(), folder + ": " + error.message());
    const std::optional<platform::SplitPath> split = platform::splitParentPath(url.path());
    if (!split)
        throw RemovalError::fromErrno(EINVAL, url.path() + " names no entry of a folder.");
    try {
        // Both ends are opened as folders first and the entry is then moved by name between them.
        // A result of false means the name was already taken in the destination, which is reported
        // as EEXIST and leaves the existing entry alone.
        const platform::NoFollowFolder source = platform::NoFollowFolder::open(split->parent);
        const platform::NoFollowFolder destination = platform::NoFollowFolder::open(folder);
        if (!source.moveEntryWithoutReplacing(split->name, destination, split->name))
            throw RemovalError::fromErrno(EEXIST, folder + "/" + split->name + " exists.");
    } catch (const platform::NoFollowError& failure) {
        throw RemovalError::fromErrno(failure.errorNumber() != 0 ? failure.errorNumber() : EIO,
                                      failure.description());
    }
}

}  // namespace

std::string shadowBinPath() {
    return platform::homePath("Library/Application Support/Brivane/ShadowBin");
}

std::optional<std::int64_t> countFolderEntries(const platform::FileURL& folder,
                                               std::int64_t limit) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder.path(), error);
    std::int64_t count = 0;
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Exactly `limit` entries still count. With a limit of 3, a folder of three gives 3, and a
        // fourth entry ends the walk with no value.
        if (++count > limit)
            return std::nullopt;
    }
    // A failed increment also turns the iterator into the end iterator, so without this test a
    // partial count would pass for a complete one.
    if (error)
        return std::nullopt;
    return count;
}

void performLiveRemoval(const platform::FileURL& url, RemovalMode mode,
                        const std::optional<RemovalFileIdentity>& expected) {
    switch (mode) {
        case RemovalMode::permanent:
            removePermanently(url, expected);
            return;
        case RemovalMode::trash:
            moveToTrash(url, expected);
            return;
        case RemovalMode::shadowBin:
            moveToShadowBin(url);
            return;
        case RemovalMode::privileged:
            throw RemovalError::privilegedRemovalNotWired();
    }
}

const JunkRemovalExecutorEnvironment& JunkRemovalExecutorEnvironment::live() {
    // A function-local static is initialised once even when several threads arrive together. The
    // execution mode is read at that moment and stays fixed in this record.
    static const JunkRemovalExecutorEnvironment environment = [] {
        JunkRemovalExecutorEnvironment live;
        live.executionMode = processExecutionMode();
        live.fileExists = [](const platform::FileURL& url) { return entryStatus(url).has_value(); };
        live.isDirectory = [](const platform::FileURL& url) {
            const auto status = entryStatus(url);
            return status && S_ISDIR(status->st_mode);
        };
        live.performRemoval = performLiveRemoval;
        live.capacityProvider = [](const platform::FileURL& url) -> std::optional<std::int64_t> {
            if (const auto capacity = platform::volumeCapacity(url.path()))
                return capacity->availableBytes;
            return std::nullopt;
        };
        live.volumeRoot = [](const platform::FileURL& url) -> std::optional<std::string> {
            // Links are resolved first, so a path that runs through a link reports the volume its
            // item really lies on. Nothing is reported for a path that does not resolve or has no
            // entry.
            const auto resolved = url.resolvingSymlinksInPathStrictly();
            if (!resolved || !entryStatus(*resolved))
                return std::nullopt;
            return platform::standardizePath(platform::volumeTopOf(resolved->path()));
        };
        live.captureIdentity = RemovalFileIdentity::capture;
        live.subtreeSensitivity = [](const platform::FileURL& url) {
            return evaluateSubtreeSensitivity(url);
        };
        live.owningAppIsRunning = [](const platform::FileURL& url) {
            // The namespace is spelled out because the plain name would find the record's own
            // member of the same name.
            return brivane::owningAppIsRunning(url);
        };
        // Filled with a function that does nothing, since calling an empty std::function throws.
        live.afterMutationHook = [] {};
        live.auditSink = JunkRemovalAuditStore::shared();
        live.reportInvariantViolation = [](const std::string&) {};
        // Wrapped in a lambda because default arguments are not part of a function's type: the
        // two-parameter function cannot be stored directly in a one-parameter slot.
        live.entryCount = [](const platform::FileURL& url) { return countFolderEntries(url); };
        return live;
    }();
    return environment;
}

}  // namespace brivane
