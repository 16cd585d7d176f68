/*
 * Lists the installed simulator runtimes from simctl's JSON and deletes those a caller picked by
 * identifier. A deletion does not rely on an earlier listing: the runtimes are listed again, the
 * picked ones are screened against that state, and those left are validated with a simctl dry run
 * before the real delete. Every simctl call goes through the injected runner, and its exit code
 * alone decides success. Problems end up as outcomes or empty results, and one runtime's failure
 * does not stop the ones after it.
 */
#include "junk/simulators/simulator_cleanup_provider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/system/volume_capacity.h"
#include "platform/text/iso8601.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using platform::Json;

constexpr const char* kProviderXcrunPath = "/usr/bin/xcrun";
constexpr const char* kCoreSimulatorFolder = "/Library/Developer/CoreSimulator";

constexpr const char* kDetailGone = "已不存在(扫描后被移除)";
constexpr const char* kDetailBooted = "正在运行,fail-safe 跳过(不强制关闭)";
constexpr const char* kDetailNotDeletable = "已标记不可删,跳过";
constexpr const char* kDetailBlockedParent =
    "被其它未选中 runtime 作底层镜像引用,删它会损坏那些 —— 拦下";
constexpr const char* kDetailDryRun = "DRY-RUN 测试模式:校验通过,未真删";
constexpr const char* kDetailDeleted = "已删除";

bool isExecutableProviderFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A missing key, a null and a value of another type all count as absent, so a numeric version is
// dropped and not converted.
std::optional<std::string> stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Gives nothing for a number that does not fit, so an oversized value reads as unknown and not as
// a wrong size.
std::optional<std::int64_t> int64Member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    if (found->is_number_integer()) {
        if (found->is_number_unsigned()) {
            const auto value = found->get<std::uint64_t>();
            // Without this check a value above the signed maximum would turn negative in the
            // conversion.
            if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return std::int64_t(value);
        }
        return found->get<std::int64_t>();
    }
    const double value = found->get<double>();
    // The bounds sit just inside the signed 64-bit range of about 9.22e18, which keeps the cast
    // defined. A fraction is cut off: 1500.7 becomes 1500.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Internet date-time with a zone and whole seconds: a fraction does not parse.
std::optional<std::chrono::system_clock::time_point> internetDate(const std::string& text) {
    if (text.find('.') != std::string::npos)
        return std::nullopt;
    return platform::parseISO8601(text);
}

// Only the identifier is required; any other field may be absent and stays unset. The second
// identifier key is tried when the first is absent or not a string, and an empty identifier
// rejects the entry, because selection, deletion and parent links all go by it.
std::optional<SimRuntime> runtimeFromJson(const Json& object) {
    if (!object.is_object())
        return std::nullopt;
    std::optional<std::string> identifier = stringMember(object, "identifier");
    if (!identifier)
        identifier = stringMember(object, "runtimeIdentifier");
    if (!identifier || identifier->empty())
        return std::nullopt;
    SimRuntime runtime;
    runtime.identifier = *identifier;
    runtime.version = stringMember(object, "version");
    runtime.build = stringMember(object, "build");
    if (!runtime.build)
        runtime.build = stringMember(object, "buildversion");
    runtime.state = stringMember(object, "state");
    runtime.sizeBytes = int64Member(object, "sizeBytes");
    if (const auto lastUsed = stringMember(object, "lastUsedAt"))
        runtime.lastUsedAt = internetDate(*lastUsed);
    // Left unset when missing or not a boolean, which the later checks read as not deletable.
    if (const auto found = object.find("deletable"); found != object.end() && found->is_boolean())
        runtime.deletable = found->get<bool>();
    runtime.kind = stringMember(object, "kind");
    runtime.parentIdentifier = stringMember(object, "parentIdentifier");

    // The display name falls back in steps: the given name, then version and build, then the
    // identifier. Version 17.2 with build 21C62 gives "17.2 (21C62)", and a build alone gives
    // "(21C62)".
    const std::optional<std::string> name = stringMember(object, "name");
    std::string versionAndBuild;
    if (runtime.version)
        versionAndBuild = *runtime.version;
    if (runtime.build) {
        if (!versionAndBuild.empty())
            versionAndBuild += " ";
        versionAndBuild += "(" + *runtime.build + ")";
    }
    if (name && !name->empty())
        runtime.displayName = *name;
    else if (!versionAndBuild.empty())
        runtime.displayName = versionAndBuild;
    else
        runtime.displayName = runtime.identifier;
    return runtime;
}

