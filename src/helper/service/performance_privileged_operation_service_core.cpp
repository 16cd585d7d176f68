/*
 * Turns the bytes of one request into the bytes of one reply, running launchctl and other commands
 * in between. handle decodes, works out the peer's authority and calls execute, which validates
 * first and then picks the branch for the operation. Refusals travel up as exceptions and become
 * replies with status 78, while a command's own exit status is passed back as a result. Disabling
 * and restoring are two halves of one exchange through the record store: disable saves a plist's
 * content before deleting it, and restore writes back only that saved content.
 */
#include "helper/service/performance_privileged_operation_service_core.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "helper/model/performance_tool_paths.h"
#include "helper/service/performance_privileged_service_error.h"
#include "helper/service/performance_process_executor.h"
#include "platform/core/digest.h"
#include "platform/core/locations.h"
#include "platform/core/process_arguments.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/plist/plist.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using Core = PerformancePrivilegedOperationServiceCore;
using Policy = PerformancePrivilegedOperationPolicy;
using Op = PerformancePrivilegedOperation;

// Ends in "Underlying error: " because unrecognizedReply appends the decoder's description
// directly behind it.
constexpr std::string_view kUnrecognizedRequest =
    "The helper could not recognize this request. The installed helper is probably out of "
    "date. Restart Brivane or reinstall the helper with: sudo launchctl bootout system "
    "/Library/LaunchDaemons/com.brivane.performance.privileged-helper.plist. Underlying "
    "error: ";

// launchctl's answer when the item was not loaded: the bootout still counts.
constexpr std::int32_t kBootoutNotLoaded = 5;

// Octal modes: a restored plist is writable by its owner only and readable by everyone, and
// folders made on the way to it are likewise writable by their owner only.
constexpr mode_t kRestoredPlistMode = 0644;
constexpr mode_t kMadeFolderMode = 0755;

// Whether anything, a link included, sits at the path.
bool existsAt(const std::string& path) {
    // lstat looks at the entry itself, so a link whose target is gone still counts as present.
    // With stat, a dangling link would look like a free path.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Gives the parent folder and the last name separately, because the folder is opened first and the
// file is then reached by name inside it. A path that cannot be divided throws, so callers need no
// check of their own.
platform::SplitPath split(const std::string& path) {
    if (auto parts = platform::splitParentPath(path))
        return *std::move(parts);
    throw Error(path + " does not name a file.");
}

// What a launchd request may touch: its domain, and its plist, which in a system
// folder needs an administrator and anywhere else must be the peer's own.
void requireAuthorityOver(const PeerAuthority& peer, std::string_view domain,
                          const std::string& expandedPath) {
    // The domain is checked before the path, and both must pass. The require calls refuse by
    // throwing, as no result is looked at here, so this has to run before any command or file
    // change.
    peer.requireDomain(domain);
    if (Policy::isSystemLaunchdLocation(expandedPath))
        peer.requireAdministrator("act on " + expandedPath);
    else
        peer.requireOwnPath(expandedPath);
}

// launchd reads a system-domain plist after this check, so the file and every folder
// above it must be ones only root can change. A missing file is left to launchctl.
void requireRootOnlyPlist(const std::string& path, const std::string& refusal) {
    const platform::SplitPath parts = split(path);
    // Stays without a value when the folder or the file is missing, and the type and ownership
    // test below is then skipped.
    std::optional<struct stat> status;
    try {
        platform::NoFollowFolder::Options options;
        options.requireTrustedChain = true;
        status = platform::NoFollowFolder::open(parts.parent, options).entryStatus(parts.name);
    } catch (const platform::NoFollowError& error) {
        // ENOENT is the one error let through. Any other failure to open the chain, such as a link
        // or a folder others can write to, gives the caller's refusal text instead of the
        // low-level error.
        if (error.errorNumber() != ENOENT)
            throw Error(refusal);
    }
    if (status &&
        (!S_ISREG(status->st_mode) || !platform::NoFollowFolder::isTrustedStatus(*status)))
        throw Error(refusal);
}

// Prefers the description of the project's own Error over what(), so the user-facing text of a
// refusal reaches the reply.
std::string describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->description();
    return error.what();
}

