/*
 * Reworks the background and login items of a scan report with what the background-task snapshot
 * and the backups of disabled items tell. The passes take a report and return a new one, so the
 * caller can chain them; changed tasks are rebuilt through parametersOf, not edited. Background
 * items are matched by target path. Login items go through a path index, with a set of claimed
 * paths shared between overlaying and appending so that a matched record isn't listed again.
 * Discarding backups is left to the caller.
 */
#include "performance/viewmodel/performance_report_post_processing.h"

#include "performance/scan/background_task_enrichment.h"
#include "performance/scan/launchd_ownership_resolver.h"
#include "platform/core/file_url.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

constexpr double kBTMOnlyConfidence = 0.95;

std::string btmOnlySubtitle() {
    return platform::L("performance.login_items.btm_only.subtitle",
                       "This app manages its own login item. Brivane cannot remove it directly. "
                       "Use the button on the right to turn it off in System Settings.");
}

std::string btmOnlyBlockedReason() {
    return platform::L("performance.login_items.btm_only.blocked_reason",
                       "Modern login items must be turned off manually in System Settings.");
}

// Title and subtitle from the registry item, as a rebuilt task (new id, unselected).
PerformanceTask rebuiltFromBTM(const PerformanceTask& task, const BTMItem& item, bool keepOrigin) {
    PerformanceTask::Parameters p = parametersOf(task);
    // A known vendor name wins over the registry name; if neither will do, the title from the scan
    // stays.
    if (auto vendor = LaunchdOwnershipResolver::vendorDisplayName(item.identifier))
        p.title = *vendor;
    else if (isPresentableBTMName(item))
        p.title = item.name;
    // The reason is added just once: subtitle "A" with reason "B" gives "A B", while a subtitle
    // that already contains "B" is left alone.
    if (const auto reason = item.disabledReason(); reason && !reason->empty()) {
        if (p.subtitle.find(*reason) == std::string::npos)
            p.subtitle = p.subtitle.empty() ? *reason : p.subtitle + " " + *reason;
    }
    // Taken from the safety decision, which replaces the risk copied from the task.
    p.risk = task.safetyDecision().risk();
    // Login items keep their origin because annotateLoginItems reads it again after the overlay.
    if (!keepOrigin)
        p.loginItemOrigin = std::nullopt;
    p.isSelected = false;
    return PerformanceTask(std::move(p));
}

}  // namespace

// The basis of each rebuild in this file: a field added to Parameters has to be copied here too,
// or rebuilt tasks lose it.
PerformanceTask::Parameters parametersOf(const PerformanceTask& task) {
    PerformanceTask::Parameters p;
    p.capabilityID = task.capabilityID();
    p.kind = task.kind();
    p.title = task.title();
    p.subtitle = task.subtitle();
    p.targetPath = task.targetPath();
    p.iconPath = task.iconPath();
    p.appName = task.appName();
    p.ownership = task.ownership();
    p.safetyDecision = task.safetyDecision();
    p.availability = task.availability();
    p.evidence = task.evidence();
    p.defaultSelectionReason = task.defaultSelectionReason();
    p.executionCommand = task.executionCommand();
    p.risk = task.risk();
    p.loginItemOrigin = task.loginItemOrigin();
    p.runtimeState = task.runtimeState();
    p.isSelected = task.isSelected();
    return p;
}

std::optional<std::string> usableBTMPath(const BTMItem& item) {
    // The registry can give the text "(null)" in place of a URL; it counts as no path, as does a
    // URL that doesn't parse.
    if (!item.url || item.url->empty() || *item.url == "(null)")
        return std::nullopt;
    if (auto url = platform::FileURL::parse(*item.url))
        return url->path();
    return std::nullopt;
}

bool isApplicationBTMItem(const BTMItem& item) {
    const std::string type = platform::lowercased(item.type);
    // A substring test on the lowercased type, so case and surrounding words don't matter.
    return type.find("app") != std::string::npos || type.find("developer") != std::string::npos;
}

