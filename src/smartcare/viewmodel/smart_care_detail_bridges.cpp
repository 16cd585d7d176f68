/*
 * Connects Smart Care's modules to the detail screens that edit them. A module's id picks the
 * screen; the screen's selection is then seeded from the scan tree's selected leaves and, after
 * editing, turned back into a set of paths. Performance and applications match by path because
 * their reports have ids of their own, while the clutter works on file URLs directly. Junk needs
 * no such conversion, as its manager edits the module's own nodes.
 */
#include "smartcare/viewmodel/smart_care_detail_bridges.h"

#include "clutter/viewmodel/clutter_vocabulary.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "smartcare/scan_result_selection.h"

namespace brivane {

using platform::L;

SmartCareDetailRoute smartCareDetailRoute(std::string_view id) {
    if (id == "junk")
        return SmartCareDetailRoute::junk;
    if (id == "performance")
        return SmartCareDetailRoute::performance;
    if (id == "apps")
        return SmartCareDetailRoute::applications;
    if (id == "clutter")
        return SmartCareDetailRoute::clutter;
    // Ids are compared exactly, so any other id, including an empty one, opens the general scan
    // detail.
    return SmartCareDetailRoute::scanDetail;
}

std::set<std::string> selectedLeafPaths(const ScanEngineResult& result) {
    std::set<std::string> paths;
    // Paths are standardized so that two spellings of one place compare equal; whoever looks a
    // path up in this set has to use the same form. Leaves without a path are left out.
    for (const auto& leaf : selectedLeafNodes(result)) {
        if (leaf->path())
            paths.insert(platform::standardizePath(*leaf->path()));
    }
    return paths;
}

// ---- junk --------------------------------------------------------------------------------

JunkCleanupManagerCategory smartCareJunkCategory(const JunkCleanupViewModel& model) {
    // The first category with items wins, in the order of the list, so the manager does not open
    // on an empty page while another has something to show. With no items at all it is system
    // junk.
    for (const auto category : allJunkCleanupManagerCategories()) {
        if (model.itemCount(category) > 0)
            return category;
    }
    return JunkCleanupManagerCategory::systemJunk;
}

void fillSmartCareJunkDetail(JunkCleanupViewModel& model, const AnyScannerModule& module) {
    // The result's nodes are shared: an edit in the manager is the module's edit.
    model.adoptScanResult(module.scanResult() ? *module.scanResult() : model.result());
    // Comes after adoptScanResult because smartCareJunkCategory asks the model for its item
    // counts. Without a scan result the model is given its own result again and opens on system
    // junk.
    model.focusManager(module.scanResult() ? smartCareJunkCategory(model)
                                           : JunkCleanupManagerCategory::systemJunk);
}

bool SmartCareSummaryRefresh::refresh(AnyScannerModule& module) {
    if (done_)
        return false;
    // Set before the call, so a refresh that leads back here returns false instead of running
    // twice. The flag is not cleared here: one object refreshes the summary once, and only that
    // first call returns true.
    done_ = true;
    module.refreshResultSummary();
    return true;
}

// ---- performance -------------------------------------------------------------------------

PerformanceOptimizationReport SmartCarePerformanceDetail::makeReportFromScanItems(
    const std::vector<ScanItem>& items, platform::WallTime now) {
    PerformanceOptimizationReport report;
    report.generatedAt = now;
    report.maintenanceTasks.reserve(items.size());
    for (const ScanItem& item : items) {
        PerformanceTask::Parameters p;
        // The title has to be settled first, because the kind is read from it and the capability
        // and help text follow from the kind. An item without a category goes by its file name.
        p.title = item.category.empty() ? item.url.lastPathComponent() : item.category;
        p.kind = taskKind(p.title);
        p.capabilityID = capabilityID(p.kind);
        p.subtitle = helpText(p.kind);
        p.targetPath = item.url.path();
        p.appName = item.subCategory;
        p.safetyDecision = PerformanceSafetyDecision::allowManual();
        p.availability = PerformanceTaskAvailability::available();
        p.risk = PerformanceRiskLevel::low;
        p.runtimeState = LaunchdRuntimeState::unknown();
        // The scan's default choice is kept on the task; seedSelection falls back to it when the
        // result has no tree.
        p.isSelected = item.isDefaultSelected;
        report.maintenanceTasks.emplace_back(std::move(p));
    }
    return report;
}

PerformanceTaskKind SmartCarePerformanceDetail::taskKind(std::string_view title) {
    const auto has = [title](std::string_view part) {
        // An empty part never matches, so a translation that came back empty cannot claim every
        // title.
        return !part.empty() && platform::caseInsensitiveContains(title, part);
    };
    // The first match wins, so the order matters. "Clear Font Caches" passes the tests above and
    // ends at the font caches, but a title with both "index" and "font" is taken as Spotlight. The
    // localized title is tried along with plain English words, so titles in either language are
    // recognised.
    if (has("dns"))
        return PerformanceTaskKind::flushDNS;
    if (has(L("performance.capability.purgeable_space.title", "Release Purgeable Space")) ||
        has("purgeable"))
        return PerformanceTaskKind::releasePurgeableSpace;
    if (has(L("performance.capability.spotlight.title", "Reindex Spotlight")) || has("spotlight") ||
        has("index"))
        return PerformanceTaskKind::reindexSpotlight;
    if (has(L("performance.capability.font_caches.title", "Clear Font Caches")) || has("font"))
        return PerformanceTaskKind::clearFontCaches;
    return PerformanceTaskKind::maintenance;
}

std::string SmartCarePerformanceDetail::helpText(PerformanceTaskKind kind) {
    switch (kind) {
        case PerformanceTaskKind::flushDNS:
            return L("performance.task.flush_dns.help",
                     "macOS keeps a local cache of resolved DNS queries for a period of time set "
                     "by DNS servers, but sometimes you may need to reset it immediately. For "
                     "example, reset it after a project on a server changes or a new one is "
                     "added.");
        case PerformanceTaskKind::releasePurgeableSpace:
            return L("performance.task.release_purgeable_space.help",
                     "macOS identifies purgeable space as data that can be safely removed when "
                     "more storage is needed. This usually includes cache files, temporary "
                     "files, and files that can be downloaded or recreated again.\n\nDeleting "
                     "these files does not affect critical files or normal application "
                     "operation.");
        case PerformanceTaskKind::reindexSpotlight:
            return L("performance.task.reindex_spotlight.help",
                     "This task fully reindexes the Mac\u2019s main search engine to improve "
                     "performance and accuracy. It should be run occasionally so Spotlight search "
                     "stays efficient for your search needs. Search may be unavailable in some "
                     "apps while reindexing.");
        case PerformanceTaskKind::clearFontCaches:
            return L("performance.capability.font_caches.subtitle.available",
                     "Rebuilds font lookup databases. Fonts may appear a little slower the first "
                     "time, then return to normal. No font files are deleted.");
        // Plain maintenance, the kind given to titles that taskKind does not recognise, gets the
        // general text.
        default:
            return L("smart_care.module_detail.performance.task.subtitle.default",
                     "A system maintenance task that can be run from Smart Care.");
    }
}

std::set<platform::Uuid> SmartCarePerformanceDetail::seedSelection(
    const PerformanceOptimizationReport& report, const ScanEngineResult& result) {
    std::set<platform::Uuid> selected;
    // A tree, once there is one, decides alone: if none of its leaves is selected, nothing is
    // selected here, whatever the tasks' own defaults say. Only a result without root nodes uses
    // those defaults.
    const bool byTree = !result.rootNodes.empty();
    const std::set<std::string> paths =
        byTree ? selectedLeafPaths(result) : std::set<std::string>{};
    for (const PerformanceTask& task : report.maintenanceTasks) {
        const bool on = byTree ? paths.contains(platform::standardizePath(task.targetPath()))
                               : task.isSelected();
        if (on)
            selected.insert(task.id());
    }
    return selected;
}

std::set<std::string> SmartCarePerformanceDetail::selectedPaths(
    const PerformanceOptimizationReport& report, const std::set<platform::Uuid>& selected) {
    std::set<std::string> paths;
    for (const PerformanceTask& task : report.maintenanceTasks) {
        // Goes through the report's tasks, so an id that is not in the report adds nothing, and
        // tasks with the same target path give one entry.
        if (selected.contains(task.id()))
            paths.insert(platform::FileURL(task.targetPath()).path());
    }
    return paths;
}

// ---- applications ------------------------------------------------------------------------

std::set<std::string> SmartCareApplicationsDetail::seedSelection(const ApplicationsReport& report,
                                                                 const ScanEngineResult& result) {
    std::set<std::string> selected;
    const bool byTree = !result.rootNodes.empty();
    const std::set<std::string> paths =
        byTree ? selectedLeafPaths(result) : std::set<std::string>{};
    for (const AvailableUpdate& update : report.updates) {
        // Without a tree every update starts selected, even one without an app URL. With a tree an
        // update needs a URL whose path is among the selected leaves; one without a URL cannot be
        // matched and starts off.
        if (!byTree || (!update.appURL.isEmpty() && paths.contains(update.appURL.path())))
            selected.insert(update.id());
    }
    return selected;
}

std::set<std::string> SmartCareApplicationsDetail::selectedPaths(
    const ApplicationsReport& report, const std::set<std::string>& selectedUpdateIDs) {
    std::set<std::string> paths;
    for (const AvailableUpdate& update : report.updates) {
        // An update without an app URL has no path to give, so selecting it leaves no trace in
        // this set.
        if (selectedUpdateIDs.contains(update.id()) && !update.appURL.isEmpty())
            paths.insert(platform::standardizePath(update.appURL.path()));
    }
    return paths;
}

// ---- clutter -----------------------------------------------------------------------------

std::set<platform::FileURL> SmartCareClutterDetail::seedSelection(const ScanEngineResult& result) {
    std::set<platform::FileURL> urls;
    // There is no fallback as in the other two: a result without selected items gives an empty
    // selection. Items with equal URLs become one entry.
    for (const ScanItem& item : selectedItems(result))
        urls.insert(item.url);
    return urls;
}

std::set<std::string> SmartCareClutterDetail::selectedPaths(
    const std::set<platform::FileURL>& urls) {
    // Held in a local because both iterators below must come from the same vector. Building the
    // set sorts the paths and merges URLs that standardize to the same one.
    const std::vector<std::string> paths = standardizedPaths(urls);
    return {paths.begin(), paths.end()};
}

}  // namespace brivane