// Takes the result by value so that its texts, which can be as long as the output cap allows, are
// moved into the reply and not copied again.
PerformancePrivilegedResponse responseFor(const platform::Uuid& requestID,
                                          PerformancePrivilegedCapability capability,
                                          PerformanceCommandResult result) {
    return {requestID,
            capability,
            result.terminationStatus,
            std::move(result.standardOutput),
            std::move(result.standardError),
            std::move(result.helperMetadata)};
}

// Every text of the reply made UTF-8, so the reply encodes whatever a message quotes
// (a decoder's error quotes the bytes it stopped at).
std::string encodedReply(PerformancePrivilegedResponse response) {
    // Escaping has to come before encode, since command output can hold any bytes and a single
    // stray one would make the JSON text invalid.
    response.standardOutput = platform::escapingInvalidUtf8(response.standardOutput);
    response.standardError = platform::escapingInvalidUtf8(response.standardError);
    if (auto& metadata = response.helperMetadata) {
        metadata->helperIdentifier = platform::escapingInvalidUtf8(metadata->helperIdentifier);
        metadata->helperVersion = platform::escapingInvalidUtf8(metadata->helperVersion);
        metadata->helperBuild = platform::escapingInvalidUtf8(metadata->helperBuild);
        metadata->executablePath = platform::escapingInvalidUtf8(metadata->executablePath);
    }
    try {
        // Encoding is the last step, with nothing left to report a failure through, so a throw
        // here becomes an empty string.
        return PerformancePrivilegedOperationXPC::encode(response);
    } catch (...) {
        return {};
    }
}

// The identifier bytes that are no request still carry: read from the text as it is,
// else from the text with its stray bytes repaired, since JSON must be UTF-8 but a
// request that is otherwise whole still names itself.
std::optional<platform::Uuid> readableRequestID(std::string_view requestBytes) {
    try {
        // The text is tried as it came first. The repaired copy is tried only if the bytes are not
        // valid UTF-8, because repairing valid text would change nothing and the second attempt
        // would give the same answer.
        if (auto id = PerformancePrivilegedOperationXPC::requestIDFromRawRequest(requestBytes))
            return id;
        if (!platform::isValidUtf8(requestBytes))
            return PerformancePrivilegedOperationXPC::requestIDFromRawRequest(
                platform::repairingInvalidUtf8(requestBytes));
    } catch (...) {
        // Unreadable in any way: a fresh identifier, as for text that is not JSON.
    }
    return std::nullopt;
}

// The reply to bytes that are no request: under the identifier they carry, if any.
PerformancePrivilegedResponse unrecognizedReply(std::string_view requestBytes,
                                                std::string_view description) {
    const std::optional<platform::Uuid> requestID = readableRequestID(requestBytes);
    // The capability is invalid because the operation was never decoded. A random identifier fills
    // the field when none could be read, so the reply keeps its full shape.
    return {requestID ? *requestID : platform::Uuid::random(),
            PerformancePrivilegedCapability::invalid,
            Core::policyExitCode,
            "",
            std::string(kUnrecognizedRequest) + std::string(description),
            std::nullopt};
}

}  // namespace

Core::PerformancePrivilegedOperationServiceCore()
    : PerformancePrivilegedOperationServiceCore(Configuration{}) {}

// records_ is built from configuration_, not from the parameter, which has already been moved
// from. This relies on configuration_ being declared before records_ in the class, so the two
// members must keep that order.
Core::PerformancePrivilegedOperationServiceCore(Configuration configuration)
    : configuration_(std::move(configuration)),
      records_(configuration_.disabledItemRecordsPath
                   ? *configuration_.disabledItemRecordsPath
                   : PrivilegedDisabledItemRecordStore::defaultFolderPath(),
               configuration_.disabledItemRecordsTrustedBase,
               configuration_.disabledItemRecordLimits) {
    // Defaults are filled in once here, so run and disable can call the executor and the sleep
    // function without testing for an empty one.
    if (!configuration_.commandExecutor)
        configuration_.commandExecutor = processExecutor();
    if (!configuration_.sleep)
        configuration_.sleep = [](std::chrono::milliseconds interval) {
            std::this_thread::sleep_for(interval);
        };
}

