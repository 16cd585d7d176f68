/*
 * Removes junk and simulator runtimes, moves clutter files to the Trash, and turns what happened
 * into totals and log rows. removeJunkItems and trashClutterItems are coroutines that hand their
 * blocking work to a background queue, with the inputs kept alive by shared pointers. The junk
 * path builds a plan, runs it, then traces the report back to the user's findings by standardized
 * path. The clutter path checks each file just before its own move. A stop on that path throws
 * CancellationError while nothing is counted yet; after that it returns the partial totals marked
 * as cancelled.
 */
#include "smartcare/smart_care_clean_actions.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <thread>

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/removal/junk_removal_executor.h"
#include "junk/removal/junk_removal_planner.h"
#include "platform/core/file_url.h"
#include "platform/fs/trash.h"
#include "platform/text/localization.h"
#include "scan/deletion_safety_guard.h"
#include "scan/knowledge_base.h"

namespace brivane {
namespace {

constexpr const char* kSimulatorRuntimeCategory = "simulator.runtime";
constexpr auto kSimctlCommandTimeout = std::chrono::seconds(60);
constexpr auto kSimctlListingTimeout = std::chrono::seconds(20);

// Decides the route of an item in removeJunkItems: a runtime is deleted by its identifier,
// anything else by its path through the removal plan.
bool isRuntimeItem(const ScanItem& item) {
    return item.semanticCategory && *item.semanticCategory == kSimulatorRuntimeCategory;
}

std::string failedReason() {
    return platform::L("smart_care.cleaning_log.failed", "Failed");
}

std::string protectedDetail() {
    return platform::L("smart_care.cleaning_log.protected_detail",
                       "Protected — Brivane skipped this item for safety.");
}

CleaningLogEntry fileRow(const platform::FileURL& url, const std::string& name, std::string detail,
                         CleaningOutcome outcome) {
    CleaningLogEntry row;
    row.iconHint = FileIcon{url};
    row.name = name;
    row.detail = std::move(detail);
    row.outcome = std::move(outcome);
    return row;
}

// The path with its folders' links resolved, so a link on the way cannot lead outside.
std::string resolvedParentPath(const std::string& path) {
    const platform::FileURL url(path);
    const auto parent = url.deletingLastPathComponent().resolvingSymlinksInPathStrictly();
    if (!parent)
        return {};
    // Only the folders are resolved; the last component is put back as it was. With /a/l/f, where
    // l links to /b, the result is /b/f. An empty result means the parent could not be resolved,
    // and the caller must refuse the file.
    return parent->appendingPathComponent(url.lastPathComponent()).path();
}

}  // namespace

// A stop can come from the run's token, which may be null, or from the cancellation of the current
// task. The blocking workers below look at the token alone.
bool isStopRequested(const SharedToken& token) {
    return (token && token->isCancelled()) || isCurrentTaskCancelled();
}

// Looks for a stop on both sides of the sleep, so one that arrives during the pause still ends in
// CancellationError and not in an empty success.
Async<void> emptyActionPause(SharedToken token) {
    if (isStopRequested(token))
        throw CancellationError();
    co_await sleepFor(kEmptyActionPause);
    if (isStopRequested(token))
        throw CancellationError();
}

// The order of the four passes matters because of the row limit: failures go in first and
// protected items last, so a long report loses its protected rows before its failures. The totals
// are counted elsewhere and do not depend on these rows.
std::vector<CleaningLogEntry> junkRemovalLogRows(const JunkRemovalExecutionReport& report) {
    std::vector<CleaningLogEntry> rows;
    auto add = [&rows](CleaningLogEntry row) {
        if (rows.size() < kJunkLogRowLimit)
            rows.push_back(std::move(row));
    };
    // A folder skipped because it covers a rejected descendant is shown as failed, in step with
    // countJunkFindings, which puts it under failed too.
    for (const auto& skipped : report.plan.skippedItems) {
        if (skipped.reason == JunkRemovalSkipReason::coversRejectedDescendant) {
            add(fileRow(skipped.url, skipped.displayName, skipped.detail,
                        CleaningOutcome::failed(failedReason())));
        }
    }
    for (const auto& failure : report.userVisibleFailures()) {
        add(fileRow(failure.url, failure.displayName,
                    failure.message.value_or(
                        platform::L("smart_care.cleaning_log.delete_failed", "Deletion failed")),
                    CleaningOutcome::failed(failedReason())));
    }
    for (const auto& kept : report.protectedItems()) {
        add(fileRow(kept.url, kept.displayName, kept.message.value_or(protectedDetail()),
                    CleaningOutcome::skipped()));
    }
    // Safety rejections from planning never ran, so they are read from the plan and not from the
    // outcomes. An item covered by a planned parent gets no row here.
    for (const auto& skipped : report.plan.skippedItems) {
        if (skipped.reason == JunkRemovalSkipReason::safetyRejected) {
            add(fileRow(skipped.url, skipped.displayName, skipped.detail,
                        CleaningOutcome::skipped()));
        }
    }
    return rows;
}

// Puts each finding into at most one bucket. Findings and outcomes do not match one to one: a
// finding may be removed in several pieces, or along with a planned folder above it. The search
// therefore looks at the path itself, then below it, then above it. A finding for which no outcome
// turns up is left out of all the counts.
JunkFindingCounts countJunkFindings(const std::vector<ScanItem>& findings,
                                    const JunkRemovalExecutionReport& report) {
    std::map<std::string, JunkRemovalSkipReason> refused;
    for (const auto& skipped : report.plan.skippedItems) {
        // A finding covered by a planned parent was not refused; the parent's outcome speaks for
        // it in the upward search below.
        if (skipped.reason != JunkRemovalSkipReason::coveredByPlannedParent)
            refused.emplace(platform::standardizePath(skipped.url.path()), skipped.reason);
    }
    // A multimap, because several outcomes may carry the same standardized path and each must be
    // heard.
    std::multimap<std::string, JunkRemovalOutcomeKind> outcomes;
    for (const auto& outcome : report.itemOutcomes)
        outcomes.emplace(platform::standardizePath(outcome.url.path()), outcome.kind);

    JunkFindingCounts counts;
    for (const ScanItem& finding : findings) {
        const std::string path = platform::standardizePath(finding.url.path());
        // A refusal in the plan settles the finding at once, whatever ran near it.
        if (const auto it = refused.find(path); it != refused.end()) {
            if (it->second == JunkRemovalSkipReason::safetyRejected)
                counts.protectedCount += 1;
            else
                counts.failed += 1;
            continue;
        }
        // allGone starts true and is lowered by the first outcome of another kind, so it means
        // something only together with ran.
        bool ran = false, failed = false, kept = false, allGone = true;
        const auto note = [&](JunkRemovalOutcomeKind kind) {
            ran = true;
            failed = failed || isUserVisibleFailure(kind);
            kept = kept || isProtectionOutcome(kind);
            allGone = allGone && kind == JunkRemovalOutcomeKind::alreadyGone;
        };
        // What ran at the finding or inside it (the pieces around a kept finding) ...
        const auto [first, last] = outcomes.equal_range(path);
        for (auto it = first; it != last; ++it)
            note(it->second);
        // The trailing slash keeps siblings out: /a/b looks for /a/b/ and so does not take in
        // /a/bc. Keys with a common prefix lie together in the sorted map, so the loop can start
        // at lower_bound and end at the first key without it.
        const std::string inside = path == "/" ? "/" : path + "/";
        for (auto it = outcomes.lower_bound(inside);
             it != outcomes.end() && it->first.starts_with(inside); ++it)
            note(it->second);
        // ... or the planned folder holding it.
        for (std::string parent = path; !ran && parent != "/";) {
            // Climbs one folder at a time, for example /a/b/c, /a/b, /a, then /. The nearest
            // folder with an outcome ends the climb, because note sets ran. A path without a slash
            // ends it as well.
            const std::size_t slash = parent.rfind('/');
            if (slash == std::string::npos)
                break;
            parent = slash == 0 ? std::string("/") : parent.substr(0, slash);
            const auto [first, last] = outcomes.equal_range(parent);
            for (auto it = first; it != last; ++it)
                note(it->second);
        }
        // The worst outcome decides. A finding removed in three pieces, one of which failed,
        // counts once as failed and adds no bytes. Already gone needs every piece to have been
        // gone; a mix of gone and removed counts as removed.
        if (failed)
            counts.failed += 1;
        else if (kept)
            counts.protectedCount += 1;
        else if (ran && allGone)
            counts.alreadyGone += 1;
        else if (ran) {
            counts.removed += 1;
            // The size the scan gave the whole finding, not a measured amount.
            counts.removedBytes += finding.size;
        }
    }
    return counts;
}

// Blocks for the whole removal, so removeJunkItems runs it in the background. The runtime figures
// belong to work already done and are just added to the totals here.
JunkActionOutcome planAndExecuteJunkRemoval(const std::vector<ScanItem>& fileItems,
                                            const std::vector<platform::FileURL>& keptFindings,
                                            std::int64_t runtimeCount, std::int64_t runtimeBytes,
                                            const std::string& moduleID, RunningAppStance stance,
                                            const SharedToken& token, const SharedProgressBox& box,
                                            const SmartCareActionServices& services) {
    // Last look at the token before planning; from here on the executor holds it.
    if (token && token->isCancelled())
        throw CancellationError();
    const JunkRemovalPlan plan = JunkRemovalPlanner::buildFromScanItems(fileItems, keptFindings);
    // The mode is permanent: these items do not pass through the Trash.
    const JunkRemovalExecutionReport report = JunkRemovalExecutor::run(
        plan, "smartcare." + moduleID, RemovalMode::permanent, stance,
        kSmartCareMaxConcurrentRemovals, token, services.junkEnvironment(),
        [box](std::size_t, const JunkRemovalPlanItem& item) {
            box->post(CleaningProgress::working(item.displayName, item.estimatedBytes,
                                                FileIcon{item.url}));
        },
        services.junkDryRunPause);
    box->post(CleaningProgress::completed());
    // The recorder may be unset, and calling an empty std::function would throw after the files
    // are already gone.
    if (services.junkRecorder)
        services.junkRecorder().record(report);

    JunkActionOutcome outcome;
    const JunkFindingCounts findings = countJunkFindings(fileItems, report);
    // Counted by finding, not by plan item: one finding removed in three pieces adds 1. The size
    // below comes from the report's own estimate instead of the findings' sizes.
    outcome.totals.processedCount = findings.removed + runtimeCount;
    outcome.totals.alreadyGoneCount = findings.alreadyGone;
    outcome.totals.processedSize = report.estimatedRemovedBytes() + runtimeBytes;
    outcome.totals.failedCount = findings.failed;
    outcome.totals.protectedCount = findings.protectedCount;
    // The Trash's share, counted apart: emptying it cannot be undone.
    std::vector<ScanItem> trash;
    std::copy_if(fileItems.begin(), fileItems.end(), std::back_inserter(trash),
                 [](const ScanItem& item) { return platform::isInTrash(item.url.path()); });
    // A share of the totals above, not an addition to them: with 10 findings removed, 6 of them in
    // the Trash, processedCount is 10 and trashCount is 6. The same report is counted again over
    // the Trash findings alone.
    if (!trash.empty()) {
        const JunkFindingCounts emptied = countJunkFindings(trash, report);
        outcome.totals.trashCount = emptied.removed;
        outcome.totals.trashSize = emptied.removedBytes;
    }
    outcome.totals.itemRows = junkRemovalLogRows(report);
    outcome.report = report;
    return outcome;
}

// Runtimes go first, because their count and bytes are carried into the totals of the file
// removal. There are three ways out: with files, the result of the plan; with runtimes only,
// totals without a report; with neither, an empty outcome after a short pause.
Async<JunkActionOutcome> removeJunkItems(std::vector<ScanItem> items,
                                         std::vector<platform::FileURL> keptFindings,
                                         std::string moduleID, std::string, RunningAppStance stance,
                                         SharedToken token, SharedProgressBox box,
                                         SharedServices services) {
    std::vector<ScanItem> runtimeItems;
    std::vector<ScanItem> fileItems;
    for (auto& item : items) {
        (isRuntimeItem(item) ? runtimeItems : fileItems).push_back(std::move(item));
    }
    std::int64_t runtimeCount = 0;
    std::int64_t runtimeBytes = 0;
    if (!runtimeItems.empty()) {
        std::vector<std::string> identifiers;
        for (const auto& item : runtimeItems) {
            // An item without an identifier cannot be named to the remover, so it is left off the
            // list.
            if (item.semanticValue)
                identifiers.push_back(*item.semanticValue);
        }
        const bool dryRun = services->isDryRun();
        auto ids = std::make_shared<std::vector<std::string>>(std::move(identifiers));
        // Named before the await: the work must not be a temporary of the await.
        auto work = [services, ids, dryRun] {
            return services->simulatorRuntimes->deleteRuntimes(*ids, dryRun, kSimctlCommandTimeout,
                                                               kSimctlListingTimeout);
        };
        const SimulatorRuntimeRemovalSummary summary =
            co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
        runtimeCount = summary.deletedCount;
        // A measured figure wins over the estimate, even when it is 0. Estimated 7 GB and measured
        // 5 GB gives 5 GB; with no measurement it gives 7 GB.
        runtimeBytes = summary.measuredFreedBytes.value_or(summary.estimatedFreedBytes);
    }
    if (!fileItems.empty()) {
        struct Request {
            std::vector<ScanItem> items;
            std::vector<platform::FileURL> kept;
            std::string moduleID;
        };
        // Shared ownership keeps the lists alive until the background work ends and makes copying
        // the lambda cheap. The items and kept findings are moved from here, so neither may be
        // used further down.
        auto request = std::make_shared<Request>(
            Request{std::move(fileItems), std::move(keptFindings), moduleID});
        auto work = [request, runtimeCount, runtimeBytes, stance, token, box, services] {
            return planAndExecuteJunkRemoval(request->items, request->kept, runtimeCount,
                                             runtimeBytes, request->moduleID, stance, token, box,
                                             *services);
        };
        co_return co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
    }
    // Reached when there were no files: the runtimes make up the whole result, and no report is
    // attached.
    if (!runtimeItems.empty()) {
        JunkActionOutcome outcome;
        outcome.totals.processedCount = runtimeCount;
        outcome.totals.processedSize = runtimeBytes;
        co_return outcome;
    }
    co_await emptyActionPause(token);
    co_return JunkActionOutcome{};
}

// Builds "device:inode:size", for example "16:4211:900". lstat does not follow links, so a link, a
// folder or a missing path gives nothing. checkClutterFile compares this text with the one stored
// in the finding, so the format must stay the same on both sides or every file is refused as
// changed.
std::optional<std::string> clutterFileIdentity(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(status.st_ino)) + ":" +
           std::to_string(static_cast<long long>(status.st_size));
}

