#include "helper/apps/apps_privileged_path_policy.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/core/errno_text.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using Outcome = AppsPrivilegedPathPolicy::ValidationOutcome;
using Verdict = AppsPrivilegedPathPolicy::Verdict;

// Every entry must end in "/": the prefix tests below depend on it.
std::vector<std::string> checkedList(std::vector<std::string> entries) {
    for (const auto& entry : entries) {
        if (entry.empty() || entry.back() != '/')
            std::abort();
    }
    return entries;
}

// A denied prefix covers the folder itself and everything below it.
bool matchesEntry(std::string_view path, const std::string& entry) {
    return platform::isPathAtOrBelow(path, std::string_view(entry).substr(0, entry.size() - 1));
}

// To trash, an allowed root admits only what lies strictly below it, never the folder
// itself; to measure, the folder too.
enum class Use { trash, read };

bool inEntry(std::string_view path, const std::string& entry, Use use) {
    if (use == Use::read)
        return matchesEntry(path, entry);
    return path.size() > entry.size() && path.starts_with(entry);
}

bool inAny(std::string_view path, const std::vector<std::string>& entries, Use use) {
    for (const auto& entry : entries) {
        if (inEntry(path, entry, use))
            return true;
    }
    return false;
}

// The absolute path as written, with "//", "." and a trailing "/" gone. None for a
// relative path, and for one with a ".." segment: what it names depends on the links
// on the way, which are never followed.
std::optional<std::string> writtenForm(std::string_view path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    std::string form;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".") {
            form += '/';
            form.append(part);
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return form.empty() ? std::string("/") : form;
}

// The path within the system root ("/Library/Caches/x"), and the root it lies in. The
// root is the process's own choice, so its own components are taken as they stand.
struct Rooted {
    std::string root;
    std::string inside;
};

std::optional<Rooted> withinSystemRoot(const std::string& path) {
    std::vector<std::string> roots{platform::standardizePath(platform::systemRoot())};
    if (roots.front() != "/") {
        // The root as the resolver writes it, should a caller have built on that.
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            ::realpath(roots.front().c_str(), nullptr), &std::free);
        if (resolved && roots.front() != resolved.get())
            roots.emplace_back(resolved.get());
    }
    for (const std::string& root : roots) {
        if (root == "/")
            return Rooted{root, path};
        if (platform::isPathAtOrBelow(path, root)) {
            const std::string inside = path.substr(root.size());
            return Rooted{root, inside.empty() ? std::string("/") : inside};
        }
    }
    return std::nullopt;
}

// The allowed root a path lies at or below, under the system root.
std::optional<std::string> allowedRootOf(const Rooted& rooted, Use use) {
    std::vector<std::string> roots = AppsPrivilegedPathPolicy::allowedRoots();
    if (use == Use::read) {
        const auto& extra = AppsPrivilegedPathPolicy::readOnlyExtraAllowedRoots();
        roots.insert(roots.end(), extra.begin(), extra.end());
    }
    for (const std::string& root : roots) {
        if (matchesEntry(rooted.inside, root)) {
            const std::string folder = root.substr(0, root.size() - 1);
            return rooted.root == "/" ? folder : rooted.root + folder;
        }
    }
    return std::nullopt;
}

// Whether the way from the allowed root to the entry, or the entry itself, passes into
// another mount than the root's own. The root itself (measured as a whole) is its own.
bool crossesMountBelowRoot(const Rooted& rooted, const std::string& inside, Use use,
                           const platform::NoFollowFolder& folder,
                           const platform::HeldEntry& entry) {
    const std::optional<std::string> root = allowedRootOf(rooted, use);
    if (!root)
        return true;
    const std::string written = rooted.root == "/" ? inside : rooted.root + inside;
    if (written == *root)
        return false;
    // The root is one of the process's own folders: its mount is read by its path.
    const std::optional<platform::MountPlace> rootMount = platform::mountPlaceOf(*root);
    const std::optional<platform::MountPlace> folderMount =
        platform::mountPlaceOf(folder.descriptor());
    return !rootMount || !folderMount || !rootMount->isSameMount(*folderMount) ||
           !rootMount->isSameMount(entry.mount()) || entry.mount().isMountRoot;
}

