#include "scan/deletion_safety_guard.h"

#include <algorithm>
#include <string>

#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/trash.h"
#include "platform/text/text.h"
#include "scan/knowledge_base.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

// Standardised and with its links resolved (the platform's home), so the resolved form
// of a path below it compares with entries built on it.
std::string home() {
    return platform::homeDirectory();
}

std::string homeEntry(const std::string& homeFolder, std::string_view rest) {
    return platform::standardizePath(homeFolder + std::string(rest));
}

std::string systemEntry(std::string_view absolute) {
    return platform::standardizePath(platform::systemPath(absolute));
}

// At or below, with the root holding every absolute path.
bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return folder == "/" ? path.starts_with('/') : platform::isPathAtOrBelow(path, folder);
}

bool isAtOrBelowAny(std::string_view path, const std::vector<std::string>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return isAtOrBelow(path, entry); });
}

// The folders every check compares with, built on one home and system root. The Trash
// is not among them: it is asked of the platform each time, as the move and the scans
// ask it, so no thread judges by a Trash that has moved since.
struct AreaEntries {
    std::string home;
    std::string root;
    std::vector<std::string> symbolCaches;
    std::vector<std::string> appStoreCaches;
    std::vector<std::string> neverDeletable;
    std::vector<std::string> roots;
    std::vector<std::string> launchItemFolders;
    std::string startupItems;
    std::vector<std::string> buildToolCaches;
    std::string dropboxCache;
    std::vector<std::string> packageCaches;
};

void buildAreaEntries(AreaEntries& e) {
    const std::string& h = e.home;
    e.symbolCaches = {
        systemEntry("/Library/Caches/com.apple.coresymbolicationd"),
        homeEntry(h, "/Library/Caches/com.apple.coresymbolicationd"),
        systemEntry("/private/var/db/com.apple.coresymbolicationd"),
    };
    e.appStoreCaches = {
        homeEntry(h, "/Library/Caches/com.apple.appstore"),
        homeEntry(h, "/Library/Caches/com.apple.appstoreagent"),
        homeEntry(h, "/Library/Caches/com.apple.commerce"),
        homeEntry(h, "/Library/Caches/storedownloadd"),
    };
    e.neverDeletable = {
        homeEntry(h, "/Library/Developer/CoreSimulator/Devices"),
        homeEntry(h, "/Library/Developer/CoreSimulator/Profiles/Runtimes"),
        homeEntry(h,
                  "/Library/Containers/com.brivane.mac/Data/Library/Application Support/"
                  "Diagnostics"),
    };
    e.roots = {
        homeEntry(h, "/Library/Caches"),
        homeEntry(h, "/Library/Containers"),
        homeEntry(h, "/Library/Group Containers"),
        homeEntry(h, "/Library/Logs"),
        homeEntry(h, "/Library/Application Support"),
        homeEntry(h, "/Library/Developer"),
        homeEntry(h, "/Library/Mail Downloads"),
        homeEntry(h, "/Library/Saved Application State"),
        homeEntry(h, "/Library/WebKit"),
        systemEntry("/Library/Caches"),
        systemEntry("/Library/Logs"),
        systemEntry("/private/var/folders"),
        systemEntry("/var/folders"),
    };
    e.launchItemFolders = {
        homeEntry(h, "/Library/LaunchAgents"),
        systemEntry("/Library/LaunchAgents"),
        systemEntry("/Library/LaunchDaemons"),
    };
    e.startupItems = systemEntry("/Library/StartupItems") + "/";
    e.buildToolCaches = {
        homeEntry(h, "/.gradle/caches"),
        homeEntry(h, "/.gradle/daemon"),
        homeEntry(h, "/.gradle/native"),
        homeEntry(h, "/.gradle/notifications"),
    };
    e.dropboxCache = homeEntry(h, "/.dropbox/cache");
    e.packageCaches.clear();
    for (const char* rest : {"/.npm/_cacache", "/.npm/_npx", "/.npm/_prebuilds", "/.npm/_logs",
                             "/.yarn/cache", "/.pnpm-store", "/.cargo/registry", "/.cargo/git",
                             "/.ivy2/cache", "/.bun/install/cache"}) {
        e.packageCaches.push_back(homeEntry(h, rest));
    }
}

// The home and the system root are read on every call; the entries built on them are
// kept per thread while those stay the same, as they do for a whole scan, whose every
// finding would otherwise build the same forty folder texts again.
const AreaEntries& areaEntries() {
    thread_local AreaEntries entries;
    thread_local bool built = false;
    std::string h = home();
    std::string root = platform::systemRoot();
    if (built && entries.home == h && entries.root == root)
        return entries;
    built = false;
    entries.home = std::move(h);
    entries.root = std::move(root);
    buildAreaEntries(entries);
    built = true;
    return entries;
}

