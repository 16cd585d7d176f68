/*
 * Works in two steps: one pass sorts the scan items into buckets by kind, then the report is built
 * from the full buckets. The split matters because a resource or an unused mark may stand in the
 * list before the bundle it belongs to. Resources join their bundle by name, unused marks by path.
 * File dates are read from disk along the way, and a file that cannot be read costs only its date.
 * Leftover groups, installers and extensions end up largest first, while applications and updates
 * keep the order of the items.
 */
#include "applications/viewmodel/smart_care_report_bridge.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "applications/viewmodel/application_update_actions.h"
#include "applications/viewmodel/applications_vocabulary.h"
#include "platform/fs/file_times.h"
#include "platform/text/localization.h"

namespace brivane {

namespace items = smart_care_items;

namespace {

// compare clamps the count to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The sum is formed in nanoseconds, then cut to the resolution of WallTime.
platform::WallTime fromTimespec(std::int64_t seconds, std::int64_t nanoseconds) {
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// The buckets between the two steps. They hold raw findings, joined only once the last item has
// been classified.
struct Collected {
    // Bundle sizes in the order the bundles were first met; a later item replaces the size.
    std::vector<std::pair<platform::FileURL, std::int64_t>> bundleSizes;
    // Keyed by owner name, which must equal the bundle's file name without its extension.
    // Resources whose owner matches no bundle do not reach the report.
    std::map<std::string, std::vector<platform::FileURL>> resourcesByOwner;
    // A vector and not a map, so that groups keep the order in which they were first met; the
    // later stable sort preserves it among equal sizes.
    std::vector<std::pair<std::string, SmartCareReportBridge::OrphanGroupDraft>> orphanGroups;
    // Filled only through the older group name; none of the semantic categories leads here.
    std::vector<platform::FileURL> unusedURLs;
    struct UpdateRow {
        platform::FileURL url;
        std::int64_t size;
        std::string name;
        std::string versionText;
        std::optional<std::string> metadata;
    };
    std::vector<UpdateRow> updateRows;
    std::vector<InstallerArtifact> installers;

    // Also called for resources and leftovers, so the extension alone decides. A leftover
    // "Setup.DMG" counts in its leftover group and is listed as an installer of kind "dmg" too.
    void collectInstallerArtifact(const ScanItem& item) {
        std::string extension = item.url.pathExtension();
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char may hold for non-ASCII bytes.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != "dmg" && extension != "pkg")
            return;
        InstallerArtifact artifact;
        artifact.id = item.url;
        artifact.url = item.url;
        artifact.size = item.size;
        artifact.kind = extension;
        artifact.creationDate = SmartCareReportBridge::fileCreationDate(item.url);
        installers.push_back(std::move(artifact));
    }

    // An item ending in "app", matched with case, is the bundle itself and its owner is ignored;
    // anything else is filed as a resource under the owner.
    void collectInstalledAppItem(const ScanItem& item, const std::string& owner) {
        if (item.url.pathExtension() == "app") {
            const auto found = std::find_if(bundleSizes.begin(), bundleSizes.end(),
                                            [&](const auto& entry) { return entry.first == item.url; });
            if (found != bundleSizes.end())
                found->second = item.size;
            else
                bundleSizes.emplace_back(item.url, item.size);
        } else {
            resourcesByOwner[owner].push_back(item.url);
        }
    }

    // The key serves as both the group's identity and its display name. Items of 300 and 200 bytes
    // under one key give a single group of 500 bytes with two files.
    void collectLeftoverItem(const ScanItem& item, const std::string& key) {
        auto found = std::find_if(orphanGroups.begin(), orphanGroups.end(),
                                  [&](const auto& entry) { return entry.first == key; });
        if (found == orphanGroups.end()) {
            orphanGroups.push_back({key, {key, {}, 0}});
            found = std::prev(orphanGroups.end());
        }
        found->second.urls.push_back(item.url);
        found->second.totalSize += item.size;
    }

    void collectUpdateItem(const ScanItem& item) {
        updateRows.push_back(
            {item.url, item.size, item.category, item.subCategory.value_or(""), item.displayName});
    }

    // A known semantic category settles the item and returns. An item without one, or with one not
    // listed here, falls through to the older group names, and is dropped if those do not match
    // either.
    void classify(const ScanItem& item) {
        const std::string owner = item.semanticValue.value_or(item.category);
        if (item.semanticCategory) {
            const std::string& semantic = *item.semanticCategory;
            if (semantic == items::kInstalledAppResource) {
                collectInstalledAppItem(item, owner);
                collectInstallerArtifact(item);
                return;
            }
            if (semantic == items::kOrphanLeftover) {
                collectLeftoverItem(item, owner);
                collectInstallerArtifact(item);
                return;
            }
            if (semantic == items::kInstallerArtifact) {
                collectInstallerArtifact(item);
                return;
            }
            if (semantic == items::kAvailableUpdate) {
                collectUpdateItem(item);
                return;
            }
        }
        if (item.group == items::kLegacyUnusedGroup) {
            unusedURLs.push_back(item.url);
        } else if (item.group == items::kLegacyLeftoversGroup) {
            const std::string installed = items::kLegacyInstalledPrefix;
            const std::string leftover = items::kLegacyLeftoverPrefix;
            // The prefix is cut by its own byte length, so "已安装：Foo" files the item under the
            // owner "Foo".
            if (startsWith(item.category, installed))
                collectInstalledAppItem(item, item.category.substr(installed.size()));
            else if (startsWith(item.category, leftover))
                collectLeftoverItem(item, item.category.substr(leftover.size()));
            // Runs whichever prefix matched, and even when neither did.
            collectInstallerArtifact(item);
        } else if (item.group == items::kLegacyUpdatersGroup) {
            collectUpdateItem(item);
        }
    }
};

// Builds an application from its location, size and name alone, without opening the bundle. The
// identifier is made up from the name: "Foo" becomes "preview.Foo".
ApplicationModel previewApplication(const platform::FileURL& bundle, std::int64_t size,
                                    const std::string& name) {
    ApplicationModel app;
    app.bundleID = "preview." + name;
    app.url = bundle;
    app.name = name;
    app.displayName = name;
    app.bundleSize = size;
    return app;
}

}  // namespace

std::string localizedLabel(AvailableUpdate::Source::Kind kind) {
    using Kind = AvailableUpdate::Source::Kind;
    switch (kind) {
        case Kind::sparkle:
            return platform::L("applications.update.source.sparkle", "Built-in Updater");
        case Kind::vendorManifest:
            return platform::L("applications.update.source.vendor_manifest", "Vendor Release");
        case Kind::macAppStore: return "App Store";
        case Kind::unknown: return platform::L("common.unknown", "Unknown");
    }
    return {};
}

std::optional<platform::WallTime> SmartCareReportBridge::fileModificationDate(
    const platform::FileURL& url) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link is dated by itself and not by its target.
    if (::lstat(url.path().c_str(), &status) != 0)
        return std::nullopt;
    const struct timespec modified = platform::modificationTimespecOf(status);
    return fromTimespec(modified.tv_sec, modified.tv_nsec);
}

