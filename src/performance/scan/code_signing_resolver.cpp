/*
 * Finds who signed an application or executable by running codesign on it and looking for a team
 * identifier and a developer name in what the tool prints. A lookup asks the cache first; a miss
 * runs the tool, parses its display and stores the outcome, even when that is nothing. The cache
 * is a mutex-guarded map of bounded size, locked once for the lookup and again for the store, so a
 * slow tool holds up no other lookup. Two threads that miss on the same path at once therefore
 * both run the tool, and the later store replaces the earlier entry.
 */
#include "performance/scan/code_signing_resolver.h"

#include <sys/stat.h>

#include <array>
#include <iterator>
#include <utility>

#include "helper/model/performance_tool_paths.h"
#include "performance/scan/performance_scan_context.h"
#include "performance/scan/tool_output.h"
#include "platform/core/error.h"
#include "platform/core/locations.h"
#include "platform/core/random.h"
#include "platform/core/trace.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

constexpr std::string_view kTeamIdentifierPrefix = "TeamIdentifier=";
constexpr std::string_view kAuthorityPrefix = "Authority=";
// Certificate kinds that name a developer, in the order they are tried.
constexpr std::array<std::string_view, 5> kDeveloperCertificatePrefixes = {
    "Developer ID Application: ",
    "Apple Development: ",
    "Mac Developer: ",
    "3rd Party Mac Developer Application: ",
    "Apple Distribution: ",
};

// stat follows symbolic links, so a link whose target is gone counts as missing, as does a path
// that may not be searched.
bool pathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

CodeSigningResolver::CodeSigningResolver()
    : CodeSigningResolver(platform::defaultProcessRunner(), SigningInfoCache::shared()) {}

CodeSigningResolver::CodeSigningResolver(platform::ProcessRunner& runner, SigningInfoCache& cache,
                                         std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds terminationGrace)
    : runner_(runner), cache_(cache), timeout_(timeout), terminationGrace_(terminationGrace) {}

std::optional<CodeSigningResolver::Info> CodeSigningResolver::info(const std::string& path) const {
    // Two optionals are nested here: the outer one tells whether the path was looked at before,
    // the inner one what was found. An entry with an empty value also returns here.
    if (auto entry = cache_.lookup(path))
        return std::move(entry->value);
    auto found = runCodesign(path);
    // Stored whatever the outcome, so a path that timed out is not tried again while its entry
    // remains.
    cache_.store(path, found);
    return found;
}

std::optional<CodeSigningResolver::Info> CodeSigningResolver::runCodesign(
    const std::string& path) const {
    const std::string tool = platform::systemPath(PerformanceToolPaths::codesign);
    // Only an absolute path: a relative one would depend on the working folder, and one
    // starting with "-" would be read by the tool as an option.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    if (!isExecutableFileAtPath(tool) || !pathExists(path))
        return std::nullopt;

    // The display goes to standard error.
    const auto result =
        runner_.run(tool_output::request(tool, {"-dv", path}, timeout_, terminationGrace_,
                                         tool_output::CapturedStream::standardError));
    switch (result.outcome) {
        case platform::ProcessOutcome::launchFailed:
            platform::emitTrace(platform::TraceLine("codesign.launch.error")
                                    .add("path", path)
                                    .add("error", result.launchError));
            return std::nullopt;
        case platform::ProcessOutcome::timedOut:
        case platform::ProcessOutcome::cancelled:
            platform::emitTrace(platform::TraceLine("codesign.timeout").add("path", path));
            return std::nullopt;
        // Neither ending decides anything by itself; the answer depends on what the captured
        // display holds.
        case platform::ProcessOutcome::exited:
        case platform::ProcessOutcome::killedBySignal:
            break;
    }
    // A display cut at the capture limit could end in half an identifier.
    const auto display = tool_output::text(result, tool_output::CapturedStream::standardError);
    if (!display)
        return std::nullopt;
    return parseCodesignOutput(*display);
}

