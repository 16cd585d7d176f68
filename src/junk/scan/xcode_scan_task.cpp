/*
 * Lists what Xcode leaves in its known folders, one item for each direct child of each target
 * folder. The targets come from a table, defaultTargets, that pairs a folder with a category, a
 * default selection and, for DerivedData, excluded names and an age rule. For every target that
 * exists, scan lists the children through urlsForTarget, drops excluded and rejected ones,
 * measures the rest and asks defaultSelection whether to preselect them. There is no merging of
 * duplicates at the end, so the table itself has to keep nested targets from being counted twice.
 */
#include "junk/scan/xcode_scan_task.h"

#include <sys/stat.h>

#include <cstdio>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_times.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Elapsed time with two decimals for the traces, taken from the steady clock so that a change of
// the system time does not affect it.
std::string xcodeSeconds2(SteadyClock::time_point since) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs",
                  std::chrono::duration<double>(SteadyClock::now() - since).count());
    return text;
}

// Shared by several targets so that their items carry the same subcategory text.
std::string xcodeCache() {
    return platform::L("junk.scan_task.xcode.category.cache", "Xcode Cache");
}

std::string deviceLogs() {
    return platform::L("junk.scan_task.xcode.category.ios_device_logs", "iOS Device Logs");
}

// Sets the three fields every target needs; the mode, the excluded names and the per-item rule
// keep the defaults of Target.
XcodeScanTask::Target target(std::string path, std::string category, bool selected) {
    XcodeScanTask::Target made;
    made.path = std::move(path);
    made.category = std::move(category);
    made.defaultSelected = selected;
    return made;
}

}  // namespace

// The argument is ignored and every mode gives the same word, so a further mode would be traced
// under this name until it gets its own.
std::string_view rawValue(XcodeScanTask::TargetMode) {
    return "directChildren";
}

// Inside the parentheses, targets is the parameter, not the member of the same name that is being
// initialised.
XcodeScanTask::XcodeScanTask(std::vector<Target> targets, FilesystemAdapter& adapter)
    : targets(std::move(targets)), adapter_(adapter) {}

// The flag in each row is the starting selection: caches, logs and derived data begin selected,
// device support and archives unselected. Paths keep their tilde until scan expands them.
std::vector<XcodeScanTask::Target> XcodeScanTask::defaultTargets() {
    Target derived = target("~/Library/Developer/Xcode/DerivedData", "Derived Data", true);
    // These four folders lie inside DerivedData but are also targets of their own further down.
    // Without the exclusion each would appear once as a whole and again through its children,
    // counting the same bytes twice. A name added to or removed from one list needs the same
    // change in the other.
    derived.excludedChildNames = {"ModuleCache.noindex", "SDKStatCaches.noindex",
                                  "SymbolCache.noindex", "CompilationCache.noindex"};
    // Replaces the fixed flag for each child of DerivedData: one modified less than two days ago
    // is listed but not preselected.
    derived.perItemRule = StaleByDaysSinceModified{2.0};
    return {
        derived,
        target("~/Library/Developer/Xcode/iOS DeviceSupport", "iOS Device Support", false),
        target("~/Library/Developer/Xcode/macOS DeviceSupport", "macOS Device Support", false),
        target("~/Library/Developer/Xcode/tvOS DeviceSupport", "tvOS Device Support", false),
        target("~/Library/Developer/Xcode/watchOS DeviceSupport", "watchOS Device Support", false),
        target("~/Library/Developer/Xcode/Archives", "Xcode Archives", false),
        target("~/Library/Developer/Xcode/iOS Device Logs", deviceLogs(), true),
        target("~/Library/Developer/Xcode/DeviceLogs", deviceLogs(), true),
        target("~/Library/Developer/Xcode/DerivedData/ModuleCache.noindex", "Module Cache", true),
        target("~/Library/Developer/Xcode/DerivedData/SDKStatCaches.noindex", xcodeCache(), true),
        target("~/Library/Developer/Xcode/DerivedData/SymbolCache.noindex", xcodeCache(), true),
        target("~/Library/Developer/Xcode/DerivedData/CompilationCache.noindex", xcodeCache(),
               true),
        target("~/Library/Developer/Xcode/DocumentationCache",
               platform::L("junk.scan_task.xcode.category.documentation_cache",
                           "Xcode Documentation Cache"),
               true),
        target("~/Library/Caches/com.apple.dt.Xcode", xcodeCache(), true),
        target("~/Library/Developer/CoreSimulator/Caches", xcodeCache(), true),
    };
}

