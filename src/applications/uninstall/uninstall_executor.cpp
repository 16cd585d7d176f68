/*
 * Carries one application's removal from the protection check to the report. run() refuses a
 * protected application first, then quits its processes, takes the selected resources in order
 * and, for an uninstall, ends with the bundle. Registrations and shared group containers are kept;
 * the rest goes through removeOne(), which judges the entry, lets UserSpaceFileRemover try as the
 * user and turns to the privileged client only when allowed to and when the answer was
 * requiresPrivilege. Results gather as outcomes in the report, which a cancelled run still returns
 * with what it has so far.
 */
#include "applications/uninstall/uninstall_executor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "applications/uninstall/trash_judgement.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/fs/trash.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "scan/execution_mode.h"
#include "scan/knowledge_base.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

using Result = UninstallationOutcome::ResourceResult;

// A text means that run() keeps the resource and gives the text as its detail; nullopt lets the
// resource go on to the later checks.
std::optional<std::string> registrationDetail(AppResource::Kind kind) {
    switch (kind) {
        case AppResource::Kind::dockEntry:
            return "Dock entry kept: its record lies in the Dock's own preferences, which "
                   "are not moved to the Trash.";
        case AppResource::Kind::loginItem:
            return "Login item kept: its record is the application bundle itself, not a "
                   "file of its own.";
        default:
            return std::nullopt;
    }
}

// The entry was there when it was judged and is gone now: someone else removed it.
std::string vanishedDetail() {
    return platform::L("applications.uninstall.outcome.vanished.detail",
                       "Path vanished before it could be moved to the Trash; nothing was moved.");
}

}  // namespace

// The outcome starts as removed, so a branch that returns without setting a result reports
// success, and each failure has to overwrite it. A resource marked as needing privilege is
// answered before the disk is looked at, so its absence is not noticed here.
UninstallationOutcome UserSpaceFileRemover::remove(
    const AppResource& resource, const std::optional<platform::ExpectedEntry>& checked) const {
    UninstallationOutcome outcome{resource, Result::removed(), std::nullopt};
    if (resource.requiresPrivilege) {
        outcome.result = Result::requiresPrivilege();
        outcome.detail = "Path is root-owned or system-protected; awaiting Privileged Helper.";
        return outcome;
    }
    const std::string path = resource.url.path();
    const TrashJudgement found = TrashJudgement::look(path);
    switch (found.presence) {
        case TrashJudgement::Presence::absent:
            outcome.detail = "Path no longer exists; treating as already removed.";
            outcome.alreadyGone = true;
            return outcome;
        case TrashJudgement::Presence::unknown:
            outcome.result = Result::failed(std::strerror(found.error));
            return outcome;
        case TrashJudgement::Presence::present:
            break;
    }
    // Placed after the look, so a dry run still reports absent and unreadable entries as such. The
    // result stays removed, which lets run() add up the bytes that would be reclaimed.
    if (isDryRun()) {
        outcome.detail = "DRY-RUN: validated, not actually trashed.";
        return outcome;
    }
    const platform::TrashResult moved = platform::moveToTrash(path, checked);
    if (moved.succeeded()) {
        if (!moved.trashedPath.empty())
            outcome.detail = "Moved to: " + moved.trashedPath;
        return outcome;
    }
    // ENOENT from the move is not taken as proof that the entry is gone, so the path is looked at
    // again. If something is there, or the look fails, the code falls through to the plain failure
    // at the end.
    if (moved.errorNumber == ENOENT &&
        TrashJudgement::look(path).presence == TrashJudgement::Presence::absent) {
        outcome.detail = vanishedDetail();
        outcome.alreadyGone = true;
        return outcome;
    }
    // Locked (immutable or append-only) or kept by a sticky folder: refused to root
    // alike, so the helper is not asked.
    if (moved.errorNumber == EPERM) {
        outcome.result = Result::failed(platform::Lf(
            "applications.uninstall.outcome.not_permitted.reason",
            "Not permitted: the file is locked or protected, so it was left in place (%@)",
            moved.error));
        return outcome;
    }
    // The folder may not be written by this user: root may.
    if (moved.errorNumber == EACCES) {
        // This result is what lets removeOne() try the helper; the failed result of the EPERM
        // branch above does not.
        outcome.result = Result::requiresPrivilege();
        outcome.detail = "Trash failed with permission error: " + moved.error;
        return outcome;
    }
    outcome.result = Result::failed(moved.error);
    return outcome;
}

// The loop reads the member because the parameter has been moved from. It turns the list round,
// from group to applications: if com.example.a and com.example.b both declare group.x,
// owners["group.x"] holds both. Being a set, it counts two installed copies with one identifier as
// a single owner.
AppGroupConflictResolver::AppGroupConflictResolver(std::vector<ApplicationModel> installed)
    : installedApplications(std::move(installed)),
      groupContainersRoot(
          platform::standardizePath(platform::homePath("Library/Group Containers"))) {
    for (const ApplicationModel& app : installedApplications) {
        for (const std::string& group : app.securityApplicationGroupIdentifiers)
            owners[group].insert(app.bundleID);
    }
}

