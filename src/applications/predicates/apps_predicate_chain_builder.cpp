/*
 * Builds the ordered chain of rules that judge scan items for applications, and defines the rules
 * for system and personal folders, the product's own files and shared group containers. Each rule
 * is wrapped in a LoggingPredicate, which passes the verdict on unchanged and counts it under the
 * rule's name. All wrappers of one chain share a single AppsPredicateStats, which the chain also
 * hands to its user; drainSummary turns the counts into one line of text and starts them afresh.
 */
#include "applications/predicates/apps_predicate_chain_builder.h"

#include <algorithm>
#include <array>

#include "platform/core/locations.h"
#include "platform/text/text.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

// The closing dot belongs to the marker: it keeps a name like "com.brivanex.plist" from matching.
constexpr std::array<std::string_view, 2> kProductMarkers = {"com.brivane.", "com.tarnwick."};

bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

// The result is a view into the argument, so the text behind it must outlive the result. At most
// one slash is removed.
std::string_view withoutTrailingSlash(std::string_view text) {
    return text.ends_with('/') ? text.substr(0, text.size() - 1) : text;
}

}  // namespace

void AppsPredicateStats::record(const std::string& name, PredicateResult result) {
    std::lock_guard guard(lock_);
    // The first verdict under a name creates its entry with all three counts at zero.
    Counters& counters = counters_[name];
    switch (result) {
        case PredicateResult::accept:
            ++counters.accept;
            break;
        case PredicateResult::reject:
            ++counters.reject;
            break;
        case PredicateResult::softReject:
            ++counters.softReject;
            break;
    }
}

std::string AppsPredicateStats::drainSummary() {
    std::lock_guard guard(lock_);
    // Copying and clearing happen under one hold of the lock, so a verdict recorded meanwhile by
    // another thread waits and goes into the next summary instead of being lost.
    std::vector<std::pair<std::string, Counters>> entries(counters_.begin(), counters_.end());
    counters_.clear();
    // Rules that reject most come first; the stable sort leaves rules with equal counts in the
    // order they were copied.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second.reject > b.second.reject;
    });
    std::string summary;
    for (const auto& [name, counters] : entries) {
        if (!summary.empty())
            summary += ' ';
        // Ten accepted and three rejected items give "system[a=10 r=3 s=0]"; entries are parted by
        // one space.
        summary += name + "[a=" + std::to_string(counters.accept) +
                   " r=" + std::to_string(counters.reject) +
                   " s=" + std::to_string(counters.softReject) + "]";
    }
    return summary.empty() ? "(no evaluations)" : summary;
}

LoggingPredicate::LoggingPredicate(std::shared_ptr<const ScanPredicate> inner, std::string name,
                                   std::shared_ptr<AppsPredicateStats> stats)
    : inner(std::move(inner)), name(std::move(name)), stats(std::move(stats)) {}

// Both the inner rule and the stats are used without a null test, so a wrapper must be built with
// both.
PredicateResult LoggingPredicate::evaluate(const ScanItem& item) const {
    const PredicateResult result = inner->evaluate(item);
    stats->record(name, result);
    return result;
}

AppGroupContainerPredicate::AppGroupContainerPredicate(
    std::map<std::string, std::set<std::string>> owners, std::string groupContainersRoot)
    : owners(std::move(owners)), groupContainersRoot(std::move(groupContainersRoot)) {}

PredicateResult AppGroupContainerPredicate::evaluate(const platform::FileURL& url) const {
    const std::string& path = url.path();
    // The slash keeps a sibling such as "Group Containers Old" from matching, and lets the root
    // folder itself through as accepted. The root must be given without a closing slash, or the
    // doubled one would match no ordinary path.
    const std::string prefix = groupContainersRoot + "/";
    if (!path.starts_with(prefix))
        return PredicateResult::accept;
    const std::string_view rest = std::string_view(path).substr(prefix.size());
    // The first component below the root names the group: "group.example/Library/x" gives
    // "group.example". Without a further slash the whole rest is taken.
    const std::string group(rest.substr(0, rest.find('/')));
    if (group.empty())
        return PredicateResult::accept;
    const auto found = owners.find(group);
    // Accepted only when exactly one bundle identifier declares the group; two copies of one
    // application count once. A group that several share, or that none declares, gets the soft
    // rejection below.
    if (found != owners.end() && found->second.size() == 1)
        return PredicateResult::accept;
    return PredicateResult::softReject;
}