// Counts characters and not bytes, so a cut does not land inside a multi-byte character. A
// reported length of 0 still moves one byte on, or the loop would stay in place until the count
// ran out.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t taken = 0; taken < count && offset < text.size(); ++taken) {
        const std::size_t length = platform::utf8CharacterLength(text, offset);
        offset += length == 0 ? 1 : length;
    }
    return text.substr(0, offset);
}

// Writes -1 for an unknown size, which keeps it apart from a real 0 in the trace.
std::string sizeText(const std::optional<std::int64_t>& size) {
    return std::to_string(size.value_or(-1));
}

SimulatorRuntimeRemovalOutcome outcomeFor(const SimRuntime& runtime,
                                          SimulatorRuntimeRemovalKind kind, std::string detail) {
    return {runtime.identifier, runtime.displayName, kind, runtime.sizeBytes, std::move(detail)};
}

}  // namespace

// The state is compared without regard to case, and an unknown state counts as not booted.
bool SimRuntime::isBooted() const {
    return state && platform::lowercased(*state) == "booted";
}

// Needs an explicit true: a runtime whose deletable flag is unset is not cleanable.
bool SimRuntime::isCleanable() const {
    return deletable.value_or(false) && !isBooted();
}

std::string_view rawValue(SimulatorRuntimeRemovalKind kind) {
    switch (kind) {
        case SimulatorRuntimeRemovalKind::deleted:
            return "deleted";
        case SimulatorRuntimeRemovalKind::wouldDelete:
            return "wouldDelete";
        case SimulatorRuntimeRemovalKind::skippedGone:
            return "skippedGone";
        case SimulatorRuntimeRemovalKind::skippedBooted:
            return "skippedBooted";
        case SimulatorRuntimeRemovalKind::skippedNotDeletable:
            return "skippedNotDeletable";
        case SimulatorRuntimeRemovalKind::blockedParent:
            return "blockedParent";
        case SimulatorRuntimeRemovalKind::failedDryRun:
            return "failedDryRun";
        case SimulatorRuntimeRemovalKind::failed:
            return "failed";
    }
    // Reached only by a value outside the enumeration, for instance one cast from an integer.
    return "failed";
}