// Tells a name fit for display from an internal one. After trimming, a name with a space passes; a
// single word must start with a capital, so "Updater" passes and "updater" does not.
bool isPresentableBTMName(const BTMItem& item) {
    const std::string name = platform::trimmingWhitespace(item.name);
    if (name.empty() || name == "(null)")
        return false;
    if (name.find(' ') != std::string::npos)
        return true;
    // The first character, however many bytes it takes.
    const unsigned char lead = static_cast<unsigned char>(name[0]);
    // The length follows from the UTF-8 lead byte: 0xC3, which begins "É", gives 2, so the case
    // test sees the whole character and not half of it.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string first = name.substr(0, length);
    // The first test rules out characters without case: "9" equals its own lowercase form, so
    // "9tool" is refused.
    return first != platform::lowercased(first) && first == platform::uppercased(first);
}

PerformanceOptimizationReport applyEmbeddedItemDowngrade(
    const PerformanceOptimizationReport& report) {
    return downgradeEmbeddedLoginItems(report);
}

PerformanceTask enrichBackgroundItem(const PerformanceTask& task, const BTMSnapshot& snapshot) {
    const auto item = snapshot.itemForPath(task.targetPath());
    // Without a record for its path the task is returned as it is, keeping its id and selection.
    if (!item)
        return task;
    return rebuiltFromBTM(task, *item, /*keepOrigin=*/false);
}

PerformanceOptimizationReport applyBTMEnrichment(const PerformanceOptimizationReport& report,
                                                 const BTMSnapshot& snapshot) {
    if (snapshot.items.empty())
        return report;
    PerformanceOptimizationReport result = report;
    result.backgroundItems.clear();
    for (const auto& task : report.backgroundItems)
        result.backgroundItems.push_back(enrichBackgroundItem(task, snapshot));
    return result;
}

// Overlays the registry's data on a login item of AppleScript origin; other tasks pass through
// unchanged. It reports the paths it used through claimed, which the caller checks before adding
// entries.
PerformanceTask overlayLoginItem(const PerformanceTask& task, const BTMPathIndex& index,
                                 std::set<std::string>& claimed) {
    if (!task.loginItemOrigin())
        return task;
    const auto* origin = std::get_if<LoginItemOrigin::AppleScript>(&task.loginItemOrigin()->value);
    if (origin == nullptr)
        return task;
    auto found = index.find(origin->path);
    // An item inside an app may have no record of its own, so the enclosing bundle's path is tried
    // next.
    if (found == index.end()) {
        if (const auto bundle = enclosingAppBundlePath(origin->path))
            found = index.find(*bundle);
    }
    if (found == index.end())
        return task;
    claimed.insert(origin->path);
    // Matched through its bundle: this item stands for the bundle's record, so no second
    // entry is added for it.
    claimed.insert(found->first);
    return rebuiltFromBTM(task, found->second, /*keepOrigin=*/true);
}

// Works in two passes: the scanned login items are overlaid first, then application records whose
// path nobody claimed are appended as blocked tasks. The order matters, since the second pass
// relies on the claims made by the first.
PerformanceOptimizationReport annotateLoginItems(const PerformanceOptimizationReport& report,
                                                 const BTMSnapshot& snapshot) {
    if (snapshot.items.empty())
        return report;
    std::vector<BTMItem> applications;
    for (const auto& item : snapshot.items) {
        if (isApplicationBTMItem(item))
            applications.push_back(item);
    }
    if (applications.empty())
        return report;
    BTMPathIndex index;
    for (const auto& item : applications) {
        if (auto path = usableBTMPath(item))
            index.emplace(*path, item);  // the first item of a path stays
    }
    std::set<std::string> claimed;
    std::vector<PerformanceTask> overlaid;
    for (const auto& task : report.loginItems)
        overlaid.push_back(overlayLoginItem(task, index, claimed));
    for (const auto& task : overlaid) {
        if (task.kind() != PerformanceTaskKind::loginItem || !task.loginItemOrigin())
            continue;
        if (const auto* btm = std::get_if<LoginItemOrigin::BtmOnly>(&task.loginItemOrigin()->value))
            claimed.insert(btm->identifier);
    }
    std::vector<PerformanceTask> appended;
    for (const auto& item : applications) {
        const auto path = usableBTMPath(item);
        // Records without a usable path, already represented ones and those under /System/ get no
        // entry.
        if (!path || claimed.contains(*path) || path->starts_with("/System/"))
            continue;
        // Claimed at once, so a second record with the same path adds no duplicate.
        claimed.insert(*path);
        PerformanceTask::Parameters p;
        p.capabilityID = PerformanceCapabilityID::disableLoginItem;
        p.kind = PerformanceTaskKind::loginItem;
        p.title = item.name;
        p.subtitle = btmOnlySubtitle();
        p.targetPath = *path;
        p.iconPath = *path;
        p.appName = item.name;
        p.ownership =
            PerformanceOwnership{item.name,          item.bundleIdentifier, *path,
                                 item.developerName, kBTMOnlyConfidence,    item.teamIdentifier,
                                 item.developerName};
        // The entry is for information: it is blocked and gets no execution command, and its
        // origin carries the settings URL the user is sent to.
        p.safetyDecision = PerformanceSafetyDecision::blocked(btmOnlyBlockedReason());
        p.availability = PerformanceTaskAvailability::available();
        p.risk = PerformanceRiskLevel::blocked;
        p.loginItemOrigin =
            LoginItemOrigin::btmOnly(item.identifier, std::string(kLoginItemsSettingsURL));
        p.runtimeState = LaunchdRuntimeState::unknown();
        p.isSelected = false;
        appended.emplace_back(std::move(p));
    }
    if (appended.empty() && overlaid == report.loginItems)
        return report;
    PerformanceOptimizationReport result = report;
    result.loginItems = std::move(overlaid);
    // Appended entries follow the scanned ones, whose order is kept.
    result.loginItems.insert(result.loginItems.end(), appended.begin(), appended.end());
    return result;
}