SelfProtectionPredicate::SelfProtectionPredicate(std::vector<std::string> blockedFilesystemPrefixes)
    : blockedFilesystemPrefixes(std::move(blockedFilesystemPrefixes)) {}

PredicateResult SelfProtectionPredicate::evaluate(const platform::FileURL& url) const {
    const std::string& path = url.path();
    for (const std::string& entry : blockedFilesystemPrefixes) {
        if (path == entry || path == withoutTrailingSlash(entry))
            return PredicateResult::reject;
        // With the slash added, an entry covers what lies inside it but not a neighbour whose name
        // merely starts the same way.
        const std::string folder = entry.ends_with('/') ? entry : entry + "/";
        if (path.starts_with(folder))
            return PredicateResult::reject;
    }
    // The name is tested wherever the item lies, so the product's files are caught outside the
    // listed folders too. For "com.brivane.mac.plist" the stem is "com.brivane.mac", which begins
    // with the first marker.
    const std::string name = url.lastPathComponent();
    const std::size_t dot = name.rfind('.');
    const std::string_view stem =
        dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, dot);
    for (const std::string_view marker : kProductMarkers) {
        // The marker's own name ("com.brivane"), or a name that begins with it.
        if (name == marker.substr(0, marker.size() - 1) || beginsWith(stem, marker)) {
            return PredicateResult::reject;
        }
    }
    return PredicateResult::accept;
}

// Entries work with or without a closing slash, since evaluate handles both. The list matters most
// for items such as "Application Support/Brivane", whose names carry no marker.
std::vector<std::string> SelfProtectionPredicate::defaultBlockedPrefixes() {
    const std::string home = platform::homeDirectory();
    const auto inHome = [&home](std::string_view relative) { return home + std::string(relative); };
    return {
        platform::systemPath("/Applications/Brivane.app"),
        platform::systemPath("/Applications/Brivane.app/"),
        inHome("/Library/Application Support/Brivane"),
        inHome("/Library/Caches/com.brivane.mac"),
        inHome("/Library/Preferences/com.brivane.mac.plist"),
        inHome("/Library/Containers/com.brivane.mac"),
        inHome("/Library/Logs/com.brivane.mac"),
        inHome("/Library/Logs/Brivane"),
        inHome("/Library/Saved Application State/com.brivane.mac.savedState"),
        platform::systemPath("/Applications/Quovexa_5.app"),
        platform::systemPath("/Applications/Quovexa_5.app/"),
        platform::systemPath("/Applications/Quovexa.app"),
        platform::systemPath("/Applications/Quovexa X.app"),
        inHome("/Library/Application Support/Quovexa 5"),
        inHome("/Library/Application Support/Quovexa X"),
    };
}

SystemComponentPredicate::SystemComponentPredicate(std::set<std::string> permitExactPaths,
                                                   std::string homeDirectory)
    : permitExactPaths(std::move(permitExactPaths)), homeDirectory(std::move(homeDirectory)) {}

// An entry with a closing slash stands for the folder and everything below it. One without, such
// as the web plug-in, matches any path that begins with its text. The views point at string
// literals, so they stay valid for the whole run.
const std::vector<std::string_view>& SystemComponentPredicate::systemPrefixes() {
    static const std::vector<std::string_view> prefixes = {
        "/System/",
        "/usr/",
        "/sbin/",
        "/bin/",
        "/private/etc/",
        "/private/var/db/",
        "/private/var/folders/",
        "/private/var/log/",
        "/Library/Apple/",
        "/Library/Application Support/Apple/",
        "/Library/Frameworks/",
        "/Library/Extensions/",
        "/Library/SystemExtensions/",
        "/Library/Filesystems/",
        "/Library/Internet Plug-Ins/Quartz Composer.webplugin",
        "/Library/Audio/Plug-Ins/HAL/",
        "/.fseventsd/",
        "/.Spotlight-V100/",
        "/.Trashes/",
        "/.DocumentRevisions-V100/",
        "/Volumes/Recovery/",
        "/var/db/com.apple.xpc.launchd/",
        "/var/folders/zz/",
    };
    return prefixes;
}