std::string XcodeScanTask::name() const {
    return platform::L("junk.cleanup.category.xcode_junk.title", "Xcode Junk");
}

// Returns no value when the folder cannot be listed and an empty list when it has no children. The
// traces keep the two apart as -1 and 0, while scan finds nothing to do in either case. The mode
// is traced but does not influence the listing.
std::optional<std::vector<std::string>> XcodeScanTask::urlsForTarget(const Target& target,
                                                                     const std::string& folder) {
    platform::emitTrace(platform::TraceLine("xcode.urlsForTarget")
                            .add("mode", rawValue(target.mode))
                            .add("path", folder));
    const auto entries = listFolderForScan(folder, true);
    platform::emitTrace(
        platform::TraceLine("xcode.urlsForTarget.direct")
            .add("path", folder)
            .add("count", entries ? static_cast<long long>(entries->size()) : -1LL));
    if (!entries)
        return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& entry : *entries)
        paths.push_back(entry.path);
    return paths;
}

// An age rule overrides the target's flag rather than adding to it, and the path check has the
// last word in every case. If the file status cannot be read, the target's flag stands.
bool XcodeScanTask::defaultSelection(const std::string& path, const Target& target) {
    bool selected = target.defaultSelected;
    if (const auto* stale = std::get_if<StaleByDaysSinceModified>(&target.perItemRule)) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) {
            // For a folder this is its own modification time, which changes when entries directly
            // inside it are added, removed or renamed, not when a file deeper down is written.
            const auto modified = platform::fileTimesOf(status).modification;
            // File times are wall clock times, so the wall clock is needed here, unlike for the
            // deadlines in scan. A time in the future gives a negative age and leaves the item
            // unselected.
            const double age =
                std::chrono::duration<double>(platform::wallNow() - modified).count();
            // Two days are 172800 seconds: a child modified 47 hours ago (169200) stays
            // unselected, one modified exactly 48 hours ago is selected.
            selected = age >= stale->days * 24 * 3600;
        }
    }
    return selected && isDefaultSelectablePath(path);
}