// The time-out and the output cap are set here and belong to this executor; an executor injected
// through the configuration brings its own limits.
PerformanceCommandExecutor Core::processExecutor() {
    PerformanceProcessExecutor::Limits limits;
    limits.timeout = defaultCommandTimeout;
    limits.maxCapturedOutputBytes = maxCapturedOutputBytes;
    return PerformanceProcessExecutor(limits);
}

// Works in two stages. Until the request is decoded, a failure can be answered only under whatever
// identifier the raw bytes give up; afterwards, each failure is answered under the request's own
// identifier and capability.
std::string Core::handle(std::string_view requestBytes, std::uint32_t peerUID) const {
    std::optional<PerformanceCommandRequest> request;
    try {
        request.emplace(PerformancePrivilegedOperationXPC::decodeRequest(requestBytes));
    } catch (const std::exception& error) {
        return encodedReply(unrecognizedReply(requestBytes, describe(error)));
    } catch (...) {
        return encodedReply(unrecognizedReply(requestBytes, "unknown error."));
    }
    // Reads the request through a reference, so it may be called only after decoding has
    // succeeded, which the returns above ensure.
    const auto failure = [&](std::string message) {
        return encodedReply({request->requestID, request->operation.capability(), policyExitCode,
                             "", std::move(message), std::nullopt});
    };
    try {
        // Looked up inside the try, so a peer whose account cannot be resolved gets a normal
        // failure reply under its request identifier.
        const PeerAuthority peer = PeerAuthority::of(peerUID, configuration_.authority);
        return encodedReply(responseFor(request->requestID, request->operation.capability(),
                                        execute(*request, peer)));
    } catch (const PerformancePrivilegedServiceError& error) {
        // This catch stands before the general one so that the identifier, capability and status
        // carried by the error are used as they are.
        return encodedReply({error.requestID(), error.capability(), error.terminationStatus(), "",
                             error.message(), std::nullopt});
    } catch (const std::exception& error) {
        return failure(describe(error));
    } catch (...) {
        return failure("The helper failed while handling this request.");
    }
}

// Expects a decoded request and may throw; handle turns what it throws into a reply. A command
// that ran and failed does not throw: its exit status comes back in the result, so the client can
// tell it from a refusal.
PerformanceCommandResult Core::execute(const PerformanceCommandRequest& request,
                                       const PeerAuthority& peer) const {
    const Op& operation = request.operation;
    try {
        // Validation comes before every branch, the health check included. The branches below
        // depend on it, and the peer's home is passed along for paths that start with "~".
        Policy::validate(request, peer.homePath());
        if (operation.get<Op::HelperHealthCheck>()) {
            const PerformancePrivilegedHelperMetadata metadata =
                currentHelperMetadata(configuration_.bundle);
            // The same facts are sent twice, as one line of key=value text for a reader of
            // standard output and as structured metadata. No process is started for this.
            const std::string line =
                "helper-health-ok protocol=" + std::to_string(metadata.protocolVersion) +
                " identifier=" + metadata.helperIdentifier + " version=" + metadata.helperVersion +
                " build=" + metadata.helperBuild + " uid=" + std::to_string(metadata.uid) +
                " pid=" + std::to_string(metadata.pid);
            return {0, line, "", metadata};
        }
        if (operation.get<Op::FlushDNS>()) {
            PerformanceCommandResult flush = run(request.commandPath, request.arguments);
            // If the first command fails, mDNSResponder is not signalled and the first result is
            // returned unchanged.
            if (flush.terminationStatus != 0)
                return flush;
            PerformanceCommandResult restart =
                run(platform::systemPath(PerformanceToolPaths::killall), {"-HUP", "mDNSResponder"});
            // The second command decides the status, since the first is known to be 0 here. For
            // example, a flush with 0 followed by a killall with 1 is reported as 1, with the
            // output of both joined in the order they ran.
            return {restart.terminationStatus,
                    joinCommandOutput(flush.standardOutput, restart.standardOutput),
                    joinCommandOutput(flush.standardError, restart.standardError),
                    restart.helperMetadata ? restart.helperMetadata : flush.helperMetadata};
        }
        if (operation.get<Op::LaunchctlBootout>())
            return disable(request, peer);
        if (operation.get<Op::RestoreLaunchdItem>())
            return restore(request, peer);
        if (operation.get<Op::LaunchctlBootstrap>())
            return bootstrap(request, peer);
        // After validate the request's line is the canonical one.
        return run(request.commandPath, request.arguments);
    } catch (const PerformancePrivilegedServiceError&) {
        // Already carries its identifier, capability and status, so it is passed on unwrapped; the
        // catch below would otherwise replace its status with 78.
        throw;
    } catch (const std::exception& error) {
        // Plain errors from the steps get the request's identifier and capability here, so the
        // operations can simply throw an Error with a message. Something thrown that is no
        // std::exception goes past this and is caught in handle.
        throw PerformancePrivilegedServiceError(request.requestID, operation.capability(),
                                                policyExitCode, describe(error));
    }
}

