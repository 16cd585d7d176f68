/*
 * Runs one AppleScript listing through osascript, cuts its output into records and builds a task
 * for each record that has a name. The owner is resolved first, because the safety decision and
 * the title use the owner's display name, not the listed one. A failed run is kept in the report's
 * flags, and the records it did print are still turned into tasks.
 */
#include "performance/scan/items/login_items_scan.h"

#include <utility>

#include "helper/model/performance_tool_paths.h"
#include "performance/scan/items/performance_item_safety.h"
#include "performance/scan/launchd_ownership_resolver.h"
#include "performance/scan/launchd_paths.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

constexpr double kBundleFromPathConfidence = 0.84;
constexpr double kBundleFromNameConfidence = 0.7;
constexpr double kNameOnlyConfidence = 0.4;
constexpr std::string_view kMissingValue = "missing value";

// What the osascript run does, one line per "-e". Names and paths are read one by one
// in a try each, so one item that cannot be read does not lose the rest.
constexpr std::string_view kListingScript[] = {
    "set fieldSeparator to character id 31",
    "set recordSeparator to character id 30",
    "set listing to \"\"",
    "tell application \"System Events\"",
    "repeat with loginItem in login items",
    "set itemName to \"\"",
    "set itemPath to \"\"",
    "try",
    "set itemName to (name of loginItem) as text",
    "end try",
    "try",
    "set itemPath to (path of loginItem) as text",
    "end try",
    "set listing to listing & itemName & fieldSeparator & itemPath & recordSeparator",
    "end repeat",
    "end tell",
    "return listing",
};

// Empty pieces are kept, so an item without a path still gives two fields. Text that ends in the
// separator gives an empty last piece, and empty text gives one empty piece. The views point into
// `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Trimming comes before the comparison, so the words are recognised with white space around them
// too.
std::string presentOrEmpty(std::string_view field) {
    std::string text = platform::trimmingWhitespace(field);
    return text == kMissingValue ? std::string() : text;
}

// A found bundle's Info.plist, read once for both of its texts.
struct BundleTexts {
    std::optional<std::string> displayName;
    std::optional<std::string> identifier;
};

// An empty text counts as absent, so an empty "CFBundleDisplayName" does not keep "CFBundleName"
// from being used.
std::optional<std::string> nonEmptyText(const platform::PlistValue& dictionary,
                                        std::string_view key) {
    auto text = dictionary.stringForKey(key);
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

BundleTexts readBundleTexts(const std::string& bundlePath) {
    BundleTexts texts;
    const auto info = readDictionaryPlistFile(bundlePath + "/Contents/Info.plist");
    // Without a readable Info.plist both texts stay absent; the owner then takes the fallback name
    // and has no identifier.
    if (!info)
        return texts;
    texts.displayName = nonEmptyText(*info, "CFBundleDisplayName");
    if (!texts.displayName)
        texts.displayName = nonEmptyText(*info, "CFBundleName");
    texts.identifier = nonEmptyText(*info, "CFBundleIdentifier");
    return texts;
}

PerformanceOwnership ownerOfBundle(const std::string& bundlePath, std::string fallbackName,
                                   double confidence, const CodeSigningResolver& signing) {
    BundleTexts texts = readBundleTexts(bundlePath);
    PerformanceOwnership owner;
    owner.displayName = texts.displayName ? std::move(*texts.displayName) : std::move(fallbackName);
    owner.bundleID = std::move(texts.identifier);
    owner.appPath = bundlePath;
    owner.confidence = confidence;
    // A bundle without signing information still makes an owner; only its team and developer stay
    // unset.
    if (const auto info = signing.info(bundlePath)) {
        owner.teamIdentifier = info->teamIdentifier;
        owner.developerName = info->developerName;
    }
    return owner;
}

// System Events names paths as the system sees them.
std::optional<std::string> locatedOutermostBundle(const std::string& path) {
    // A path that lies in no bundle gives none, which sends both callers on to their next choice.
    const auto bundle = LaunchdOwnershipResolver::appBundlePath(path);
    if (!bundle)
        return std::nullopt;
    return systemLocationOfNamedPath(*bundle);
}

PerformanceTask makeLoginItemTask(const std::string& name, const std::string& path,
                                  const CodeSigningResolver& signing) {
    PerformanceOwnership owner = resolveLoginItemOwnership(name, path, signing);
    // Judged on the owner's name: an item listed as "Helper" whose bundle calls itself "Example
    // VPN" needs a confirmation, even when its path has no such word in it.
    PerformanceSafetyDecision decision = loginItemSafetyDecision(owner.displayName, path);

    PerformanceTask::Parameters parameters;
    parameters.capabilityID = PerformanceCapabilityID::disableLoginItem;
    parameters.kind = PerformanceTaskKind::loginItem;
    parameters.title = owner.displayName;
    parameters.subtitle =
        decision.message().value_or(platform::L("performance.login_item.default_subtitle",
                                                "This app opens automatically when you log in."));
    parameters.targetPath = path;
    // Without an owner bundle the lookups by path and by name have both come back empty already,
    // so what this second search normally still finds is the path itself, such as a plain script.
    parameters.iconPath = owner.appPath ? owner.appPath : loginItemIconPath(name, path);
    parameters.appName = owner.displayName;
    // `owner` and `decision` are moved from only here, after the title, subtitle, icon and
    // application name have been read from them. Moving them earlier would leave those fields
    // empty.
    parameters.ownership = std::move(owner);
    parameters.safetyDecision = std::move(decision);
    parameters.availability = PerformanceTaskAvailability::available();
    parameters.loginItemOrigin = LoginItemOrigin::appleScript(name, path);
    parameters.runtimeState = LaunchdRuntimeState::unknown();
    // Left unselected whatever the decision says.
    parameters.isSelected = false;
    return PerformanceTask(std::move(parameters));
}

}  // namespace

