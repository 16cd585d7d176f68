/*
 * Finds the user's cache folders in four passes and folds repeated findings of one folder into a
 * single item. The passes run in a fixed order: the entries of Library/Caches, the knowledge
 * base's listed folders, its application cache rules, then the marker scan of Application Support.
 * All of them append to one list, and since they can reach the same folder,
 * conservativeDeduplicate has to run last. In the first three passes an item gets its size from
 * measureJunkFolder, its owner, name and container from cachePresentation, and its selection from
 * a path check that a rule can narrow further. Merging takes the presentation from the more
 * informative duplicate and the classification from the more cautious one.
 */
#include "junk/scan/user_cache_scan_task.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "junk/scan/application_support_marker_scanner.h"
#include "junk/scan/cache_owner_name.h"
#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"
#include "scan/app_cache_rule_paths.h"
#include "scan/file_size.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Formats the time elapsed since the given point with two decimals, such as "1.50s", for the trace
// lines. The steady clock keeps a change of the system time from distorting it.
std::string seconds2(SteadyClock::time_point since) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs",
                  std::chrono::duration<double>(SteadyClock::now() - since).count());
    return text;
}

// Orders the content classes by caution: the higher the rank, the more the class counts when
// conservativeDeduplicate merges two findings. Only the order matters, not the distances, so a new
// class has to be placed by how careful a removal should be.
int contentClassRank(RemovalContentClass contentClass) {
    switch (contentClass) {
        case RemovalContentClass::regenerableJunk:
            return 0;
        case RemovalContentClass::userDiscarded:
            return 1;
        case RemovalContentClass::reclaimableArtifact:
            return 2;
        case RemovalContentClass::unknown:
            return 3;
        case RemovalContentClass::userDataDerived:
            return 4;
        case RemovalContentClass::userData:
            return 5;
    }
    // Reached only by a value outside the cases above; it ranks as high as user data, so it cannot
    // weaken a merge.
    return 5;
}

// Rebuilds the path up to the component right after the first marker that has one. With
// "Containers", /Users/a/Library/Containers/com.x/Data gives /Users/a/Library/Containers/com.x.
// Components must equal the marker exactly, including case.
std::optional<platform::FileURL> rootAfter(const std::vector<std::string>& parts,
                                           std::string_view marker) {
    // Stopping one short of the end guarantees that parts[i + 1] exists, so a path ending in the
    // marker yields nothing. Writing i + 1 < size rather than i < size - 1 also keeps an empty
    // list from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] != marker)
            continue;
        std::string path;
        for (std::size_t j = 0; j <= i + 1; ++j)
            path += "/" + parts[j];
        return platform::FileURL(path, true);
    }
    return std::nullopt;
}

std::int64_t countSelected(const std::vector<ScanItem>& items) {
    std::int64_t count = 0;
    for (const auto& item : items)
        count += item.isDefaultSelected ? 1 : 0;
    return count;
}

}  // namespace

// The knowledge base and the adapter are held by reference, so both must outlive the task.
UserCacheScanTask::UserCacheScanTask(bool isResultAutoselectable,
                                     const KnowledgeBase& knowledgeBase, FilesystemAdapter& adapter)
    : isResultAutoselectable_(isResultAutoselectable),
      knowledgeBase_(knowledgeBase),
      adapter_(adapter) {}

// Localised text that also goes into every item built by makeItem and into the "task" field of the
// traces, so both vary with the language.
std::string UserCacheScanTask::name() const {
    return platform::L("junk.scan_task.user_cache_files.name", "User Cache Files");
}

std::optional<platform::FileURL> UserCacheScanTask::containerRoot(const platform::FileURL& url) {
    const auto parts = platform::splitNonEmpty(url.path(), '/');
    // The order of the markers decides, not their position in the path. For
    // /Users/a/Library/Containers/com.x/Data/Library/Application Support/Foo/Cache the root is the
    // Foo folder, although "Containers" comes earlier.
    for (const char* marker : {"Application Support", "Containers", "Group Containers"}) {
        if (auto root = rootAfter(parts, marker))
            return root;
    }
    return std::nullopt;
}

std::string UserCacheScanTask::ownerName(const platform::FileURL& url,
                                         const std::optional<std::string>& hint,
                                         const KnowledgeBase& knowledgeBase) {
    return ownerDisplayName(url, hint, knowledgeBase);
}

std::optional<std::string> UserCacheScanTask::ownerAlias(const std::string& name,
                                                         const KnowledgeBase& knowledgeBase) {
    return cacheOwnerAlias(name, knowledgeBase);
}