PerformanceCommandResult Core::run(const std::string& path,
                                   const std::vector<std::string>& arguments) const {
    return configuration_.commandExecutor(path, arguments);
}

// The order matters: authority, then whether the plist can be recorded, then bootout, then record,
// then delete, then a wait to see that the file stays away. Everything that can be refused is
// refused before launchctl runs, so a refusal leaves the item loaded and its file in place.
PerformanceCommandResult Core::disable(const PerformanceCommandRequest& request,
                                       const PeerAuthority& peer) const {
    // Dereferenced without a test because execute calls this only after the same get gave a value.
    const auto& bootout = *request.operation.get<Op::LaunchctlBootout>();
    // launchctl is given the path that was checked, a "~" expanded as it was.
    const std::string path = Policy::expandingTilde(bootout.plistPath, peer.homePath());
    requireAuthorityOver(peer, bootout.domain, path);
    if (bootout.domain == Policy::systemDomain)
        requireRootOnlyPlist(path, "Refusing to boot out " + bootout.plistPath +
                                       " from the system domain: other users can change it.");

    // A value here is a finished reply, and returning it ends the request before anything is
    // booted out.
    if (auto refusal = refuseUnrecordable(path, bootout.plistPath, bootout.domain, peer))
        return *std::move(refusal);

    // Status 0 and status 5 both go on to the removal. Any other, 3 for instance, is returned as
    // it is, with the plist untouched and nothing recorded.
    PerformanceCommandResult result = run(request.commandPath, {"bootout", bootout.domain, path});
    if (result.terminationStatus != 0 && result.terminationStatus != kBootoutNotLoaded)
        return result;

    // With no file at the path there is nothing to record or delete, and the bootout alone is the
    // whole work.
    if (existsAt(path)) {
        try {
            // What is removed is first recorded, so only this content can come back.
            const platform::SplitPath parts = split(path);
            const platform::NoFollowFolder folder = platform::NoFollowFolder::open(parts.parent);
            struct stat status {};
            // The file is read again, since it may have changed after the check before the
            // bootout. What goes into the record is this content, and the status filled in by this
            // read is handed to removeFile along with the name.
            std::string content = folder.readRegularFile(
                parts.name, PrivilegedDisabledItemRecordStore::maxContentBytes, &status);
            // Both the folders and the file must pass. The answer is kept in the record because it
            // cannot be worked out once the file is gone, and restoreLaunchdItem asks for it
            // before loading into the system domain.
            const bool trusted =
                folder.chainTrusted() && platform::NoFollowFolder::isTrustedStatus(status);
            std::optional<std::string> label = labelInPlistContent(content);
            if (!label || label->empty())
                throw Error("it is not a property list with a Label.");
            // Writing comes before deleting. If the write throws, the plist is still there; the
            // other way round, a failed write would lose the only copy the helper can restore
            // from.
            records_.write(PrivilegedDisabledItemRecordStore::makeRecord(
                path, bootout.domain, std::move(label), trusted, std::move(content), peer.uid()));
            folder.removeFile(parts.name, status);
        } catch (const std::exception& error) {
            // Status 79 tells the client of a half-done disable: the item is booted out, but
            // recording or removing its plist failed. Throwing instead would give 78, which would
            // hide that the bootout took effect.
            return {partialDisableExitCode, result.standardOutput,
                    "Bootout succeeded but failed to remove plist at " + bootout.plistPath + ": " +
                        describe(error),
                    result.helperMetadata};
        }
    }

    // An owning service may write its plist back moments after it is removed, so success is
    // declared only after the interval, 400 ms by default. The wait also applies when no file was
    // found above.
    configuration_.sleep(configuration_.postRemoveSettleInterval);
    if (existsAt(path)) {
        return {targetRevertedExitCode, result.standardOutput,
                "Plist re-appeared at " + bootout.plistPath + " within " +
                    std::to_string(configuration_.postRemoveSettleInterval.count()) +
                    "ms \u2014 the owning service likely restored it.",
                result.helperMetadata};
    }
    // A status of 5 is turned into 0 and its error text dropped: the item was not loaded and its
    // plist is gone, which is the state that was asked for.
    if (result.terminationStatus == kBootoutNotLoaded)
        return {0, result.standardOutput, "", result.helperMetadata};
    return result;
}

