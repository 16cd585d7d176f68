// The code-host source: applications published as releases of a repository named by
// their bundle identifier (io.github.owner.repo, com.github.owner.repo), checked against
// the repository's latest release.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "applications/model/application_model.h"
#include "applications/updates/application_update.h"
#include "applications/updates/update_check_support.h"
#include "platform/net/http_transport.h"

namespace brivane {

struct UpdateEndpoints;

// (owner, repo) from "io.github.owner.repo..." or "com.github.owner.repo...".
std::optional<std::pair<std::string, std::string>> repositoryFromBundleID(
    const std::string& bundleID);

class GitHubReleasesUpdateChecker {
  public:
    struct LookupResult {
        std::string latestVersion;
        platform::WebURL htmlURL;
        std::optional<platform::WallTime> publishedAt;
        std::optional<std::string> body;
        std::optional<std::int64_t> largestAssetSize;
        friend bool operator==(const LookupResult&, const LookupResult&) = default;
    };
    struct Unreachable {
        std::string reason;
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    struct NotFound {
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct RateLimited {
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    using LookupOutcome = std::variant<LookupResult, Unreachable, NotFound, RateLimited>;

    double perRequestTimeout = 5;
    double aggregateTimeout = 12;
    std::shared_ptr<platform::HttpTransport> session;
    // The REST API's base address.
    std::optional<platform::WebURL> apiBase;
    int maxConcurrentLookups = 4;

    // 5 s a request, 12 s in all, at most 4 connections to the host.
    static std::shared_ptr<GitHubReleasesUpdateChecker> standard(const UpdateEndpoints& endpoints);

    std::vector<ApplicationUpdate> checkForUpdates(const std::vector<ApplicationModel>& apps,
                                                   const UpdateProgress& progress) const;
    LookupOutcome lookup(const std::string& owner, const std::string& repo) const;

    static LookupOutcome classify(const platform::HttpResult& result);
    // The release from a 200 answer's body: success, or unreachable with its reason.
    static LookupOutcome parseRelease(const std::string& releaseJson);
    // Leading characters up to the first numeric one removed.
    static std::string normalizedTagVersion(const std::string& tag);
};

}  // namespace brivane