std::optional<CodeSigningResolver::Info> CodeSigningResolver::parseCodesignOutput(
    std::string_view text) {
    Info info;
    tool_output::forEachTrimmedLine(text, [&](std::string_view line) {
        // The comparison ignores case, so "TeamIdentifier=not set" leaves the field as it was. A
        // later line with a real identifier would replace an earlier one.
        if (line.starts_with(kTeamIdentifierPrefix)) {
            std::string team =
                platform::trimmingWhitespace(line.substr(kTeamIdentifierPrefix.size()));
            if (!team.empty() && platform::lowercased(team) != "not set")
                info.teamIdentifier = std::move(team);
            return;
        }
        // Only the first certificate that names a developer counts.
        if (info.developerName || !line.starts_with(kAuthorityPrefix))
            return;
        const std::string authority =
            platform::trimmingWhitespace(line.substr(kAuthorityPrefix.size()));
        // "Developer ID Application: Example Corp (ABCDE12345)" matches the first prefix and
        // passes on "Example Corp (ABCDE12345)". An intermediate such as "Developer ID
        // Certification Authority" matches none and is skipped. When nothing is left after the
        // prefix the name stays absent, so a later authority line can still supply it.
        for (const std::string_view prefix : kDeveloperCertificatePrefixes) {
            if (std::string_view(authority).starts_with(prefix)) {
                info.developerName =
                    developerName(std::string_view(authority).substr(prefix.size()));
                break;
            }
        }
    });
    // Keeps the rule that an Info holds at least one field.
    if (!info.teamIdentifier && !info.developerName)
        return std::nullopt;
    return info;
}

std::optional<std::string> CodeSigningResolver::developerName(std::string_view authority) {
    std::string name = platform::trimmingWhitespace(authority);
    if (name.empty())
        return std::nullopt;
    // "Example Corp (ABCDE12345)": the team identifier in parentheses is dropped, but
    // empty parentheses are part of the name.
    const std::size_t open = name.find(" (");
    // In "Example Corp (ABCDE12345)" the opening is at 12 and the size is 25, so 14 < 24 holds and
    // "Example Corp" is returned. In "Example Corp ()" the size is 15, 14 < 14 fails and the whole
    // text is kept.
    if (open != std::string::npos && name.back() == ')' && open + 2 < name.size() - 1)
        return platform::trimmingWhitespace(std::string_view(name).substr(0, open));
    return name;
}

SigningInfoCache::SigningInfoCache(std::size_t capacity) : capacity_(capacity) {}

SigningInfoCache& SigningInfoCache::shared() {
    // Never destroyed: lookups from worker threads may outlive static destruction.
    static SigningInfoCache* const cache = new SigningInfoCache();
    return *cache;
}

std::optional<SigningInfoCacheEntry> SigningInfoCache::lookup(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto found = storage_.find(path);
    if (found == storage_.end())
        return std::nullopt;
    // Returned as a copy made under the lock, so the caller's value survives a later eviction of
    // the entry.
    return found->second;
}

void SigningInfoCache::store(const std::string& path,
                             std::optional<CodeSigningResolver::Info> value) {
    std::lock_guard guard(lock_);
    // The check for an empty map keeps the random draw from being asked for a range of zero. It
    // also means that a capacity of 0 still holds one entry.
    if (!storage_.empty() && storage_.size() >= capacity_) {
        std::uint64_t index = 0;
        try {
            index = platform::secureRandomUniform(storage_.size());
        } catch (const Error&) {
            // No secure source: evicting the first entry still keeps the bound.
        }
        // The map has forward iterators only, so reaching the chosen entry takes index steps.
        storage_.erase(std::next(storage_.begin(), static_cast<std::ptrdiff_t>(index)));
    }
    storage_.insert_or_assign(path, SigningInfoCacheEntry{std::move(value)});
}

std::size_t SigningInfoCache::count() const {
    std::lock_guard guard(lock_);
    return storage_.size();
}

}  // namespace brivane

std::size_t std::hash<brivane::CodeSigningResolver::Info>::operator()(
    const brivane::CodeSigningResolver::Info& info) const noexcept {
    const std::hash<std::optional<std::string>> hashText;
    const std::size_t team = hashText(info.teamIdentifier);
    // The shifts make the two fields count differently. A plain xor would give 0 whenever both
    // hold the same text, and equal hashes for swapped fields.
    return team ^
           (hashText(info.developerName) + 0x9e3779b97f4a7c15ULL + (team << 6) + (team >> 2));
}