// Only what can be put back is taken out: before anything is booted out, the plist must
// be a property list with a Label that fits in the peer's share of the helper's
// records. A file that cannot be read here is left to the removal step, which says why.
std::optional<PerformanceCommandResult> Core::refuseUnrecordable(const std::string& path,
                                                                 const std::string& requestedPath,
                                                                 const std::string& domain,
                                                                 const PeerAuthority& peer) const {
    // No value means go ahead. A refusal comes back either as a result with status 82, for a plist
    // without a Label, or as a thrown Error, which execute reports as 78.
    const std::string refusing = "Refusing to disable " + requestedPath + ": ";
    std::string content;
    try {
        const platform::SplitPath parts = split(path);
        const platform::NoFollowFolder folder = platform::NoFollowFolder::open(parts.parent);
        const std::optional<struct stat> status = folder.entryStatus(parts.name);
        // A missing file, a link or a folder is not judged here; disable meets it again after the
        // bootout.
        if (!status || !S_ISREG(status->st_mode))
            return std::nullopt;
        // The cast avoids comparing a signed file size with an unsigned limit. A file of exactly
        // maxContentBytes is accepted, one byte more is refused.
        if (static_cast<std::uint64_t>(status->st_size) >
            PrivilegedDisabledItemRecordStore::maxContentBytes)
            throw Error(refusing +
                        "it is too large to be kept for a restore. Nothing was changed.");
        content =
            folder.readRegularFile(parts.name, PrivilegedDisabledItemRecordStore::maxContentBytes);
    } catch (const platform::NoFollowError&) {
        return std::nullopt;
    }
    std::optional<std::string> label = labelInPlistContent(content);
    if (!label || label->empty()) {
        return PerformanceCommandResult{
            invalidPlistExitCode, "",
            refusing +
                "it is not a property list with a Label, so it could not be put back. Nothing "
                "was changed.",
            std::nullopt};
    }
    try {
        // The record is built only to ask whether it would fit and is not written here. Its
        // trusted flag is therefore just false; disable works out the real one when it makes the
        // record it stores.
        records_.requireRoom(PrivilegedDisabledItemRecordStore::makeRecord(
            path, domain, std::move(label), false, std::move(content), peer.uid()));
    } catch (const Error& error) {
        // The store's own reason is set between the name of the plist and the assurance that
        // nothing changed, which holds because bootout has not run yet.
        throw Error(refusing + error.description() + " Nothing was changed.");
    }
    return std::nullopt;
}