// The verdict on a path, shared by both checks. Refusals name the path as it was sent
// and nothing found on the way, so an answer tells no more than the request did.
Verdict judge(std::string_view targetPath, Use use) {
    const std::string target(targetPath);
    if (target.empty())
        return {Outcome::rejectedFileMissing(target)};
    // A NUL would cut the path short and the walk would reach another entry: no such
    // path names anything to act on.
    if (target.find('\0') != std::string::npos)
        return {Outcome::rejectedNotInAllowlist(target)};
    // A name that is not UTF-8 cannot be reported as it is, and a repaired one would
    // name another file: such a path is never acted on.
    if (!platform::isValidUtf8(target))
        return {Outcome::rejectedNotInAllowlist(platform::escapingInvalidUtf8(target))};
    const std::optional<std::string> written = writtenForm(target);
    if (!written)
        return {Outcome::rejectedNotInAllowlist(target)};
    const std::optional<Rooted> rooted = withinSystemRoot(*written);
    if (!rooted)
        return {Outcome::rejectedNotInAllowlist(target)};
    const std::string& inside = rooted->inside;

    const bool extraRead =
        use == Use::read &&
        inAny(inside, AppsPrivilegedPathPolicy::readOnlyExtraAllowedRoots(), Use::read);
    if (!extraRead) {
        for (const auto& entry : AppsPrivilegedPathPolicy::deniedPrefixes()) {
            if (matchesEntry(inside, entry))
                return {Outcome::rejectedInDenylist(target)};
        }
        if (!inAny(inside, AppsPrivilegedPathPolicy::allowedRoots(), use))
            return {Outcome::rejectedNotInAllowlist(target)};
    }

    const std::optional<platform::SplitPath> split = platform::splitParentPath(*written);
    if (!split)
        return {Outcome::rejectedNotInAllowlist(target)};
    platform::NoFollowFolder::Options options;
    options.trustedBase = rooted->root;
    std::optional<platform::NoFollowFolder> folder;
    try {
        folder = platform::NoFollowFolder::open(split->parent, options);
    } catch (const platform::NoFollowError& error) {
        const int number = error.errorNumber();
        if (number == ELOOP)
            return {Outcome::rejectedSymlinkEscape(target, *written)};
        if (number == ENOENT)
            return {Outcome::rejectedFileMissing(target)};
        return {Outcome::rejectedUnresolvable(target, platform::errnoText(number ? number : EIO))};
    }
    // Held from here on, so the file judged is the one acted on (see HeldEntry).
    std::optional<platform::HeldEntry> held;
    try {
        held = platform::HeldEntry::open(folder->descriptor(), split->name);
    } catch (const platform::NoFollowError& error) {
        const int number = error.errorNumber() ? error.errorNumber() : EIO;
        return {Outcome::rejectedUnresolvable(target, platform::errnoText(number))};
    }
    // Missing means the entry itself is not there: a link that leads nowhere is present.
    if (!held)
        return {Outcome::rejectedFileMissing(target)};
    // A folder is measured by walking into it: never through a link.
    if (use == Use::read && S_ISLNK(held->status().st_mode))
        return {Outcome::rejectedSymlinkEscape(target, *written)};
    // What is mounted below an allowed root (a bind mount of a user's folder, another
    // file system) is not that root's content, whatever path leads to it.
    if (crossesMountBelowRoot(*rooted, inside, use, *folder, *held))
        return {Outcome::rejectedNotInAllowlist(target)};
    return {Outcome::allowed(*written),
            AppsPrivilegedPathPolicy::Entry{std::move(*folder), split->name, std::move(*held)}};
}

}  // namespace

Outcome Outcome::allowed(std::string resolvedPath) {
    return {Case::allowed, {}, std::move(resolvedPath), {}};
}
Outcome Outcome::rejectedNotInAllowlist(std::string resolvedPath) {
    return {Case::rejectedNotInAllowlist, {}, std::move(resolvedPath), {}};
}
Outcome Outcome::rejectedInDenylist(std::string resolvedPath) {
    return {Case::rejectedInDenylist, {}, std::move(resolvedPath), {}};
}
Outcome Outcome::rejectedFileMissing(std::string originalPath) {
    return {Case::rejectedFileMissing, std::move(originalPath), {}, {}};
}
Outcome Outcome::rejectedSymlinkEscape(std::string originalPath, std::string resolvedPath) {
    return {Case::rejectedSymlinkEscape, std::move(originalPath), std::move(resolvedPath), {}};
}
Outcome Outcome::rejectedUnresolvable(std::string originalPath, std::string reason) {
    return {Case::rejectedUnresolvable, std::move(originalPath), {}, std::move(reason)};
}

const std::vector<std::string>& AppsPrivilegedPathPolicy::allowedRoots() {
    static const auto list = checkedList({
        "/Library/Application Support/",
        "/Library/Caches/",
        "/Library/Preferences/",
        "/Library/PreferencePanes/",
        "/Library/Audio/Plug-Ins/",
        "/Library/Spotlight/",
        "/Library/Internet Plug-Ins/",
        "/Library/LaunchAgents/",
        "/Library/LaunchDaemons/",
        "/Library/Logs/",
        "/Library/Receipts/",
    });
    return list;
}

const std::vector<std::string>& AppsPrivilegedPathPolicy::deniedPrefixes() {
    static const auto list = checkedList({
        "/System/",
        "/usr/",
        "/bin/",
        "/sbin/",
        "/private/etc/",
        "/private/var/db/",
        "/Library/Apple/",
        "/Library/PrivilegedHelperTools/",
        // The system's own support files sit inside an allowed root.
        "/Library/Application Support/Apple/",
        // Here these folders are not links into /private.
        "/etc/",
        "/var/db/",
    });
    return list;
}

const std::vector<std::string>& AppsPrivilegedPathPolicy::readOnlyExtraAllowedRoots() {
    static const auto list = checkedList({"/System/Library/Caches/"});
    return list;
}

AppsPrivilegedPathPolicy::Verdict AppsPrivilegedPathPolicy::locate(std::string_view targetPath) {
    return judge(targetPath, Use::trash);
}

AppsPrivilegedPathPolicy::Verdict AppsPrivilegedPathPolicy::locateForRead(
    std::string_view targetPath) {
    return judge(targetPath, Use::read);
}

Outcome AppsPrivilegedPathPolicy::validate(std::string_view targetPath) {
    return locate(targetPath).outcome;
}

Outcome AppsPrivilegedPathPolicy::validateForRead(std::string_view targetPath) {
    return locateForRead(targetPath).outcome;
}

std::string_view toString(AppsPrivilegedPathPolicy::ValidationOutcome::Case kind) {
    using Case = AppsPrivilegedPathPolicy::ValidationOutcome::Case;
    switch (kind) {
        case Case::allowed:
            return "allowed";
        case Case::rejectedNotInAllowlist:
            return "rejectedNotInAllowlist";
        case Case::rejectedInDenylist:
            return "rejectedInDenylist";
        case Case::rejectedFileMissing:
            return "rejectedFileMissing";
        case Case::rejectedSymlinkEscape:
            return "rejectedSymlinkEscape";
        case Case::rejectedUnresolvable:
            return "rejectedUnresolvable";
    }
    return "rejectedFileMissing";
}

}  // namespace brivane
