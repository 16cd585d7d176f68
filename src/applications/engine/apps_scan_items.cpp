// The scan engine form of the applications scan: one item per resource of an installed
// application, per file of a leftover group and per installer file.
#include <algorithm>

#include "applications/engine/apps_scan_engine.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "scan/file_size.h"
#include "scan/scan_tree_builder.h"

namespace brivane {

namespace {

// Fields common to all three kinds of item. The result is set to accept without running a
// predicate here: application resources were filtered in drive(), while leftovers and installers
// do not pass through filterResources.
ScanItem baseItem(const platform::FileURL& url, std::int64_t size) {
    ScanItem item;
    item.url = url;
    item.size = size;
    item.group = platform::L("smart_care.module.apps.name", "Applications");
    item.predicateResult = PredicateResult::accept;
    return item;
}

}  // namespace

// Turns resources, leftovers and installers into items, in that order. Unused applications and
// updates produce none and have to be read from the output itself.
ScanEngineResult AppsScanEngine::mapScanOutput(const ApplicationsScanOutput& output) {
    std::vector<ScanItem> items;
    for (const ApplicationModel& application : output.applications) {
        for (const AppResource& resource : application.resources) {
            ScanItem item = baseItem(resource.url, resource.size);
            item.category = platform::Lf("applications.leftovers.scan.category.installed_app",
                                         "Installed: %@", application.displayName);
            item.subCategory = localizedName(resource.kind);
            item.semanticCategory = "applications.installed_app_resource";
            item.semanticValue = application.displayName;
            items.push_back(std::move(item));
        }
    }
    for (const OrphanLeftoverGroup& group : output.orphanLeftovers) {
        // Also protects the division below from a zero count.
        if (group.resourceURLs.empty())
            continue;
        // Only the group's total is known here, so each file gets an equal, rounded-down share: 10
        // bytes over 3 files gives 3 each, and the items add up to 9.
        const std::int64_t share =
            group.totalSize / static_cast<std::int64_t>(group.resourceURLs.size());
        for (const platform::FileURL& url : group.resourceURLs) {
            ScanItem item = baseItem(url, share);
            item.category = platform::Lf("applications.leftovers.scan.category.orphan_bundle",
                                         "Leftover: %@", group.displayName);
            item.subCategory =
                platform::L("applications.leftovers.scan.resource_kind.leftover", "Leftover");
            // Carries over the decision made in drive(). The other two kinds of item keep the
            // ScanItem default.
            item.isDefaultSelected = group.isPreselectable;
            item.semanticCategory = "applications.orphan_leftover";
            item.semanticValue = group.displayName;
            items.push_back(std::move(item));
        }
    }
    for (const InstallerArtifact& artifact : output.installers) {
        ScanItem item = baseItem(artifact.url, artifact.size);
        item.category = platform::L("applications.leftovers.installers.title", "Unused DMG Files");
        std::string kind = artifact.kind;
        // The unsigned char parameter matters, because toupper is undefined for negative values
        // other than EOF.
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // A file without an extension keeps the default subcategory.
        if (!kind.empty())
            item.subCategory = kind;
        item.semanticCategory = "applications.installer_artifact";
        item.semanticValue = artifact.url.lastPathComponent();
        items.push_back(std::move(item));
    }

    ScanEngineResult result;
    // Added with saturation so that huge sizes cannot wrap the total.
    for (const ScanItem& item : items)
        result.totalSize = addSaturating(result.totalSize, item.size);
    result.rootNodes = buildScanTree(items);
    // The count is passed twice: first to choose the singular or plural form, then to fill its
    // %lld.
    result.summaryLine1 = platform::Lpf(
        "applications.scan.summary.item_count", static_cast<long long>(items.size()),
        "%lld application entry", "%lld application entries", static_cast<long long>(items.size()));
    result.summaryLine2 = platform::Lf("applications.scan.summary.cleanable_size", "%@ cleanable",
                                       formatByteCount(result.totalSize));
    // Moved last, since the total, the tree and the count above all read the list.
    result.items = std::move(items);
    return result;
}

}  // namespace brivane