// The name component of a per-user temporary folder path
// ("/var/folders/<a>/<b>/C/<name>/..." or its "/private" form), seen from the system root.
std::optional<std::string> temporaryCacheName(std::string_view standardized) {
    const auto relative = systemRootRelativePath(standardized);
    if (!relative)
        return std::nullopt;
    const std::vector<std::string> parts = platform::splitNonEmpty(*relative, '/');
    if (parts.size() >= 6 && parts[0] == "var" && parts[1] == "folders" && parts[4] == "C")
        return parts[5];
    if (parts.size() >= 7 && parts[0] == "private" && parts[1] == "var" && parts[2] == "folders" &&
        parts[5] == "C") {
        return parts[6];
    }
    return std::nullopt;
}

// The forms a refusal is tried on: as written, and composed, so a protected name
// written in the other normalisation form is refused as well.
std::vector<std::string> refusalForms(const std::string& standardized,
                                      const std::string& resolved) {
    std::vector<std::string> forms{standardized};
    for (const std::string& candidate :
         {resolved, platform::normalizeNFC(standardized), platform::normalizeNFC(resolved)}) {
        if (std::find(forms.begin(), forms.end(), candidate) == forms.end())
            forms.push_back(candidate);
    }
    return forms;
}

}  // namespace

bool DeletionSafetyGuard::isTrashPath(std::string_view path) {
    return brivane::isTrashPath(path);
}

bool DeletionSafetyGuard::isAllowedSystemCache(std::string_view path) {
    const std::string p = platform::standardizePath(path);
    const AreaEntries& e = areaEntries();
    if (isAtOrBelowAny(p, e.symbolCaches) || isAtOrBelowAny(p, e.appStoreCaches))
        return true;
    const auto name = temporaryCacheName(p);
    return name &&
           (*name == "com.apple.coresymbolicationd" || name->starts_with("com.apple.appstore"));
}

bool DeletionSafetyGuard::isInsideAllowedDeletionRoot(std::string_view path) {
    const std::string p = platform::standardizePath(path);
    const AreaEntries& e = areaEntries();
    const std::string& h = e.home;

    // Refused at or below a never-deletable folder, and on any folder that holds one:
    // removing that whole would remove what must stay.
    const auto holds = [&](const std::string& folder) { return isAtOrBelow(folder, p); };
    if (isAtOrBelowAny(p, e.neverDeletable) ||
        std::any_of(e.neverDeletable.begin(), e.neverDeletable.end(), holds))
        return false;

    // A root itself stays: removed whole it would take everything of everyone below it,
    // and the folder itself, which other software expects to be there. So does every
    // Trash folder (and its "files" and "info"): what lies in a Trash may go, the Trash
    // and its records of what it holds stay.
    if (std::find(e.roots.begin(), e.roots.end(), p) != e.roots.end() ||
        platform::isTrashFolderItself(p))
        return false;
    if (isAtOrBelowAny(p, e.roots))
        return true;

    if (isAtOrBelowAny(p, e.launchItemFolders) && platform::FileURL(p).pathExtension() == "plist")
        return true;

    if (p.starts_with(e.startupItems))
        return true;

    if (isAtOrBelowAny(p, e.buildToolCaches))
        return true;

    if (platform::isPathAtOrBelow(p, e.dropboxCache))
        return true;
    if (p.starts_with(h + "/")) {
        const std::vector<std::string> parts = platform::splitNonEmpty(p, '/');
        if (std::find(parts.begin(), parts.end(), ".dropbox.cache") != parts.end())
            return true;
    }

    if (isAtOrBelowAny(p, e.packageCaches))
        return true;

    return isTrashPath(p);
}

bool DeletionSafetyGuard::isWithinSafeBoundary(const platform::FileURL& url) {
    return isWithinSafeBoundary(url, KnowledgeBase::shared());
}