// Works through the targets in table order, so the items come out grouped by target. Cancellation
// is checked before each target, before each child and after each folder measurement; when it
// throws, the items collected so far are lost.
std::vector<ScanItem> XcodeScanTask::scan(const ScanProgress& progress) {
    const auto start = SteadyClock::now();
    platform::emitTrace(platform::TraceLine("xcode.scan.begin").add("targets", targets.size()));
    const std::string group = systemJunkGroupName();
    const std::string category = name();
    const auto& predicate = *KnowledgeBasePredicate::defaultInstance();
    std::vector<ScanItem> items;
    std::int64_t bytes = 0;
    for (const Target& target : targets) {
        throwIfScanCancelled();
        const std::string folder = platform::expandingTilde(target.path);
        platform::emitTrace(platform::TraceLine("xcode.target.begin")
                                .add("category", target.category)
                                .add("path", folder)
                                .add("defaultSelected", target.defaultSelected)
                                .add("mode", rawValue(target.mode)));
        // Most of these folders need not exist on a given machine, so a missing one is traced and
        // passed over, not treated as a failure.
        if (!directoryExists(folder)) {
            platform::emitTrace(platform::TraceLine("xcode.target.skip")
                                    .add("category", target.category)
                                    .add("path", folder)
                                    .add("reason", "missing_or_not_directory"));
            continue;
        }
        const auto children = urlsForTarget(target, folder);
        platform::emitTrace(
            platform::TraceLine("xcode.target.children")
                .add("category", target.category)
                .add("path", folder)
                .add("count", children ? static_cast<long long>(children->size()) : -1LL));
        // A failed listing becomes an empty list here, so the target still reaches its finish
        // trace.
        for (const std::string& child : children.value_or(std::vector<std::string>{})) {
            throwIfScanCancelled();
            const platform::FileURL url(child);
            const auto skip = [&](const char* reason) {
                platform::emitTrace(platform::TraceLine("xcode.item.skip")
                                        .add("category", target.category)
                                        .add("path", child)
                                        .add("reason", reason));
            };
            // Compares the whole last component, before the predicate is asked and before anything
            // is measured.
            if (target.excludedChildNames.contains(url.lastPathComponent())) {
                skip("excludedChildName");
                continue;
            }
            if (predicate.evaluate(url) == PredicateResult::reject) {
                skip("whitelist");
                continue;
            }
            const bool isDirectory = directoryExists(child);
            const auto itemStart = SteadyClock::now();
            platform::emitTrace(platform::TraceLine("xcode.item.begin")
                                    .add("category", target.category)
                                    .add("path", child)
                                    .add("isDirectory", isDirectory));
            std::int64_t size = 0;
            if (isDirectory) {
                // The deadline is computed anew for each child, so one huge folder cannot use up
                // the time of those after it. It uses the monotonic clock, which a change of the
                // system time does not move.
                const DirectoryMeasurement measured = adapter_.measureSize(
                    child, ScanOptions(45), platform::monotonicNow() + kEntryDeadline, progress);
                // Checked again at once, so that a size returned by a measurement that was
                // cancelled midway never ends up in an item.
                throwIfScanCancelled();
                // Running out of time does not drop the child: it is listed with the bytes counted
                // so far, so its size may be too low.
                if (measured.timedOut) {
                    platform::emitTrace(platform::TraceLine("xcode.item.deadline")
                                            .add("category", target.category)
                                            .add("path", child)
                                            .add("partialSize", measured.bytes));
                }
                platform::emitTrace(platform::TraceLine("xcode.item.strategy")
                                        .add("category", target.category)
                                        .add("strategy", measurementStrategyName(measured.strategy))
                                        .add("files", measured.itemCount)
                                        .add("timedOut", measured.timedOut));
                size = measured.bytes;
            } else {
                // A plain file needs no walk. Progress is reported here because the adapter, which
                // receives the callback for folders, is not involved; the callback may be empty
                // and is tested first.
                size = allocatedFileSize(url);
                if (progress)
                    progress(child);
            }
            platform::emitTrace(platform::TraceLine("xcode.item.sized")
                                    .add("category", target.category)
                                    .add("path", child)
                                    .add("size", size)
                                    .add("elapsed", xcodeSeconds2(itemStart)));
            // Also drops a folder whose measurement timed out before it had counted a single byte.
            if (size < 1) {
                skip("zero_size");
                continue;
            }
            ScanItem item;
            item.url = platform::FileURL(child, isDirectory);
            item.size = size;
            item.group = group;
            item.category = category;
            item.subCategory = target.category;
            item.isDefaultSelected = defaultSelection(child, target);
            // Rejected children have already left the loop; every other answer of the predicate is
            // recorded as accepted.
            item.predicateResult = PredicateResult::accept;
            // The same for every target, from derived data to archives; items of different targets
            // are told apart by subcategory and selection.
            item.classification = RemovalClassification{
                RemovalContentClass::reclaimableArtifact, Recoverability::userMustReacquire,
                RemovalReason::xcodeDerivedData, ClassificationConfidence::high};
            // Feeds nothing but the closing trace; saturating keeps a huge sum from overflowing
            // the signed total.
            bytes = addSaturating(bytes, size);
            items.push_back(std::move(item));
        }
        // The count covers all targets so far, so one target's share is the difference from the
        // previous finish line.
        platform::emitTrace(platform::TraceLine("xcode.target.finish")
                                .add("category", target.category)
                                .add("cumulativeItems", items.size()));
    }
    platform::emitTrace(platform::TraceLine("xcode.scan.finish")
                            .add("elapsed", xcodeSeconds2(start))
                            .add("items", items.size())
                            .add("bytes", bytes));
    return items;
}

}  // namespace brivane