// The first refusal found is the one reported, so the order decides how a file is counted.
// Protection is tested before the link refusal, so a protected link ends up as protected and not
// as failed. The entry is filled in only when nothing was refused.
ClutterMoveCheck checkClutterFile(const ScanItem& item, const std::string& scope) {
    using Refusal = ClutterMoveCheck::Refusal;
    ClutterMoveCheck check;
    const std::string path = item.url.path();
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        check.refusal = Refusal::missing;
        return check;
    }
    // A link goes nowhere, so it is judged where it lies, not where it points.
    const bool isLink = S_ISLNK(status.st_mode);
    const KnowledgeBase& knowledge = KnowledgeBase::shared();
    if (!(isLink ? DeletionSafetyGuard::isLinkFreeOfProtectedContent(item.url, knowledge)
                 : DeletionSafetyGuard::isFreeOfProtectedContent(item.url, knowledge))) {
        check.refusal = Refusal::protectedContent;
        return check;
    }
    if (isLink) {
        check.refusal = Refusal::link;
        return check;
    }
    // Without the clutter mark and a recorded identity there is nothing to compare the file with,
    // so such a finding is refused as changed.
    const bool scanned = item.semanticCategory &&
                         *item.semanticCategory == kClutterFileSemanticCategory &&
                         item.semanticValue;
    const auto identity = clutterFileIdentity(path);
    if (!scanned || !identity || *identity != *item.semanticValue) {
        check.refusal = Refusal::changed;
        return check;
    }
    // Both sides are resolved before they are compared. If Downloads links to /data/dl, the file
    // Downloads/a becomes /data/dl/a and still lies inside. An empty or unresolvable scope refuses
    // every file.
    const auto resolvedScope =
        scope.empty() ? std::nullopt : platform::FileURL(scope).resolvingSymlinksInPathStrictly();
    const std::string resolved = resolvedParentPath(path);
    // The scope folder itself needs its own test, since the at-or-below check would accept an
    // equal path.
    if (!resolvedScope || resolved.empty() || resolved == resolvedScope->path() ||
        !platform::isPathAtOrBelow(resolved, resolvedScope->path())) {
        check.refusal = Refusal::outsideScope;
        return check;
    }
    // Taken from the first lstat, not from the later one inside clutterFileIdentity. If another
    // file took the path between the two, its inode differs from this entry and the move does not
    // take it.
    check.entry = platform::ExpectedEntry{status.st_dev, status.st_ino};
    return check;
}