// Puts the file back first and then has launchd load it, since bootstrap reads the plist from its
// original path.
PerformanceCommandResult Core::restore(const PerformanceCommandRequest& request,
                                       const PeerAuthority& peer) const {
    const auto& item = *request.operation.get<Op::RestoreLaunchdItem>();
    const std::string original = Policy::expandingTilde(item.originalPath, peer.homePath());
    requireAuthorityOver(peer, item.domain, original);
    // An early answer with its own status, 80. restoreLaunchdItem looks again before it writes,
    // but there an occupied path is an Error and ends as 78.
    if (existsAt(original))
        return {originalPathOccupiedExitCode, "",
                "Original path already exists: " + item.originalPath, std::nullopt};

    const std::string content =
        restoreLaunchdItem(item.backupPath, item.originalPath, item.domain, peer);
    const std::optional<std::string> label = labelInPlistContent(content);
    if (!label || label->empty())
        return {invalidPlistExitCode, "",
                "Plist at " + item.originalPath +
                    " has no Label \u2014 launchd cannot bootstrap it. The original file was "
                    "likely a stub left by the owning app's installer.",
                std::nullopt};

    try {
        // The service target is the domain, a slash and the Label, so domain gui/501 and Label
        // com.example.agent give gui/501/com.example.agent. Neither a throw nor a non-zero status
        // from this command stops the restore.
        run(request.commandPath, {"enable", item.domain + "/" + *label});
    } catch (...) {
        // Enabling only clears an override; the bootstrap decides.
    }
    PerformanceCommandResult result =
        run(request.commandPath, {"bootstrap", item.domain, original});
    // The record is dropped only once launchd has accepted the item. It is found by the expanded
    // path, the same key disable stored it under.
    if (result.terminationStatus == 0)
        records_.remove(original);
    return result;
}

// All checks come first and the single file is written last, so each refusal before that point
// leaves the disk as it was. The paths are expanded and the authority checked here again because
// this method is public and can be called without restore.
std::string Core::restoreLaunchdItem(const std::string& backupPath, const std::string& originalPath,
                                     const std::string& domain, const PeerAuthority& peer) const {
    const std::string backup = Policy::expandingTilde(backupPath, peer.homePath());
    const std::string original = Policy::expandingTilde(originalPath, peer.homePath());
    requireAuthorityOver(peer, domain, original);
    // Only the peer's own backup says which item to put back.
    peer.requireOwnPath(backup);
    if (!existsAt(backup))
        throw Error("Backup payload is missing.");

    // The user's backup only says which recorded item to put back; the bytes written
    // are the helper's own copy, and only when the backup still matches it.
    const std::optional<PrivilegedDisabledItemRecord> record = records_.find(original);
    if (!record)
        throw Error("The helper has no record of disabling " + originalPath + ".");
    const platform::SplitPath backupParts = split(backup);
    const std::string backupContent =
        platform::NoFollowFolder::open(backupParts.parent)
            .readRegularFile(backupParts.name, PrivilegedDisabledItemRecordStore::maxContentBytes);
    // Compares the hash of the user's backup with the one in the record. A backup edited by even
    // one byte is refused, and its content is never what gets written.
    if (platform::toHex(platform::sha256(backupContent)) != record->sha256)
        throw Error("Backup payload does not match the plist the helper disabled at " +
                    originalPath + ".");
    const bool systemDomain = domain == Policy::systemDomain;
    // Uses the answer stored at disable time. Content that other users could have changed back
    // then stays out of the system domain, even if the folders are in order now.
    if (systemDomain && !record->trustedForSystemDomain)
        throw Error("Refusing to load " + originalPath +
                    " into the system domain: other users could change it before it was "
                    "disabled.");
    if (existsAt(original))
        throw Error("Original path is occupied: " + originalPath);

    // The owner is settled before anything is written, so a refusal leaves nothing.
    uid_t owner = 0;
    gid_t group = 0;
    if (Policy::isSystemLaunchdLocation(original)) {
        // Root's in the helper.
        owner = ::geteuid();
        group = ::getegid();
    } else if (peer.isOwnPath(original)) {
        // The restored file goes to the owner and group of the peer's home folder. Without this it
        // would belong to the helper's account and the user could not edit it.
        owner = peer.home()->owner;
        group = peer.home()->group;
    } else {
        throw Error("Refusing to restore ownership for unknown root: " + originalPath);
    }

    const platform::SplitPath parts = split(original);
    platform::NoFollowFolder::Options options;
    // Folders that have to be made get the same owner and group as the file, so a user's tree does
    // not end up with folders the user cannot write to.
    options.create = platform::NoFollowFolder::Creation{kMadeFolderMode, owner, group};
    // Only the system domain demands a trusted chain; a user's own folders belong to that user and
    // are not held to this.
    options.requireTrustedChain = systemDomain;
    const platform::NoFollowFolder folder = platform::NoFollowFolder::open(parts.parent, options);
    try {
        folder.createFile(parts.name, record->content, kRestoredPlistMode, owner, group);
    } catch (const platform::NoFollowError& error) {
        // The path can be taken between the check above and this call. The creation itself then
        // fails with EEXIST, which is given the same message as the earlier check.
        if (error.errorNumber() == EEXIST)
            throw Error("Original path is occupied: " + originalPath);
        throw;
    }
    return record->content;
}

