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

// The platform's resolver works in a buffer of this size; a longer result fails.
constexpr std::size_t kResolvedPathBufferBytes = 1024;

// Every entry must end in "/": the prefix tests below depend on it.
std::vector<std::string> checkedList(std::vector<std::string> entries) {
    for (const auto& entry : entries) {
        if (entry.empty() || entry.back() != '/')
            std::abort();
    }
    return entries;
}

// The system root, resolved so that resolved paths compare with the entries below it.
std::string resolvedSystemRoot() {
    std::string root = platform::systemRoot();
    if (root != "/") {
        if (auto resolved = AppsPrivilegedPathPolicy::resolve(root).path)
            root = std::move(*resolved);
    }
    return root;
}

// An entry under the system root, still ending in "/".
std::string rooted(const std::string& entry, const std::string& root) {
    return root == "/" ? entry : root + entry;
}

// A denied prefix covers the folder itself and everything below it.
bool matchesEntry(std::string_view path, const std::string& entry) {
    return platform::isPathAtOrBelow(path, std::string_view(entry).substr(0, entry.size() - 1));
}

// To trash, an allowed root admits only what lies strictly below it, never the folder
// itself; to measure, the folder too.
enum class Reach { strictlyBelow, atOrBelow };

bool inEntry(std::string_view path, const std::string& entry, Reach reach) {
    if (reach == Reach::atOrBelow)
        return matchesEntry(path, entry);
    return path.size() > entry.size() && path.starts_with(entry);
}

bool inAny(std::string_view path, const std::vector<std::string>& entries, const std::string& root,
           Reach reach) {
    for (const auto& entry : entries) {
        if (inEntry(path, rooted(entry, root), reach))
            return true;
    }
    return false;
}

// The verdict on a path as resolved, shared by both checks; `reach` is how far the
// allowed roots admit.
Outcome judge(std::string_view targetPath, const AppsPrivilegedPathPolicy::Resolution& resolved,
              Reach reach) {
    const std::string target(targetPath);
    if (!resolved.path) {
        if (resolved.missing)
            return Outcome::rejectedFileMissing(target);
        return Outcome::rejectedUnresolvable(target, resolved.reason);
    }
    const std::string& path = *resolved.path;
    const std::string root = resolvedSystemRoot();
    for (const auto& entry : AppsPrivilegedPathPolicy::deniedPrefixes()) {
        if (matchesEntry(path, rooted(entry, root)))
            return Outcome::rejectedInDenylist(platform::escapingInvalidUtf8(path));
    }
    // A name that is not UTF-8 cannot be reported as it is, and a repaired one would
    // name another file: such a path is never acted on.
    if (!platform::isValidUtf8(path))
        return Outcome::rejectedNotInAllowlist(platform::escapingInvalidUtf8(path));
    if (inAny(path, AppsPrivilegedPathPolicy::allowedRoots(), root, reach))
        return Outcome::allowed(path);
    if (inAny(targetPath, AppsPrivilegedPathPolicy::allowedRoots(), root, reach))
        return Outcome::rejectedSymlinkEscape(target, path);
    return Outcome::rejectedNotInAllowlist(path);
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

AppsPrivilegedPathPolicy::Resolution AppsPrivilegedPathPolicy::resolve(
    std::string_view targetPath) {
    // A NUL would cut the path short and the check would judge another path.
    if (targetPath.find('\0') != std::string_view::npos)
        return {std::nullopt, false, "The path contains a NUL character."};
    const std::string target(targetPath);
    errno = 0;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        const int error = errno;
        // An empty path names nothing, as a missing component does.
        if (error == ENOENT || error == ENOTDIR)
            return {std::nullopt, true, {}};
        return {std::nullopt, false, platform::errnoText(error)};
    }
    std::string text(resolved.get());
    if (text.size() >= kResolvedPathBufferBytes)
        return {std::nullopt, false,
                "The resolved path is longer than " + std::to_string(kResolvedPathBufferBytes - 1) +
                    " bytes."};
    return {std::move(text), false, {}};
}

Outcome AppsPrivilegedPathPolicy::validate(std::string_view targetPath) {
    return judge(targetPath, resolve(targetPath), Reach::strictlyBelow);
}

Outcome AppsPrivilegedPathPolicy::validateForRead(std::string_view targetPath) {
    const Resolution resolved = resolve(targetPath);
    Outcome outcome = judge(targetPath, resolved, Reach::atOrBelow);
    if (outcome.isAllowed() || !resolved.path || !platform::isValidUtf8(*resolved.path))
        return outcome;
    if (inAny(*resolved.path, readOnlyExtraAllowedRoots(), resolvedSystemRoot(), Reach::atOrBelow))
        return Outcome::allowed(*resolved.path);
    return outcome;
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