std::string clutterRefusalText(ClutterMoveCheck::Refusal refusal) {
    using Refusal = ClutterMoveCheck::Refusal;
    // There is no default label, so the compiler can warn when a new refusal has no text. The
    // return after the switch serves values outside the enumeration.
    switch (refusal) {
        case Refusal::none:
            return {};
        case Refusal::protectedContent:
            return protectedDetail();
        case Refusal::missing:
            return platform::L("clutter.cleanup.error.missing",
                               "The file is no longer where the scan found it.");
        case Refusal::link:
            return platform::L("clutter.cleanup.error.link",
                               "The file was replaced by a link and was left in place.");
        case Refusal::changed:
            return platform::L("clutter.cleanup.error.changed",
                               "The file changed since the scan and was left in place.");
        case Refusal::outsideScope:
            return platform::L(
                "clutter.cleanup.error.outside_scope",
                "The file no longer lies in the scanned folder and was left in place.");
    }
    return {};
}

// Blocks, and handles the files one by one; a stop is noticed between files, not during a move.
// Each file handled adds to exactly one of count, protectedCount and failedCount.
ClutterTrashTotals trashClutterItemsNow(const std::vector<ScanItem>& items,
                                        const SharedToken& token, const SharedProgressBox& box,
                                        const SmartCareActionServices& services) {
    // Read once, so a switch flipped midway cannot turn half a dry run into a real one.
    const bool dryRun = services.isDryRun();
    const std::string scope = services.clutterScope ? services.clutterScope() : std::string();
    ClutterTrashTotals totals;
    totals.dryRun = dryRun;
    // Files already counted must still be reported, so the totals come back marked as cancelled.
    // With a count of 0 the run throws, even when some files were refused or failed before the
    // stop.
    auto stopped = [&] {
        if (totals.count == 0)
            throw CancellationError();
        totals.cancelled = true;
        return totals;
    };
    // The limit applies to the rows alone; the counters go on past it. Files that were moved get
    // no row.
    auto leftInPlace = [&](CleaningLogEntry row) {
        if (totals.itemRows.size() < kJunkLogRowLimit)
            totals.itemRows.push_back(std::move(row));
    };
    for (const auto& item : items) {
        if (token && token->isCancelled())
            return stopped();
        // The name falls back from the display name to the subcategory and then to the last path
        // component; an empty text counts as missing.
        std::string name = item.displayName.value_or("");
        if (name.empty())
            name = item.subCategory.value_or("");
        if (name.empty())
            name = item.url.lastPathComponent();
        box->post(CleaningProgress::working(name, item.size, FileIcon{item.url}));
        // Checked here and not for the whole list up front, because files can change while earlier
        // ones are being moved.
        const ClutterMoveCheck check = checkClutterFile(item, scope);
        if (check.refusal == ClutterMoveCheck::Refusal::protectedContent) {
            totals.protectedCount += 1;
            leftInPlace(fileRow(item.url, name, clutterRefusalText(check.refusal),
                                CleaningOutcome::skipped()));
            continue;
        }
        if (check.refusal != ClutterMoveCheck::Refusal::none) {
            totals.failedCount += 1;
            leftInPlace(fileRow(item.url, name, clutterRefusalText(check.refusal),
                                CleaningOutcome::failed(failedReason())));
            continue;
        }
        // Comes after the checks, so a dry run reports refusals just as a real run would, and only
        // the move is left out.
        if (dryRun) {
            if (services.clutterDryRunPause.count() > 0) {
                std::this_thread::sleep_for(services.clutterDryRunPause);
            }
            // A stop during the pause leaves the current file uncounted.
            if (token && token->isCancelled())
                return stopped();
            totals.count += 1;
            totals.bytes += item.freedBytes();
            continue;
        }
        // The move takes the file only while it is still the one checked here.
        const platform::TrashResult moved = services.moveToTrash(item.url.path(), check.entry);
        if (moved.succeeded()) {
            // Once in the Trash it counts, even when a stop came meanwhile.
            totals.count += 1;
            totals.bytes += item.freedBytes();
            continue;
        }
        // The checks passed but the move did not succeed; the row shows the error text the move
        // returned.
        totals.failedCount += 1;
        leftInPlace(fileRow(item.url, name, moved.error, CleaningOutcome::failed(failedReason())));
    }
    // Catches a stop that came during the last file. Even with 3 of 3 files moved, the totals are
    // then marked as cancelled and no completed progress is posted.
    if (token && token->isCancelled())
        return stopped();
    box->post(CleaningProgress::completed());
    return totals;
}

