// Everything a removal run does to the world outside it, as one record of operations,
// so a test can replace any of them. The live record acts on the real file system,
// journal and running applications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "junk/journal/junk_removal_audit_sink.h"
#include "junk/model/junk_removal_subtree_verdict.h"
#include "junk/model/removal_file_identity.h"
#include "junk/model/removal_mode.h"
#include "platform/core/file_url.h"
#include "scan/execution_mode.h"

namespace brivane {

struct JunkRemovalExecutorEnvironment {
    // Dry run: every check runs, nothing is removed.
    ExecutionMode executionMode = ExecutionMode::live;
    // Whether anything is at the path, a link (even one leading nowhere) included.
    std::function<bool(const platform::FileURL&)> fileExists;
    // Whether the path is a folder itself; a link to one is not.
    std::function<bool(const platform::FileURL&)> isDirectory;
    // Removes the item in the mode, or throws RemovalError. `expected`, when given, is
    // the identity that must still be at the path.
    std::function<void(const platform::FileURL&, RemovalMode,
                       const std::optional<RemovalFileIdentity>& expected)>
        performRemoval;
    std::function<std::optional<std::int64_t>(const platform::FileURL&)> capacityProvider;
    std::function<std::optional<std::string>(const platform::FileURL&)> volumeRoot;
    std::function<std::optional<RemovalFileIdentity>(const platform::FileURL&)> captureIdentity;
    std::function<JunkRemovalSubtreeVerdict(const platform::FileURL&)> subtreeSensitivity;
    std::function<bool(const platform::FileURL&)> owningAppIsRunning;
    std::function<void()> afterMutationHook;
    std::shared_ptr<JunkRemovalAuditSink> auditSink;
    std::function<void(const std::string&)> reportInvariantViolation;
    // How many entries the folder holds, all the way down, links not followed; none when
    // that cannot be told in full (unreadable parts, or too many to count).
    std::function<std::optional<std::int64_t>(const platform::FileURL&)> entryCount;

    bool isDryRun() const { return executionMode == ExecutionMode::dryRun; }

    // Built once: the process's execution mode, the file system, the shared journal,
    // the shared running-applications snapshot.
    static const JunkRemovalExecutorEnvironment& live();
};

// The live removal by mode. Permanent: the item itself, a folder with all it holds,
// through descriptors that never follow a link. Trash: moved to the desktop's Trash,
// its folder walked without following links. Both refuse, with a changed target, an
// entry that is no longer `expected`.
// ShadowBin: moved, under its own name, into a new folder
// ~/Library/Application Support/Brivane/ShadowBin/<UUID>. Privileged: refused.
void performLiveRemoval(const platform::FileURL& url, RemovalMode mode,
                        const std::optional<RemovalFileIdentity>& expected);

// ~/Library/Application Support/Brivane/ShadowBin.
std::string shadowBinPath();

// The live entry count: a walk that follows no link and stops, telling nothing, past
// `limit` entries or at the first folder it cannot read.
inline constexpr std::int64_t kEntryCountLimit = 1'000'000;
std::optional<std::int64_t> countFolderEntries(const platform::FileURL& folder,
                                               std::int64_t limit = kEntryCountLimit);

}  // namespace brivane