// The group is the first component below the root: for <root>/group.x/Library/data, rest is
// "group.x/Library/data" and group is "group.x". With no further slash, find() gives npos and
// substr() takes the whole rest. The path is standardized just as the root was, since the prefix
// test compares plain text, and the slash ending the prefix keeps a sibling folder whose name
// merely begins the same from matching.
std::optional<UninstallationOutcome> AppGroupConflictResolver::sharedContainerOutcome(
    const AppResource& resource, const ApplicationModel& app) const {
    const std::string path = platform::standardizePath(resource.url.path());
    const std::string prefix = groupContainersRoot + "/";
    if (!path.starts_with(prefix))
        return std::nullopt;
    const std::string rest = path.substr(prefix.size());
    const std::string group = rest.substr(0, rest.find('/'));
    if (group.empty())
        return std::nullopt;
    const auto found = owners.find(group);
    if (found == owners.end())
        return std::nullopt;
    std::vector<std::string> others;
    // The application being removed does not hold back its own container: with owners a and b,
    // removing a leaves b in the list and the container stays; with a alone the list is empty.
    for (const std::string& owner : found->second) {
        if (owner != app.bundleID)
            others.push_back(owner);
    }
    if (others.empty())
        return std::nullopt;
    std::sort(others.begin(), others.end());
    std::string joined;
    for (const std::string& owner : others)
        joined += (joined.empty() ? "" : ", ") + owner;
    return UninstallationOutcome{resource, Result::skippedShared(),
                                 localizedSharedGroupContainerDetail(joined)};
}

UninstallExecutor::UninstallExecutor(
    UserSpaceFileRemover userRemover,
    std::shared_ptr<const PrivilegedFileRemoverClient> privilegedClient,
    ProcessTerminator processTerminator, AppGroupConflictResolver conflictResolver,
    const KnowledgeBase& kb)
    : userRemover(userRemover),
      privilegedClient(std::move(privilegedClient)),
      processTerminator(std::move(processTerminator)),
      conflictResolver(std::move(conflictResolver)),
      kb(kb) {}

bool UninstallExecutor::isProtected(const ApplicationModel& app) const {
    const std::string& id = app.bundleID;
    // An identifier of Apple's protects only a bundle the scan found to be the system's
    // (isSystemApp): any user may give a bundle of theirs such an identifier.
    return app.isSystemApp || app.isRestricted || id.starts_with("com.brivane.") ||
           id.starts_with("com.tarnwick.") || kb.protectedBundleIDs.count(id) > 0;
}

// The kind filter applies to a reset only; for an uninstall kinds stays empty and is not
// consulted. Exclusion is an exact match on the path, so excluding a folder does not exclude a
// resource listed separately below it.
std::vector<AppResource> UninstallExecutor::selectResources(
    const ApplicationModel& app, UninstallationIntent intent,
    const std::set<std::string>& excludedPaths) {
    std::vector<AppResource> selected;
    const std::vector<AppResource::Kind> kinds = intent.kind == UninstallationIntent::Case::reset
                                                     ? coveredKinds(intent.scope)
                                                     : std::vector<AppResource::Kind>{};
    for (const AppResource& resource : app.resources) {
        if (intent.kind == UninstallationIntent::Case::reset &&
            std::find(kinds.begin(), kinds.end(), resource.kind) == kinds.end())
            continue;
        if (excludedPaths.count(resource.url.path()) > 0)
            continue;
        selected.push_back(resource);
    }
    return selected;
}

// `existed` tells run() whether the bytes may count as reclaimed. The identity is compared before
// the guard's verdict is read, so a replaced file is reported as changed even when the guard would
// have kept it too.
UninstallationOutcome UninstallExecutor::removeOne(const AppResource& resource,
                                                   bool privilegedRetry, bool& existed) const {
    // A link goes to the Trash as the link, so where it points is not what is judged.
    const TrashJudgement judged = TrashJudgement::judge(resource.url, kb);
    existed = judged.isPresent();
    // Deleted and made again since the scan (the new file may well have the old inode):
    // not what was listed, so it stays, and it frees nothing of this run's.
    if (judged.differsFrom(resource.scannedIdentity)) {
        existed = false;
        return {resource,
                Result::failed(platform::L("applications.remove.reason.changed",
                                           "it changed since the scan and was not moved")),
                std::nullopt};
    }
    if (existed && !judged.guardAllows) {
        return {resource, Result::skippedSoftReject(),
                "Protected content; left in place by the deletion safety rules."};
    }
    // The move takes only the entry that was judged here, the helper's too: the helper
    // is told the entry as the scan found it, which it compares as root.
    const std::optional<platform::ExpectedEntry> checked = judged.identity();
    UninstallationOutcome outcome = userRemover.remove(resource, checked);
    // Gone by someone else's hand since it was judged: it frees nothing of this run's.
    if (outcome.detail == vanishedDetail())
        existed = false;
    if (privilegedRetry && outcome.result.kind == Result::Case::requiresPrivilege) {
        if (privilegedClient) {
            // The judged entry stands in when the scan recorded no identity. Without a client, the
            // requiresPrivilege outcome is returned as it is.
            outcome = privilegedClient->trashResource(resource, resource.scannedIdentity
                                                                    ? resource.scannedIdentity
                                                                    : judged.entryIdentity());
        }
    }
    return outcome;
}