// True only if the file at the original path has the hash stored in the backup. A missing or empty
// stored hash, or no hash for the current file, counts as no match, so the backup is kept.
bool backupMatchesFileOnDisk(
    const DisabledLaunchItemBackupManifest& manifest,
    const std::function<std::optional<std::string>(const std::string&)>& sha256) {
    if (!manifest.sha256 || manifest.sha256->empty())
        return false;
    const auto current = sha256(manifest.originalPath);
    // Hex digits may differ in case: "AB12" and "ab12" are the same hash.
    return current && platform::lowercased(*current) == platform::lowercased(*manifest.sha256);
}

// A scanned background item whose path has a backup was disabled before and has come back. Such
// items are blocked, and backups that are no longer needed are named in discardable.
PerformanceSelfHealOutcome applySelfHealedItems(
    const PerformanceOptimizationReport& report,
    const std::vector<DisabledItemBackupStore::ListedManifest>& listed,
    const std::function<std::optional<std::string>(const std::string&)>& sha256) {
    PerformanceSelfHealOutcome outcome{report, {}};
    if (listed.empty())
        return outcome;
    // Holds pointers into listed, so it must not outlive that vector.
    std::map<std::string, const DisabledItemBackupStore::ListedManifest*> byPath;
    for (const auto& entry : listed)
        byPath.emplace(entry.manifest.originalPath, &entry);  // newest first: it stays
    bool matched = false;
    std::vector<PerformanceTask> items;
    for (const auto& task : report.backgroundItems) {
        const auto found = byPath.find(task.targetPath());
        if (found == byPath.end()) {
            items.push_back(task);
            continue;
        }
        matched = true;
        // The path alone decides that the item is blocked; the hash decides only about the backup.
        // If the restored file differs from the saved one, the backup stays.
        if (backupMatchesFileOnDisk(found->second->manifest, sha256))
            outcome.discardable.push_back(found->second->manifestURL);
        PerformanceTask::Parameters p = parametersOf(task);
        p.subtitle = platform::L("performance.background_items.self_healed.subtitle",
                                 "The target app restored this plist after it was disabled. "
                                 "Uninstall the app first to disable it completely.");
        p.safetyDecision = PerformanceSafetyDecision::blocked(platform::L(
            "performance.background_items.self_healed.blocked_reason",
            "This background item belongs to an app that automatically restores the plist, so "
            "it cannot be disabled reliably. Use Uninstall in Apps instead."));
        // The reason for preselection and the command go too, so the blocked task has nothing left
        // to run.
        p.defaultSelectionReason = std::nullopt;
        p.executionCommand = std::nullopt;
        p.risk = PerformanceRiskLevel::blocked;
        p.loginItemOrigin = std::nullopt;
        p.isSelected = false;
        items.emplace_back(std::move(p));
    }
    // Without a match the outcome keeps the copy of the report it began with.
    if (matched)
        outcome.report.backgroundItems = std::move(items);
    return outcome;
}

}  // namespace brivane