namespace {

struct ProtectionVerdict {
    bool refused = true;
    // An allowed system cache, which the knowledge base's substrings would otherwise name.
    bool allowedSystemCache = false;
    std::string standardized;
    std::string resolved;
};

// The entry's resolved form: every link resolved, or, for an entry that is acted on as
// itself (a link moved as the link), those of its folder only.
std::optional<std::string> resolvedForm(const platform::FileURL& url, bool followFinalLink) {
    if (followFinalLink) {
        const std::optional<platform::FileURL> resolved = url.resolvingSymlinksInPathStrictly();
        return resolved ? std::optional(resolved->path()) : std::nullopt;
    }
    const platform::FileURL standardized(platform::standardizePath(url.path()));
    const std::optional<platform::FileURL> folder =
        standardized.deletingLastPathComponent().resolvingSymlinksInPathStrictly();
    if (!folder)
        return std::nullopt;
    return folder->appendingPathComponent(standardized.lastPathComponent()).path();
}

// The verdict with the entry's resolved form found already.
ProtectionVerdict protectionVerdict(const platform::FileURL& url, const KnowledgeBase& knowledge,
                                    const std::optional<std::string>& resolved) {
    ProtectionVerdict verdict;
    verdict.standardized = platform::standardizePath(url.path());
    // A path that cannot be resolved (a link too long to follow, a loop, a link on the
    // way that leads nowhere) could lead anywhere once removed: it is not safe.
    if (!resolved)
        return verdict;
    verdict.resolved = *resolved;

    for (const std::string& form : refusalForms(verdict.standardized, verdict.resolved)) {
        if (DeletionSafetyGuard::isTrashPath(form))
            continue;
        if (isProtectedContent(platform::FileURL(form)) || matchesProtectedPathRegex(form))
            return verdict;
    }
    // Before the knowledge base, whose protected substrings name the symbol cache.
    if (DeletionSafetyGuard::isAllowedSystemCache(verdict.standardized) &&
        DeletionSafetyGuard::isAllowedSystemCache(verdict.resolved)) {
        verdict.refused = false;
        verdict.allowedSystemCache = true;
        return verdict;
    }
    // The resolved form is most often the same text: judging it twice finds nothing new.
    if (knowledge.isProtectedPath(verdict.standardized) ||
        (verdict.resolved != verdict.standardized && knowledge.isProtectedPath(verdict.resolved)))
        return verdict;
    verdict.refused = false;
    return verdict;
}

ProtectionVerdict protectionVerdict(const platform::FileURL& url, const KnowledgeBase& knowledge,
                                    bool followFinalLink = true) {
    return protectionVerdict(url, knowledge, resolvedForm(url, followFinalLink));
}

}  // namespace

bool DeletionSafetyGuard::isFreeOfProtectedContent(const platform::FileURL& url,
                                                   const KnowledgeBase& knowledge) {
    return !protectionVerdict(url, knowledge).refused;
}

bool DeletionSafetyGuard::isLinkFreeOfProtectedContent(const platform::FileURL& url,
                                                       const KnowledgeBase& knowledge) {
    return !protectionVerdict(url, knowledge, false).refused;
}

bool DeletionSafetyGuard::isWithinSafeBoundary(const platform::FileURL& url,
                                               const KnowledgeBase& knowledge) {
    return isWithinSafeBoundary(url, knowledge, resolvedForm(url, true));
}

bool DeletionSafetyGuard::isWithinSafeBoundary(const platform::FileURL& url,
                                               const KnowledgeBase& knowledge,
                                               const std::optional<std::string>& resolved) {
    const ProtectionVerdict verdict = protectionVerdict(url, knowledge, resolved);
    if (verdict.refused)
        return false;
    if (verdict.allowedSystemCache)
        return true;
    return isInsideAllowedDeletionRoot(verdict.standardized) &&
           (verdict.resolved == verdict.standardized ||
            isInsideAllowedDeletionRoot(verdict.resolved));
}

DeletionSafetyGuard::Partition DeletionSafetyGuard::partitionSafeURLs(
    const std::vector<platform::FileURL>& urls) {
    return partitionSafeURLs(urls, KnowledgeBase::shared());
}

DeletionSafetyGuard::Partition DeletionSafetyGuard::partitionSafeURLs(
    const std::vector<platform::FileURL>& urls, const KnowledgeBase& knowledge) {
    Partition partition;
    if (urls.empty())
        return partition;
    const ProcessIgnorePredicate processes(true);
    for (const platform::FileURL& url : urls) {
        const char* reason = nullptr;
        if (!isWithinSafeBoundary(url, knowledge)) {
            reason = "unsafe_boundary";
        } else {
            ScanItem item;
            item.url = url;
            if (processes.evaluate(item) != PredicateResult::accept)
                reason = "process_running";
        }
        if (reason == nullptr) {
            partition.safe.push_back(url);
            continue;
        }
        partition.blocked.push_back(url);
        platform::emitTrace(platform::TraceLine("deletion.blocked")
                                .add("name", url.lastPathComponent())
                                .add("reason", reason));
    }
    if (!partition.blocked.empty()) {
        platform::emitTrace(platform::TraceLine("deletion.guard")
                                .add("safe", partition.safe.size())
                                .add("blocked", partition.blocked.size()));
    }
    return partition;
}

}  // namespace brivane