UserCacheScanTask::CachePresentation UserCacheScanTask::cachePresentation(
    const platform::FileURL& folder, const std::optional<KnowledgeBase::AppCacheRule>& rule) const {
    return cachePresentation(folder, rule, knowledgeBase_);
}

// With a rule, the owner is the rule's name and a container is always set. Without one, the owner
// is looked up from the folder, and owner and container stay empty when the lookup just returns
// the folder's own name. isBetterPresented relies on those gaps to prefer the more informative of
// two duplicates.
UserCacheScanTask::CachePresentation UserCacheScanTask::cachePresentation(
    const platform::FileURL& folder, const std::optional<KnowledgeBase::AppCacheRule>& rule,
    const KnowledgeBase& knowledgeBase) {
    CachePresentation presentation;
    const std::string name = folder.lastPathComponent();
    if (rule) {
        presentation.subCategory = rule->name;
        // A cache name that is absent or consists of whitespace counts as none, and the folder's
        // own name is shown instead.
        const std::string cacheName =
            rule->cacheName ? platform::trimmingWhitespace(*rule->cacheName) : std::string();
        presentation.displayName = cacheName.empty() ? name : cacheName;
        // Outside the marker folders the parent stands in as container: for a rule matching
        // /Users/a/Library/Caches/Foo/Cache that is /Users/a/Library/Caches/Foo. The branch
        // without a rule falls back to the folder itself.
        presentation.containerURL = containerRoot(folder).value_or(
            platform::FileURL(folder.deletingLastPathComponent().path(), true));
        return presentation;
    }
    const std::string owner = ownerName(folder, std::nullopt, knowledgeBase);
    presentation.displayName = name;
    if (owner != name) {
        presentation.subCategory = owner;
        presentation.containerURL = containerRoot(folder).value_or(folder);
    }
    return presentation;
}

std::vector<std::string> UserCacheScanTask::resolveGlob(const std::string& pattern) {
    return expandGlobPattern(pattern);
}

// Compares in order of weight: having an owner, then having a container, then the longer display
// name in characters, a missing name counting as 0. A full tie returns false, so the earlier
// finding keeps its presentation.
bool UserCacheScanTask::isBetterPresented(const ScanItem& candidate, const ScanItem& incumbent) {
    if (candidate.subCategory.has_value() != incumbent.subCategory.has_value())
        return candidate.subCategory.has_value();
    if (candidate.containerURL.has_value() != incumbent.containerURL.has_value())
        return candidate.containerURL.has_value();
    const auto length = [](const ScanItem& item) {
        return item.displayName ? platform::characterCount(*item.displayName) : 0;
    };
    return length(candidate) > length(incumbent);
}

// Keeps the first finding of each path in place and merges later ones into it. The merged item
// never adds sizes up, since the duplicates describe the same folder.
std::vector<ScanItem> UserCacheScanTask::conservativeDeduplicate(
    const std::vector<ScanItem>& items) {
    std::vector<ScanItem> output;
    // Maps each normalised path to an index in output; a pointer would dangle once push_back
    // reallocates the vector.
    std::map<std::string, std::size_t> positions;
    std::int64_t lost = 0;
    for (const ScanItem& candidate : items) {
        const std::string key =
            platform::standardizePath(platform::expandingTilde(candidate.url.path()));
        const auto [found, inserted] = positions.emplace(key, output.size());
        if (inserted) {
            output.push_back(candidate);
            continue;
        }
        ScanItem& incumbent = output[found->second];
        // The higher rank wins and a tie goes to the candidate. A side without a classification
        // never displaces one that has it.
        std::optional<RemovalClassification> merged = incumbent.classification;
        if (candidate.classification) {
            if (!incumbent.classification ||
                contentClassRank(candidate.classification->contentClass) >=
                    contentClassRank(incumbent.classification->contentClass)) {
                merged = candidate.classification;
            }
        }
        // The merged class decides how much agreement a selection needs: either finding suffices
        // for junk and discarded data, both must agree for a reclaimable artifact, and any other
        // class is deselected. If a selected regenerableJunk item (rank 0) meets a selected
        // userData item (rank 5), the result is userData and unselected. With no classification on
        // either side, one selection is enough.
        const bool eitherSelected = candidate.isDefaultSelected || incumbent.isDefaultSelected;
        bool selected = eitherSelected;
        if (merged) {
            switch (merged->contentClass) {
                case RemovalContentClass::regenerableJunk:
                case RemovalContentClass::userDiscarded:
                    selected = eitherSelected;
                    break;
                case RemovalContentClass::reclaimableArtifact:
                    selected = candidate.isDefaultSelected && incumbent.isDefaultSelected;
                    break;
                default:
                    selected = false;
                    break;
            }
        }
        // The selection can drop only inside the switch above, so merged holds a value here. The
        // counter counts merges, not paths: a third, again selected duplicate of a deselected
        // folder raises it once more.
        if (eitherSelected && !selected) {
            ++lost;
            platform::emitTrace(
                platform::TraceLine("task.dedup.conservativeDeselect")
                    .add("path", candidate.url.path())
                    .add("mergedClass", std::string(rawValue(merged->contentClass))));
        }
        // Has to be a copy, because it may come from the incumbent it then replaces. The better
        // presented item supplies every other field, URL and size included; selection and
        // classification are then overwritten with the merged values.
        ScanItem survivor = isBetterPresented(candidate, incumbent) ? candidate : incumbent;
        survivor.isDefaultSelected = selected;
        survivor.classification = merged;
        incumbent = std::move(survivor);
    }
    if (lost > 0) {
        platform::emitTrace(platform::TraceLine("task.dedup.summary")
                                .add("lostDefaultSelections", lost)
                                .add("items", output.size())
                                .add("duplicates", items.size() - output.size()));
    }
    return output;
}

