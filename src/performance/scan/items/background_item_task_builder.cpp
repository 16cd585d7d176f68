/*
 * Turns a launchd plist into a task in stages, the quick refusals first: the path is tested before
 * the file is opened, and the label before an owner is looked up. The parsed plist is boiled down
 * to one LaunchdPlistInfo, which the ownership resolver, the safety decision and the runtime state
 * all read. The functions keep no state between calls. An empty result means the plist is not
 * listed. A task judged blocked is still returned, and the scans that call this leave it out.
 */
#include "performance/scan/items/background_item_task_builder.h"

#include <algorithm>
#include <utility>

#include "performance/scan/items/performance_item_safety.h"
#include "performance/scan/launchd_item_runtime_state.h"
#include "performance/scan/launchd_paths.h"
#include "platform/core/file_url.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// The value under `key` when it is an array of texts only.
std::optional<std::vector<std::string>> stringArray(const platform::PlistValue& plist,
                                                    std::string_view key) {
    const platform::PlistArray* array = plist.arrayForKey(key);
    if (array == nullptr)
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (const platform::PlistValue& entry : *array) {
        // One entry that is not text voids the whole array: "/bin/sh" followed by the number 5
        // gives no value, not a shortened command line.
        if (!entry.isString())
            return std::nullopt;
        texts.push_back(entry.string());
    }
    return texts;
}

bool isPathLike(std::string_view text) {
    return text.starts_with('/') || text.starts_with('~');
}

// The safety decision's message wins over the missing program, so an item with both shows the
// message alone.
std::string subtitle(const PerformanceSafetyDecision& decision, bool executableMissing) {
    if (auto message = decision.message())
        return std::move(*message);
    if (executableMissing)
        return platform::L("performance.background_items.missing_executable.subtitle",
                           "The target program no longer exists. You may want to remove this "
                           "Background Item.");
    return platform::L("performance.background_items.default.subtitle",
                       "This item may keep running in the background or wake periodically.");
}

}  // namespace

bool isExcludedLaunchdPlistPath(std::string_view path) {
    // A fragment may sit anywhere in the path, folder names included:
    // "/Library/com.brivane.tool/a.plist" is excluded although its file name is harmless.
    return std::any_of(kExcludedLaunchdPathFragments.begin(), kExcludedLaunchdPathFragments.end(),
                       [path](std::string_view fragment) {
                           return path.find(fragment) != std::string_view::npos;
                       });
}

bool launchdExecutableMissing(const platform::PlistValue& plist) {
    std::optional<std::string> executable = plist.stringForKey("Program");
    // The arguments are looked at only when "Program" gives no text, so a "Program" that exists
    // settles the answer whatever the first argument names.
    if (!executable) {
        const auto arguments = stringArray(plist, "ProgramArguments");
        // With no program named there is nothing to look for, and the item must not be shown as
        // one whose program is gone.
        if (!arguments || arguments->empty())
            return false;
        executable = arguments->front();
    }
    if (!isPathLike(*executable))
        return false;
    // The plist names the program as the system sees it.
    return !namedPathExists(systemLocationOfNamedPath(*executable));
}

std::vector<std::string> launchdExecutableCandidates(const platform::PlistValue& plist) {
    std::vector<std::string> candidates;
    if (auto program = plist.stringForKey("Program"))
        candidates.push_back(std::move(*program));
    // Goes past the first argument, unlike the missing check above. For "/bin/sh", "-c",
    // "/opt/tool/run" it keeps the first and the last, so the ownership resolver sees the script's
    // path and not just the shell's.
    if (auto arguments = stringArray(plist, "ProgramArguments")) {
        for (std::string& argument : *arguments) {
            if (isPathLike(argument))
                candidates.push_back(std::move(argument));
        }
    }
    return candidates;
}

LaunchdPlistInfo makeLaunchdPlistInfo(const std::string& plistPath,
                                      const platform::PlistValue& plist) {
    LaunchdPlistInfo info;
    // The fallback label also goes through the prefix test in makeBackgroundItemTask:
    // "com.apple.sample.plist" without a "Label" becomes "com.apple.sample" and is dropped like a
    // labelled one.
    info.label = plist.stringForKey("Label").value_or(
        platform::FileURL(plistPath).deletingPathExtension().lastPathComponent());
    info.plistPath = plistPath;
    info.executableCandidates = launchdExecutableCandidates(plist);
    info.runAtLoad = plist.booleanForKey("RunAtLoad").value_or(false);
    info.keepAlive = plist.booleanForKey("KeepAlive").value_or(false);
    info.hasMachServices = plist.find("MachServices") != nullptr;
    info.domain = classifyLaunchdDomain(plistPath);
    info.executableMissing = launchdExecutableMissing(plist);
    return info;
}

std::optional<PerformanceTask> makeBackgroundItemTask(
    const std::string& plistPath, const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot,
    const LaunchdOwnershipResolver& ownership) {
    if (isExcludedLaunchdPlistPath(plistPath))
        return std::nullopt;
    const std::optional<platform::PlistValue> plist = readDictionaryPlistFile(plistPath);
    if (!plist)
        return std::nullopt;

    const LaunchdPlistInfo info = makeLaunchdPlistInfo(plistPath, *plist);
    // Must follow parsing, because a file of any name can carry such a label, and comes before the
    // owner is resolved, which may run the signing tool and take seconds. Here the match counts
    // only at the start: "org.com.apple.x" passes.
    for (const std::string_view prefix : kExcludedLaunchdLabelPrefixes) {
        if (info.label.starts_with(prefix))
            return std::nullopt;
    }

    std::optional<PerformanceOwnership> owner = ownership.resolve(info);
    // An item without an owner is judged as well; its task then simply has no icon path or
    // application name.
    PerformanceSafetyDecision decision = launchdItemSafetyDecision(info, owner);

    PerformanceTask::Parameters parameters;
    parameters.capabilityID = PerformanceCapabilityID::disableBackgroundItem;
    parameters.kind = PerformanceTaskKind::backgroundItem;
    parameters.title = LaunchdOwnershipResolver::displayTitle(info, owner);
    parameters.subtitle = subtitle(decision, info.executableMissing);
    parameters.targetPath = plistPath;
    if (owner) {
        parameters.iconPath = owner->appPath;
        parameters.appName = owner->displayName;
    }
    parameters.runtimeState = launchdItemRuntimeState(snapshot, info);
    // The owner and the decision are moved last because the title, subtitle, icon path and
    // application name above are read from them; moved earlier, they would leave those reads an
    // emptied value.
    parameters.ownership = std::move(owner);
    parameters.safetyDecision = std::move(decision);
    parameters.availability = PerformanceTaskAvailability::available();
    parameters.isSelected = false;
    return PerformanceTask(std::move(parameters));
}

}  // namespace brivane