std::vector<std::string> loginItemListingArguments() {
    std::vector<std::string> arguments;
    // osascript joins the texts of repeated "-e" options into one script, so the order of the
    // array is the order of the program.
    for (const std::string_view line : kListingScript) {
        arguments.emplace_back("-e");
        arguments.emplace_back(line);
    }
    return arguments;
}

std::vector<LoginItemListingEntry> parseLoginItemListing(std::string_view text) {
    std::vector<LoginItemListingEntry> entries;
    // Each record ends in a separator, so a listing of two items splits into three pieces. The
    // last one, empty or just a line break, has a single field and is dropped by the size test.
    for (const std::string_view record : split(text, kLoginItemRecordSeparator)) {
        const std::vector<std::string_view> fields = split(record, kLoginItemFieldSeparator);
        if (fields.size() != 2)
            continue;
        entries.push_back({presentOrEmpty(fields[0]), presentOrEmpty(fields[1])});
    }
    return entries;
}

std::optional<std::string> loginItemBundleDisplayName(const std::string& bundlePath) {
    return readBundleTexts(bundlePath).displayName;
}

PerformanceOwnership resolveLoginItemOwnership(const std::string& name, const std::string& path,
                                               const CodeSigningResolver& signing) {
    // The path is tried before the name because it points at the item itself, while an unrelated
    // application may carry the same name.
    if (const auto bundle = locatedOutermostBundle(path)) {
        return ownerOfBundle(*bundle,
                             platform::FileURL(*bundle).deletingPathExtension().lastPathComponent(),
                             kBundleFromPathConfidence, signing);
    }
    if (const auto bundle = LaunchdOwnershipResolver::appPath(name))
        return ownerOfBundle(*bundle, name, kBundleFromNameConfidence, signing);
    // Neither lookup matched: the owner has no bundle path, identifier or signature, and `appPath`
    // left unset is what makes the task search for an icon separately.
    PerformanceOwnership owner;
    owner.displayName = name;
    owner.confidence = kNameOnlyConfidence;
    return owner;
}

std::optional<std::string> loginItemIconPath(const std::string& name, const std::string& path) {
    if (auto bundle = locatedOutermostBundle(path))
        return bundle;
    if (std::string located = systemLocationOfNamedPath(path); namedPathExists(located))
        return located;
    return LaunchdOwnershipResolver::appPath(name);
}

PerformanceOptimizationReport scanLoginItems(const PerformanceItemScanServices& services,
                                             const PerformanceCapabilityProgress& progress) {
    capability_task::report(progress, "System Events/Login Items");
    const BoundedCommandResult listing = runBoundedCommand(
        platform::systemPath(PerformanceToolPaths::osascript), loginItemListingArguments(),
        services.listingLimits, services.processRunner());

    PerformanceOptimizationReport report;
    // A tool that cannot start refused nothing: login items are unavailable, not denied.
    report.loginItemsUnavailable = listing.status == kBoundedCommandLaunchFailed;
    // At most one of the two flags is set. Truncated output counts here even after status 0, since
    // items may be missing from it.
    report.loginItemsAutomationDenied =
        !report.loginItemsUnavailable && (listing.status != 0 || listing.outputTruncated);
    // There is no early return after a failed run, so a report can hold items and a set flag
    // together.
    for (const LoginItemListingEntry& entry : parseLoginItemListing(listing.output)) {
        // Tested before each item because building one can read plists and look up signatures.
        if (isCurrentScanCancelled())
            break;
        if (entry.name.empty())
            continue;
        // An item without a path uses its name in that place, so the progress text, the target
        // path and the origin are not empty. The reference points into `entry` and is good for
        // this turn of the loop.
        const std::string& path = entry.path.empty() ? entry.name : entry.path;
        PerformanceTask task = makeLoginItemTask(entry.name, path, services.codeSigning());
        capability_task::report(progress, path);
        report.loginItems.push_back(std::move(task));
    }
    report.generatedAt = platform::wallNow();
    return report;
}

}  // namespace brivane