// Searches by calling rawValue on each kind, so the spellings live in one place. A new kind has to
// be added to this list as well, or its string will not convert back. The match is exact,
// including case.
std::optional<SimulatorRuntimeRemovalKind> simulatorRuntimeRemovalKindFromRawValue(
    std::string_view raw) {
    for (const auto kind :
         {SimulatorRuntimeRemovalKind::deleted, SimulatorRuntimeRemovalKind::wouldDelete,
          SimulatorRuntimeRemovalKind::skippedGone, SimulatorRuntimeRemovalKind::skippedBooted,
          SimulatorRuntimeRemovalKind::skippedNotDeletable,
          SimulatorRuntimeRemovalKind::blockedParent, SimulatorRuntimeRemovalKind::failedDryRun,
          SimulatorRuntimeRemovalKind::failed}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

int SimulatorRuntimeRemovalReport::deletedCount() const {
    int count = 0;
    for (const auto& outcome : outcomes)
        count += outcome.kind == SimulatorRuntimeRemovalKind::deleted ? 1 : 0;
    return count;
}

int SimulatorRuntimeRemovalReport::wouldDeleteCount() const {
    int count = 0;
    for (const auto& outcome : outcomes)
        count += outcome.kind == SimulatorRuntimeRemovalKind::wouldDelete ? 1 : 0;
    return count;
}

// An unknown or negative size adds nothing: outcomes of 500, unset and -3 bytes sum to 500.
std::int64_t SimulatorRuntimeRemovalReport::wouldFreeBytes() const {
    std::int64_t bytes = 0;
    for (const auto& outcome : outcomes) {
        if (outcome.kind == SimulatorRuntimeRemovalKind::wouldDelete)
            bytes += std::max<std::int64_t>(0, outcome.sizeBytes.value_or(0));
    }
    return bytes;
}

SimulatorCleanupProvider::SimulatorCleanupProvider(SimctlRunner runner)
    : runner(std::move(runner)) {}

// Applies the same field rules as the list parser to a single entry; malformed JSON gives nothing
// instead of an exception.
std::optional<SimRuntime> simRuntimeFromJSON(std::string_view entryJson) {
    try {
        return runtimeFromJson(platform::parseJson(entryJson));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Accepts three layouts: an object with a "runtimes" array, an object whose values are the
// runtimes, and a bare array. Unreadable text or any other layout gives an empty list, and an
// entry without a usable identifier is left out without affecting its neighbours.
std::vector<SimRuntime> SimulatorCleanupProvider::parseRuntimeList(std::string_view json) {
    const std::string text = platform::trimmingWhitespace(json);
    if (text.empty())
        return {};
    Json root;
    try {
        root = platform::parseJson(text);
    } catch (const std::exception&) {
        return {};
    }
    // These point into root, which therefore has to stay alive and unchanged until the last loop
    // has read them.
    std::vector<const Json*> entries;
    // All or nothing: a single element that is not an object disqualifies the array, while an
    // empty array passes.
    const auto isArrayOfObjects = [](const Json& value) {
        if (!value.is_array())
            return false;
        for (const Json& element : value) {
            if (!element.is_object())
                return false;
        }
        return true;
    };
    if (root.is_object()) {
        const auto runtimes = root.find("runtimes");
        // An empty "runtimes" array is taken as the answer, with no fallback. If the member is
        // missing or fails the check, the object's own values are tried.
        if (runtimes != root.end() && isArrayOfObjects(*runtimes)) {
            for (const Json& element : *runtimes)
                entries.push_back(&element);
        } else {
            // The key is not used as the identifier; that has to come from inside the value.
            // Values that are not objects are passed over.
            for (const auto& [key, value] : root.items()) {
                (void)key;
                if (value.is_object())
                    entries.push_back(&value);
            }
        }
    } else if (isArrayOfObjects(root)) {
        for (const Json& element : root)
            entries.push_back(&element);
    }
    std::vector<SimRuntime> runtimes;
    std::set<std::string> seen;
    for (const Json* entry : entries) {
        auto runtime = runtimeFromJson(*entry);
        // The first entry with an identifier wins and later duplicates are dropped, so identifiers
        // are unique in the result.
        if (!runtime || !seen.insert(runtime->identifier).second)
            continue;
        runtimes.push_back(std::move(*runtime));
    }
    return runtimes;
}

// Goes from the cheapest check to the real query: a runner and an executable xcrun, then a help
// call, then the list. A failure at any step returns an empty listing, which looks the same as
// having no runtimes.
SimRuntimeListing SimulatorCleanupProvider::listRuntimes(double timeoutSeconds) const {
    if (!runner || !isExecutableProviderFile(platform::systemPath(kProviderXcrunPath)))
        return {};
    // Shows whether simctl answers at all, under its own time-out and not the caller's.
    if (runner({"help"}, kProbeTimeoutSeconds).exitCode != 0)
        return {};
    const SimctlResult listed = runner({"runtime", "list", "-j"}, timeoutSeconds);
    if (listed.exitCode != 0) {
        // The error text is shortened to 200 characters to keep the trace line bounded.
        platform::emitTrace(platform::TraceLine("sim.list.fail")
                                .add("exit", listed.exitCode)
                                .add("stderr", firstCharacters(listed.standardError, 200)));
        return {};
    }
    // The full list is kept beside the cleanable one because the parent check also needs the
    // runtimes that cannot be cleaned.
    SimRuntimeListing listing;
    listing.all = parseRuntimeList(listed.standardOutput);
    for (const SimRuntime& runtime : listing.all) {
        if (runtime.isCleanable())
            listing.cleanable.push_back(runtime);
    }
    platform::emitTrace(platform::TraceLine("sim.list.ok")
                            .add("all", listing.all.size())
                            .add("cleanable", listing.cleanable.size()));
    return listing;
}

// Returns the candidates free to go first and the blocked ones second, each in the order given. If
// B names A as its parent, candidates {A} put A among the blocked, while candidates {A, B} let
// both through.
std::pair<std::vector<SimRuntime>, std::vector<SimRuntime>>
SimulatorCleanupProvider::splitBlockedParents(const std::vector<SimRuntime>& candidates,
                                              const std::vector<SimRuntime>& all) {
    std::set<std::string> candidateIDs;
    for (const SimRuntime& candidate : candidates)
        candidateIDs.insert(candidate.identifier);
    std::set<std::string> referencedParents;
    for (const SimRuntime& runtime : all) {
        // Only a runtime outside the candidates can block its parent; one that is itself a
        // candidate does not.
        if (!candidateIDs.contains(runtime.identifier) && runtime.parentIdentifier)
            referencedParents.insert(*runtime.parentIdentifier);
    }
    std::pair<std::vector<SimRuntime>, std::vector<SimRuntime>> split;
    for (const SimRuntime& candidate : candidates) {
        if (referencedParents.contains(candidate.identifier))
            split.second.push_back(candidate);
        else
            split.first.push_back(candidate);
    }
    return split;
}

// Sorts the picked identifiers into those to delete and those held back with a reason, going by a
// fresh listing, since a runtime may have been booted or removed after it was picked.
SimulatorScreening SimulatorCleanupProvider::screenSelection(
    const std::vector<std::string>& identifiers, const SimctlRunner& runner,
    double listTimeoutSeconds) {
    const SimRuntimeListing listing =
        SimulatorCleanupProvider(runner).listRuntimes(listTimeoutSeconds);
    // The pointers refer to elements of listing.all, so the listing must not be changed while this
    // map is in use.
    std::map<std::string, const SimRuntime*> byIdentifier;
    for (const SimRuntime& runtime : listing.all)
        byIdentifier.emplace(runtime.identifier, &runtime);

    SimulatorScreening screening;
    std::vector<SimRuntime> candidates;
    for (const std::string& identifier : identifiers) {
        const auto found = byIdentifier.find(identifier);
        if (found == byIdentifier.end()) {
            // With no runtime to describe, the identifier also serves as the display name and the
            // size stays unknown.
            screening.heldBack.push_back({identifier, identifier,
                                          SimulatorRuntimeRemovalKind::skippedGone, std::nullopt,
                                          kDetailGone});
            continue;
        }
        const SimRuntime& runtime = *found->second;
        // Tested before the deletable flag, so a runtime that is both booted and not deletable is
        // reported as booted.
        if (runtime.isBooted()) {
            screening.heldBack.push_back(
                outcomeFor(runtime, SimulatorRuntimeRemovalKind::skippedBooted, kDetailBooted));
        } else if (!runtime.deletable.value_or(false)) {
            screening.heldBack.push_back(outcomeFor(
                runtime, SimulatorRuntimeRemovalKind::skippedNotDeletable, kDetailNotDeletable));
        } else {
            candidates.push_back(runtime);
        }
    }
    // Has to follow the loop, because runtimes held back there are no longer candidates and now
    // protect their parents. If A and its booted child B are both picked, B is skipped as booted
    // and A is then blocked.
    auto [toDelete, blocked] = splitBlockedParents(candidates, listing.all);
    for (const SimRuntime& runtime : blocked) {
        screening.heldBack.push_back(
            outcomeFor(runtime, SimulatorRuntimeRemovalKind::blockedParent, kDetailBlockedParent));
    }
    screening.toDelete = std::move(toDelete);
    return screening;
}

// Screens the selection, then takes the remaining runtimes one by one, each ending in exactly one
// outcome. The capacity probe and the progress callback may be empty. The delete time-out applies
// to each simctl call, so one runtime can use it twice: for the validation and for the deletion.
SimulatorRuntimeRemovalReport SimulatorCleanupProvider::deleteRuntimes(
    const std::vector<std::string>& identifiers, const SimctlRunner& runner,
    const SimulatorCapacityProbe& capacity, bool dryRun, double deleteTimeoutSeconds,
    double listTimeoutSeconds, const SimulatorRemovalProgress& progress) {
    SimulatorRuntimeRemovalReport report;
    // Returns before the probe or the runner is called, so an empty selection starts no process.
    if (identifiers.empty())
        return report;
    // Has to be read before the first deletion, as the measured figure is the difference from this
    // value.
    const std::optional<std::int64_t> before = capacity ? capacity() : std::nullopt;
    SimulatorScreening screening = screenSelection(identifiers, runner, listTimeoutSeconds);
    // Held-back outcomes come first, so the report does not follow the order of the identifiers.
    report.outcomes = std::move(screening.heldBack);

    const int count = static_cast<int>(screening.toDelete.size());
    for (int index = 0; index < count; ++index) {
        const SimRuntime& runtime = screening.toDelete[static_cast<std::size_t>(index)];
        // Called before the work on a runtime begins, and counted over those to delete only: with
        // five picked and two held back it runs from 1 of 3 to 3 of 3.
        if (progress)
            progress(index + 1, count, runtime.displayName);
        // Runs in both modes. In a real run a refusal here skips the deletion, and in dry-run mode
        // this is the only delete command sent.
        const SimctlResult validation =
            runner({"runtime", "delete", runtime.identifier, "--dry-run"}, deleteTimeoutSeconds);
        if (validation.exitCode != 0) {
            report.outcomes.push_back(outcomeFor(
                runtime, SimulatorRuntimeRemovalKind::failedDryRun,
                "dry-run 校验未通过(exit " + std::to_string(validation.exitCode) + "),跳过真删"));
            platform::emitTrace(platform::TraceLine("sim.delete.dryrun.fail")
                                    .add("id", runtime.identifier)
                                    .add("exit", validation.exitCode));
            continue;
        }
        if (dryRun) {
            // Nothing was removed, so nothing is counted as freed either.
            report.outcomes.push_back(
                outcomeFor(runtime, SimulatorRuntimeRemovalKind::wouldDelete, kDetailDryRun));
            platform::emitTrace(platform::TraceLine("sim.delete.dryrun")
                                    .add("id", runtime.identifier)
                                    .add("size", sizeText(runtime.sizeBytes)));
            continue;
        }
        const SimctlResult deletion =
            runner({"runtime", "delete", runtime.identifier}, deleteTimeoutSeconds);
        // Any nonzero status counts as a failure, including the runner's own codes for a time-out
        // or a failed launch.
        if (deletion.exitCode != 0) {
            report.outcomes.push_back(
                outcomeFor(runtime, SimulatorRuntimeRemovalKind::failed,
                           "删除失败(exit " + std::to_string(deletion.exitCode) +
                               "): " + firstCharacters(deletion.standardError, 160)));
            platform::emitTrace(platform::TraceLine("sim.delete.fail")
                                    .add("id", runtime.identifier)
                                    .add("exit", deletion.exitCode));
            continue;
        }
        report.outcomes.push_back(
            outcomeFor(runtime, SimulatorRuntimeRemovalKind::deleted, kDetailDeleted));
        // Adds the size simctl listed, so this is an estimate; an unknown or negative size counts
        // as 0.
        report.estimatedFreedBytes += std::max<std::int64_t>(0, runtime.sizeBytes.value_or(0));
        platform::emitTrace(platform::TraceLine("sim.delete.ok")
                                .add("id", runtime.identifier)
                                .add("size", sizeText(runtime.sizeBytes)));
    }

    const int deleted = report.deletedCount();
    const std::optional<std::int64_t> after = capacity ? capacity() : std::nullopt;
    // Read through value_or: GCC 12 takes the optionals' payloads for uninitialized here.
    const bool measured = before.has_value() && after.has_value();
    const std::int64_t beforeBytes = before.value_or(0);
    const std::int64_t afterBytes = after.value_or(0);
    // Set only after at least one deletion with both readings at hand. Going from 100 to 107 bytes
    // free gives 7. If free space shrank, for example because something else wrote to the disk,
    // the field stays unset instead of going negative.
    if (deleted > 0 && measured && !dryRun && afterBytes >= beforeBytes)
        report.measuredFreedBytes = afterBytes - beforeBytes;
    // The trace writes "nil" for an unset measurement, which keeps it distinct from a measured 0.
    platform::emitTrace(platform::TraceLine("sim.delete.finish")
                            .add("deleted", deleted)
                            .add("estFreed", report.estimatedFreedBytes)
                            .add("measured", report.measuredFreedBytes
                                                 ? std::to_string(*report.measuredFreedBytes)
                                                 : std::string("nil")));
    return report;
}

// Reads the volume that holds the CoreSimulator folder, or the home folder's volume when that
// folder cannot be examined. A failed reading gives nothing and not 0, so a caller comparing two
// readings can tell that one is missing.
std::optional<std::int64_t> coreSimulatorVolumeAvailableCapacity() {
    const std::string folder = platform::systemPath(kCoreSimulatorFolder);
    struct stat status {};
    const std::string probed =
        ::stat(folder.c_str(), &status) == 0 ? folder : platform::homeDirectory();
    const auto capacity = platform::volumeCapacity(probed);
    if (!capacity)
        return std::nullopt;
    return capacity->availableBytes;
}

}  // namespace brivane