Async<ClutterTrashTotals> trashClutterItems(std::vector<ScanItem> items, std::string, std::string,
                                            SharedToken token, SharedProgressBox box,
                                            SharedServices services) {
    // An empty selection skips the background work, but still pauses and can still be cancelled.
    if (items.empty()) {
        co_await emptyActionPause(token);
        co_return ClutterTrashTotals{};
    }
    // The lambda holds the services pointer by value as well, so the object it passes by reference
    // outlives the work.
    auto shared = std::make_shared<std::vector<ScanItem>>(std::move(items));
    auto work = [shared, token, box, services] {
        return trashClutterItemsNow(*shared, token, box, *services);
    };
    co_return co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
}

// Only the presence of the release notes address matters; the address itself does not appear in
// the text. The first two kinds ignore it. A vendor manifest and an unknown source read the same
// when it is there and differ only when it is not.
std::string updateHandoffDetail(const SmartCareUpdateSource& source,
                                const std::optional<std::string>& releaseNotesURL) {
    using K = SmartCareUpdateSource::Kind;
    switch (source.kind) {
        case K::sparkle:
            return platform::L("smart_care.update_handoff.sparkle",
                               "Open the app's built-in updater");
        case K::macAppStore:
            return platform::L("smart_care.update_handoff.app_store", "Update in the App Store");
        case K::vendorManifest:
            return releaseNotesURL ? platform::L("smart_care.update_handoff.open_release_page",
                                                 "Open the release page in Review")
                                   : platform::L("smart_care.update_handoff.confirm_update_entry",
                                                 "Confirm the update entry point in Review");
        case K::unknown:
            return releaseNotesURL ? platform::L("smart_care.update_handoff.open_release_page",
                                                 "Open the release page in Review")
                                   : platform::L("smart_care.update_handoff.unknown_update_entry",
                                                 "Update entry point unavailable");
    }
    return {};
}

}  // namespace brivane