std::optional<platform::WallTime> SmartCareReportBridge::fileCreationDate(
    const platform::FileURL& url) {
    const auto times = platform::readFileTimes(url.path());
    if (!times)
        return std::nullopt;
    return times->birth.value_or(times->modification);
}

AvailableUpdate SmartCareReportBridge::makeUpdateFromScanItem(
    const platform::FileURL& url, std::int64_t size, const std::string& name,
    const std::string& versionText, const std::optional<std::string>& metadata) {
    const auto decoded = ApplicationUpdateScanItemMetadata::decode(metadata);
    static const std::string separator = " \u2192 ";
    std::vector<std::string> parts;
    // Adds at least one part even for an empty text, which keeps front and back valid below. "1.2
    // → 1.3" gives 1.2 as current and 1.3 as available; "1.3" alone gives 1.3 for both; with three
    // parts the middle one is ignored.
    for (std::size_t from = 0;;) {
        const auto at = versionText.find(separator, from);
        parts.push_back(versionText.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos)
            break;
        from = at + separator.size();
    }
    AvailableUpdate update;
    update.displayName = name;
    // A scan row brings no bundle identifier, so the path takes its place and keeps updates at
    // different locations distinct.
    update.bundleID = url.path();
    update.appURL = url;
    update.currentVersion = parts.front();
    update.availableVersion = parts.back();
    update.source = decoded.source;
    update.sourceLabel = localizedLabel(decoded.source.kind);
    update.releaseNotesURL = decoded.releaseNotesURL;
    update.releaseNotesText = decoded.releaseNotesText;
    // A size of zero or less counts as unknown and leaves the field at its default.
    if (size >= 1)
        update.updateSizeBytes = size;
    return update;
}