// Loads a plist already in place, so no record is read or written. As in disable, launchctl gets
// the expanded path that was checked and not the text from the request.
PerformanceCommandResult Core::bootstrap(const PerformanceCommandRequest& request,
                                         const PeerAuthority& peer) const {
    const auto& item = *request.operation.get<Op::LaunchctlBootstrap>();
    const std::string path = Policy::expandingTilde(item.plistPath, peer.homePath());
    requireAuthorityOver(peer, item.domain, path);
    if (item.domain == Policy::systemDomain)
        requireRootOnlyPlist(path, "Refusing to load " + item.plistPath +
                                       " into the system domain: other users can change it.");
    return run(request.commandPath, {"bootstrap", item.domain, path});
}

PerformancePrivilegedHelperMetadata Core::currentHelperMetadata(
    const PerformanceHelperBundle& bundle) {
    // A missing key gives "unknown", so a helper without an information dictionary can still
    // answer a health check.
    const auto info = [&](const char* key) {
        const auto found = bundle.infoDictionary.find(key);
        return found == bundle.infoDictionary.end() ? std::string("unknown") : found->second;
    };
    const std::vector<std::string> arguments = platform::processArguments();
    PerformancePrivilegedHelperMetadata metadata;
    metadata.protocolVersion = PerformancePrivilegedOperationXPC::protocolVersion;
    metadata.helperIdentifier = bundle.bundleIdentifier.value_or(
        std::string(PerformancePrivilegedOperationXPC::serviceName));
    metadata.helperVersion = info("CFBundleShortVersionString");
    metadata.helperBuild = info("CFBundleVersion");
    metadata.executablePath = arguments.empty() ? std::string() : arguments.front();
    metadata.uid = static_cast<std::uint32_t>(::getuid());
    metadata.pid = static_cast<std::int32_t>(::getpid());
    return metadata;
}

// Text that does not parse gives no value and not an error. A Label may still be empty, which is
// why callers test for both cases.
std::optional<std::string> Core::labelInPlistContent(std::string_view content) {
    try {
        return platform::parsePropertyList(content).stringForKey("Label");
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> Core::labelInPlist(const std::string& path) {
    try {
        const platform::SplitPath parts = split(path);
        // The limit is 64 shifted left by 20 bits, 67108864 bytes or 64 MiB. A file that cannot be
        // read ends like one without a Label, with no value.
        return labelInPlistContent(platform::NoFollowFolder::open(parts.parent)
                                       .readRegularFile(parts.name, std::size_t{64} << 20));
    } catch (...) {
        return std::nullopt;
    }
}

// For example, "done\n" and "ok\n" give "done\nok", while "" and "ok\n" give just "ok".
std::string Core::joinCommandOutput(std::string_view first, std::string_view second) {
    std::string joined;
    for (const std::string_view text : {first, second}) {
        const std::string trimmed = platform::trimmingWhitespace(text);
        if (trimmed.empty())
            continue;
        // The line feed goes in only when there is already text before it, so a blank first output
        // leaves no empty line at the top.
        if (!joined.empty())
            joined += '\n';
        joined += trimmed;
    }
    return joined;
}

}  // namespace brivane
