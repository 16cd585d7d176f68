#include "helper/apps/apps_privileged_path_policy.h"

#include <cstdlib>
#include <memory>

#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using Outcome = AppsPrivilegedPathPolicy::ValidationOutcome;

// The platform's resolver works in a buffer of this size; a longer result fails.
constexpr std::size_t kResolvedPathBufferBytes = 1024;

// Each invalid byte becomes U+FFFD; well-formed sequences are kept.
std::string repairedUtf8(std::string_view text) {
    if (platform::isValidUtf8(text))
        return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t length = platform::utf8CharacterLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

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
        if (const auto resolved = AppsPrivilegedPathPolicy::resolve(root))
            root = *resolved;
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

// An allowed root admits only what lies strictly below it, never the folder itself.
bool strictlyBelow(std::string_view path, const std::string& entry) {
    return path.size() > entry.size() && path.starts_with(entry);
}

bool strictlyBelowAny(std::string_view path, const std::vector<std::string>& entries,
                      const std::string& root) {
    for (const auto& entry : entries) {
        if (strictlyBelow(path, rooted(entry, root)))
            return true;
    }
    return false;
}

}  // namespace

Outcome Outcome::allowed(std::string resolvedPath) {
    return {Case::allowed, {}, std::move(resolvedPath)};
}
Outcome Outcome::rejectedNotInAllowlist(std::string resolvedPath) {
    return {Case::rejectedNotInAllowlist, {}, std::move(resolvedPath)};
}
Outcome Outcome::rejectedInDenylist(std::string resolvedPath) {
    return {Case::rejectedInDenylist, {}, std::move(resolvedPath)};
}
Outcome Outcome::rejectedFileMissing(std::string originalPath) {
    return {Case::rejectedFileMissing, std::move(originalPath), {}};
}
Outcome Outcome::rejectedSymlinkEscape(std::string originalPath, std::string resolvedPath) {
    return {Case::rejectedSymlinkEscape, std::move(originalPath), std::move(resolvedPath)};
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
    });
    return list;
}

const std::vector<std::string>& AppsPrivilegedPathPolicy::readOnlyExtraAllowedRoots() {
    static const auto list = checkedList({"/System/Library/Caches/"});
    return list;
}

std::optional<std::string> AppsPrivilegedPathPolicy::resolve(std::string_view targetPath) {
    // A NUL would cut the path short and the check would judge another path.
    if (targetPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string target(targetPath);
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::nullopt;
    const std::string_view text(resolved.get());
    if (text.size() >= kResolvedPathBufferBytes)
        return std::nullopt;
    return repairedUtf8(text);
}

Outcome AppsPrivilegedPathPolicy::validate(std::string_view targetPath) {
    const auto resolved = resolve(targetPath);
    if (!resolved)
        return Outcome::rejectedFileMissing(std::string(targetPath));
    const std::string root = resolvedSystemRoot();
    for (const auto& entry : deniedPrefixes()) {
        if (matchesEntry(*resolved, rooted(entry, root)))
            return Outcome::rejectedInDenylist(*resolved);
    }
    if (strictlyBelowAny(*resolved, allowedRoots(), root))
        return Outcome::allowed(*resolved);
    if (strictlyBelowAny(targetPath, allowedRoots(), root))
        return Outcome::rejectedSymlinkEscape(std::string(targetPath), *resolved);
    return Outcome::rejectedNotInAllowlist(*resolved);
}

Outcome AppsPrivilegedPathPolicy::validateForRead(std::string_view targetPath) {
    Outcome outcome = validate(targetPath);
    if (outcome.isAllowed())
        return outcome;
    const auto resolved = resolve(targetPath);
    if (!resolved)
        return outcome;
    if (strictlyBelowAny(*resolved, readOnlyExtraAllowedRoots(), resolvedSystemRoot()))
        return Outcome::allowed(*resolved);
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
    }
    return "rejectedFileMissing";
}

}  // namespace brivane