// Each entry is appended to the home folder as it stands, so it needs the slash at both ends.
// "/Downloads/" is also compared by its exact text in evaluate; spelt differently here, it would
// lose its exception for installers.
const std::vector<std::string_view>& SystemComponentPredicate::personalFolders() {
    static const std::vector<std::string_view> folders = {
        "/Documents/",
        "/Desktop/",
        "/Pictures/",
        "/Music/",
        "/Movies/",
        "/Downloads/",
        "/Library/Mail/",
        "/Library/Photos/",
        "/Library/Messages/",
        "/Library/Keychains/",
        "/Library/Contacts/",
        "/Library/Calendars/",
        "/Library/IdentityServices/",
    };
    return folders;
}

PredicateResult SystemComponentPredicate::evaluate(const platform::FileURL& url) const {
    const std::string& path = url.path();
    // Tested first, so a permitted path overrides every rule below. Only the exact path is
    // permitted: an item inside a permitted folder is still judged.
    if (permitExactPaths.contains(path))
        return PredicateResult::accept;

    // As the system sees the path below the system root, and in its "/private" form.
    if (const auto seen = systemRootRelativePath(path)) {
        std::vector<std::string> forms{*seen};
        // On macOS these three are links into "/private", and most of the prefixes concerned are
        // listed in that form only. "/var/log/x" is therefore tried as "/private/var/log/x" too,
        // which meets "/private/var/log/".
        for (const std::string_view shortened : {"/var/", "/tmp/", "/etc/"}) {
            if (seen->starts_with(shortened) || *seen == withoutTrailingSlash(shortened))
                forms.push_back("/private" + *seen);
        }
        for (const std::string_view entry : systemPrefixes()) {
            for (const std::string& form : forms) {
                // The second test catches the folder itself: "/usr" does not begin with "/usr/".
                if (beginsWith(form, entry) || form == withoutTrailingSlash(entry))
                    return PredicateResult::reject;
            }
        }
    }

    for (const std::string_view relative : personalFolders()) {
        const std::string folder = homeDirectory + std::string(relative);
        const std::string_view bare = withoutTrailingSlash(folder);
        if (relative == "/Downloads/") {
            if (path == bare || path == folder)
                return PredicateResult::reject;
            if (path.starts_with(folder)) {
                const std::string extension = platform::lowercased(url.pathExtension());
                // Disk images and installer packages may be claimed at any depth in Downloads,
                // whatever the case of their extension: "App.DMG" passes, "App.zip" is rejected.
                // The loop goes on to the remaining folders, none of which lies inside Downloads,
                // and so ends in acceptance.
                if (extension == "dmg" || extension == "pkg")
                    continue;
                return PredicateResult::reject;
            }
            continue;
        }
        if (path.starts_with(folder) || path == bare)
            return PredicateResult::reject;
    }
    return PredicateResult::accept;
}

AppsPredicateChain buildAppsPredicateChain(const std::vector<ApplicationModel>& applications) {
    // Turns each application's list of groups around into the set of bundle identifiers per group.
    // The caller should pass all installed applications: if one of two sharing a group is left
    // out, the group seems to have a single owner and its container is accepted.
    std::map<std::string, std::set<std::string>> owners;
    for (const ApplicationModel& application : applications) {
        for (const std::string& group : application.securityApplicationGroupIdentifiers)
            owners[group].insert(application.bundleID);
    }
    auto stats = std::make_shared<AppsPredicateStats>();
    const std::string home = platform::homeDirectory();
    // Captures the local stats by reference, which is fine only because it is called within this
    // function; each wrapper made keeps its own shared pointer.
    const auto link = [&stats](std::shared_ptr<const ScanPredicate> inner, std::string name) {
        return std::make_shared<LoggingPredicate>(std::move(inner), std::move(name), stats);
    };
    AppsPredicateChain chain;
    chain.stats = stats;
    // The short names are the keys of the counts, so two links given the same name would be added
    // up as one in the summary.
    chain.links = {
        link(std::make_shared<SystemComponentPredicate>(std::set<std::string>{}, home), "system"),
        link(std::make_shared<SelfProtectionPredicate>(
                 SelfProtectionPredicate::defaultBlockedPrefixes()),
             "selfProtect"),
        link(std::make_shared<KnowledgeBasePredicate>(
                 KnowledgeBasePredicate::defaultProtectedSubstrings(), compileProtectedRegexes(),
                 KnowledgeBasePredicate::defaultProtectedBundleIDs()),
             "kb"),
        link(std::make_shared<ProcessIgnorePredicate>(true), "activeProc"),
        link(std::make_shared<AppGroupContainerPredicate>(
                 std::move(owners), platform::standardizePath(home + "/Library/Group Containers")),
             "appGroup"),
    };
    return chain;
}

}  // namespace brivane