UninstallationReport UninstallExecutor::run(const ApplicationModel& app,
                                            UninstallationIntent intent,
                                            const std::set<std::string>& excludedPaths,
                                            const Progress& progress,
                                            const CancellationCheck& isCancelled) const {
    UninstallationReport report;
    report.app = app;
    report.intent = intent;
    report.startedAt = platform::wallNow();
    // A callback given by the caller replaces the scan token; the two are not combined.
    const auto cancelled = [&] { return isCancelled ? isCancelled() : isCurrentScanCancelled(); };
    const auto tell = [&](const std::string& text) {
        if (progress)
            progress(text);
    };

    if (isProtected(app)) {
        // Selection has not happened yet, so resources that are excluded or outside the intent's
        // scope get an outcome here too.
        for (const AppResource& resource : app.resources)
            report.outcomes.push_back({resource, Result::skippedProtected(), kProtectedAppDetail});
        report.finishedAt = platform::wallNow();
        return report;
    }

    const std::vector<AppResource> selected = selectResources(app, intent, excludedPaths);
    const bool dryRun = isDryRun();

    // Quitting: the application and the bundles embedded in it, whose processes all run
    // from inside its bundle.
    std::vector<std::string> identifiers{app.bundleID};
    for (const std::string& id : KnowledgeBase::collectAppBundleIDs(app.url)) {
        if (std::find(identifiers.begin(), identifiers.end(), id) == identifiers.end())
            identifiers.push_back(id);
    }
    bool stopped = false;
    for (const std::string& id : identifiers) {
        if (cancelled()) {
            stopped = true;
            break;
        }
        tell(platform::Lf("applications.uninstall.progress.quitting_bundle", "Quitting %@...", id));
        // In dry run a quit is only reported.
        if (!dryRun)
            processTerminator.terminate(id, app.url.path());
    }

    for (const AppResource& resource : stopped ? std::vector<AppResource>{} : selected) {
        if (cancelled()) {
            stopped = true;
            break;
        }
        tell(resource.url.path());
        // This check and the next come before removeOne(), so a registration or a shared container
        // is neither judged nor moved, and adds no bytes.
        if (auto kept = registrationDetail(resource.kind)) {
            report.outcomes.push_back({resource, Result::skippedSoftReject(), std::move(kept)});
            continue;
        }
        if (auto shared = conflictResolver.sharedContainerOutcome(resource, app)) {
            report.outcomes.push_back(std::move(*shared));
            continue;
        }
        bool existed = false;
        // A size below 0 counts as 0: removed resources of 500, -1 and 300 bytes, the last one
        // already gone before its turn, add 500 in all.
        UninstallationOutcome outcome = removeOne(resource, true, existed);
        // What was gone before its turn frees nothing, the helper's finding included.
        if (outcome.result.kind == Result::Case::removed && existed && !outcome.alreadyGone)
            report.bytesReclaimed += std::max<std::int64_t>(resource.size, 0);
        report.outcomes.push_back(std::move(outcome));
    }

    // A reset leaves the bundle in place, and so does naming its path in excludedPaths. Taking it
    // last means that a run cancelled among the resources keeps the application itself.
    if (!stopped && intent.kind == UninstallationIntent::Case::uninstall &&
        excludedPaths.count(app.url.path()) == 0 && !cancelled()) {
        // Wrapped as a resource, the bundle passes the same judgement and trash steps as the other
        // files. With privilegedRetry false it is not handed to the helper from here: a bundle
        // that needs root ends as requiresPrivilege in the report.
        AppResource bundle =
            AppResource::make(app.url, AppResource::Kind::binary, ApplicationGroupType::other,
                              app.bundleSize, AppResource::Source::bundleIDMatch(), app.bundleID);
        bundle.requiresPrivilege = pathRequiresPrivilege(app.url.path());
        tell(app.url.path());
        bool existed = false;
        UninstallationOutcome outcome = removeOne(bundle, false, existed);
        if (outcome.result.kind == Result::Case::removed && existed && !outcome.alreadyGone)
            report.bytesReclaimed += std::max<std::int64_t>(app.bundleSize, 0);
        report.outcomes.push_back(std::move(outcome));
    }
    report.finishedAt = platform::wallNow();
    return report;
}

}  // namespace brivane