// Gives each item of the first three passes the same classification, so duplicates among them tie
// in rank. The selection is set after makeJunkItem and therefore overrides whatever that chose.
ScanItem UserCacheScanTask::makeItem(const std::string& path, std::int64_t size,
                                     const CachePresentation& presentation, bool selected) const {
    ScanItem item = makeJunkItem(path, true, size, name(),
                                 regenerableJunkClassification(RemovalReason::userCache));
    item.subCategory = presentation.subCategory;
    item.displayName = presentation.displayName;
    item.containerURL = presentation.containerURL;
    item.isDefaultSelected = selected;
    return item;
}

// The order of the passes shows in the result: a folder keeps the position of its first finding,
// and on equal presentation also that finding's name and container. Cancellation is checked before
// each folder, because measuring one can take long.
std::vector<ScanItem> UserCacheScanTask::scan(const ScanProgress& progress) {
    const auto start = SteadyClock::now();
    const std::string taskName = name();
    std::vector<ScanItem> items;

    const std::string caches = platform::homePath("Library/Caches");
    if (directoryExists(caches)) {
        const auto phaseStart = SteadyClock::now();
        // A folder that cannot be listed is treated as empty, so the later passes still run.
        const auto entries = listFolderForScan(caches, true)
                                 .value_or(std::vector<platform::DirectoryListingEntry>{});
        platform::emitTrace(platform::TraceLine("task.phase.start")
                                .add("task", taskName)
                                .add("phase", "userCaches")
                                .add("entries", entries.size()));
        const auto& predicate = *KnowledgeBasePredicate::defaultInstance();
        for (const auto& entry : entries) {
            throwIfScanCancelled();
            // Both filters come before the measurement, so a rejected or out-of-scope entry costs
            // no walk through its contents.
            if (predicate.evaluate(platform::FileURL(entry.path)) == PredicateResult::reject)
                continue;
            if (isOutOfJunkScope(entry.path))
                continue;
            const std::int64_t size = measureJunkFolder(adapter_, entry.path, progress);
            if (size < 1)
                continue;
            items.push_back(makeItem(entry.path, size,
                                     cachePresentation(platform::FileURL(entry.path, true)),
                                     isDefaultSelectablePath(entry.path)));
        }
        platform::emitTrace(platform::TraceLine("task.phase.finish")
                                .add("task", taskName)
                                .add("phase", "userCaches")
                                .add("elapsed", seconds2(phaseStart))
                                .add("items", items.size()));
    }

    {
        const auto phaseStart = SteadyClock::now();
        // Remembered so that the closing trace reports what this pass added, not the running
        // total.
        const std::size_t before = items.size();
        platform::emitTrace(platform::TraceLine("task.phase.start")
                                .add("task", taskName)
                                .add("phase", "knowledgeBase")
                                .add("paths", knowledgeBase_.userCachePaths.size()));
        // A folder listed here may already have been found in Library/Caches; it is then measured
        // and added again, and the final merge joins the two.
        for (const std::string& listed : knowledgeBase_.userCachePaths) {
            throwIfScanCancelled();
            const std::string path = platform::expandingTilde(listed);
            if (!directoryExists(path))
                continue;
            const std::int64_t size = measureJunkFolder(adapter_, path, progress);
            if (size < 1)
                continue;
            items.push_back(makeItem(path, size, cachePresentation(platform::FileURL(path, true)),
                                     isDefaultSelectablePath(path)));
        }
        platform::emitTrace(platform::TraceLine("task.phase.finish")
                                .add("task", taskName)
                                .add("phase", "knowledgeBase")
                                .add("elapsed", seconds2(phaseStart))
                                .add("itemsAdded", items.size() - before));
    }

    {
        const auto phaseStart = SteadyClock::now();
        const std::size_t before = items.size();
        platform::emitTrace(platform::TraceLine("task.phase.start")
                                .add("task", taskName)
                                .add("phase", "targeted")
                                .add("paths", knowledgeBase_.appCacheRules.size()));
        for (const auto& rule : knowledgeBase_.appCacheRules) {
            throwIfScanCancelled();
            // The expanded pattern serves the traces and the cache location test below; the glob
            // is resolved from the rule's path as declared.
            const std::string pattern = platform::expandingTilde(rule.path);
            const std::vector<std::string> matches = resolveGlob(rule.path);
            if (matches.empty()) {
                platform::emitTrace(
                    platform::TraceLine("task.targeted.miss").add("pattern", pattern));
                continue;
            }
            if (matches.size() != 1) {
                platform::emitTrace(platform::TraceLine("task.targeted.glob")
                                        .add("pattern", pattern)
                                        .add("matches", matches.size()));
            }
            // The declared pattern, not the match, must name a cache location.
            bool declaredIsCache = false;
            // One matching expression is enough. The answer depends on the pattern alone, so it is
            // worked out once and holds for every match of the rule.
            for (const auto& regex : cacheLocationRegexes()) {
                if (regex.search(pattern)) {
                    declaredIsCache = true;
                    break;
                }
            }
            for (const std::string& match : matches) {
                throwIfScanCancelled();
                const std::string path = platform::expandingTilde(match);
                if (!directoryExists(path))
                    continue;
                const std::int64_t size = measureJunkFolder(adapter_, match, progress);
                if (size < 1)
                    continue;
                // All three must hold, so a rule can withhold the selection but not force it. A
                // rule that declares itself selected while its pattern names no cache location
                // still yields the item, unselected.
                const bool selected =
                    isDefaultSelectablePath(match) && rule.defaultSelected && declaredIsCache;
                platform::emitTrace(platform::TraceLine("task.targeted.resolve")
                                        .add("rule", rule.name)
                                        .add("declared", rule.defaultSelected)
                                        .add("resolved", selected)
                                        .add("path", match));
                items.push_back(makeItem(
                    path, size, cachePresentation(platform::FileURL(path, true), rule), selected));
            }
        }
        platform::emitTrace(platform::TraceLine("task.phase.finish")
                                .add("task", taskName)
                                .add("phase", "targeted")
                                .add("elapsed", seconds2(phaseStart))
                                .add("itemsAdded", items.size() - before));
    }

    {
        const auto phaseStart = SteadyClock::now();
        const std::size_t before = items.size();
        platform::emitTrace(platform::TraceLine("task.phase.start")
                                .add("task", taskName)
                                .add("phase", "applicationSupportMarkers"));
        const ApplicationSupportMarkerScanner markers(
            platform::FileURL(platform::homePath("Library/Application Support"), true), adapter_,
            knowledgeBase_);
        auto found = markers.scan(taskName, progress);
        // Moves the items out of found, which must not be read afterwards.
        items.insert(items.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
        platform::emitTrace(platform::TraceLine("task.phase.finish")
                                .add("task", taskName)
                                .add("phase", "applicationSupportMarkers")
                                .add("elapsed", seconds2(phaseStart))
                                .add("itemsAdded", items.size() - before));
    }

    // Counted before merging, so the two totals in the summary can differ without any selection
    // being lost: two selected findings of one folder count 2 before and 1 after.
    const std::int64_t selectedBefore = countSelected(items);
    // Leaves items untouched, which the duplicate count below needs: 5 findings merged into 4 give
    // 1 duplicate.
    std::vector<ScanItem> deduplicated = conservativeDeduplicate(items);
    platform::emitTrace(platform::TraceLine("task.summary")
                            .add("task", taskName)
                            .add("elapsed", seconds2(start))
                            .add("items", deduplicated.size())
                            .add("duplicates", items.size() - deduplicated.size())
                            .add("preDedupDefaultTrue", selectedBefore)
                            .add("postDedupDefaultTrue", countSelected(deduplicated)));
    return deduplicated;
}

}  // namespace brivane