std::vector<OrphanLeftoverGroup> SmartCareReportBridge::makeOrphanLeftoverGroups(
    const std::vector<std::pair<std::string, OrphanGroupDraft>>& groups) {
    std::vector<OrphanLeftoverGroup> result;
    for (const auto& [key, draft] : groups) {
        OrphanLeftoverGroup group;
        group.id = key;
        group.displayName = draft.displayName;
        group.resourceURLs = draft.urls;
        group.totalSize = draft.totalSize;
        // Files whose date cannot be read are skipped, and the first readable date is taken
        // because there is nothing yet to compare it with.
        for (const platform::FileURL& url : draft.urls) {
            const auto date = fileModificationDate(url);
            if (date && (!group.lastModified || *date > *group.lastModified))
                group.lastModified = date;
        }
        result.push_back(std::move(group));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.totalSize > b.totalSize; });
    return result;
}

// Order matters below: all items are classified first, and the applications are complete before
// the unused ones are copied out of them.
ApplicationsReport SmartCareReportBridge::makeReportFromScanItems(
    const std::vector<ScanItem>& scanItems,
    const std::function<std::vector<ExtensionItem>()>& scanExtensions) {
    Collected collected;
    for (const ScanItem& item : scanItems)
        collected.classify(item);

    std::set<std::string> unusedPaths;
    for (const platform::FileURL& url : collected.unusedURLs)
        unusedPaths.insert(url.path());

    ApplicationsReport report;
    report.generatedAt = platform::wallNow();
    for (const auto& [bundle, size] : collected.bundleSizes) {
        // "/Applications/Foo.app" gives "Foo", the name under which its resources were filed.
        const std::string name = bundle.deletingPathExtension().lastPathComponent();
        ApplicationModel app = previewApplication(bundle, size, name);
        const auto owned = collected.resourcesByOwner.find(name);
        if (owned != collected.resourcesByOwner.end()) {
            for (const platform::FileURL& url : owned->second) {
                AppResource resource;
                resource.id = platform::Uuid::random();
                resource.url = url;
                // Only the location of a resource was collected, so its size is not known here.
                resource.size = 0;
                resource.source = AppResource::Source::bundleIDMatch();
                resource.requiresPrivilege = pathRequiresPrivilege(url.path());
                app.resources.push_back(std::move(resource));
            }
        }
        const bool unused = unusedPaths.count(bundle.path()) != 0;
        app.lastUsedDate = unused ? kDistantPast : platform::wallNow();
        report.applications.push_back(std::move(app));
    }
    // These are full copies, resources and date included. An unused mark whose path has no bundle
    // among the items adds nothing.
    for (const ApplicationModel& app : report.applications)
        if (unusedPaths.count(app.url.path()) != 0)
            report.unusedApps.push_back(app);

    for (const auto& row : collected.updateRows)
        report.updates.push_back(
            makeUpdateFromScanItem(row.url, row.size, row.name, row.versionText, row.metadata));
    report.orphanLeftovers = makeOrphanLeftoverGroups(collected.orphanGroups);
    report.installers = std::move(collected.installers);
    std::stable_sort(report.installers.begin(), report.installers.end(),
                     [](const auto& a, const auto& b) { return a.size > b.size; });
    // Calling an empty std::function would throw, so a caller that passes none gets a report
    // without extensions.
    if (scanExtensions)
        report.extensions = scanExtensions();
    std::stable_sort(report.extensions.begin(), report.extensions.end(),
                     [](const auto& a, const auto& b) { return a.size > b.size; });
    return report;
}

}  // namespace brivane
