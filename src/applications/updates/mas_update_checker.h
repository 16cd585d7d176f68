// The App Store source: one lookup per App Store application in the store's public
// lookup service, under one overall deadline, on a bounded pool.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "applications/model/application_model.h"
#include "applications/updates/application_update.h"
#include "applications/updates/update_check_support.h"
#include "applications/updates/value_hash.h"
#include "platform/net/http_transport.h"

namespace brivane {

struct UpdateEndpoints;

// Settings and transport of one check. checkForUpdates copies the whole checker for its tasks, so
// changing these fields during a check does not affect lookups under way; the copies share one
// session.
struct MASUpdateChecker {
    // Only latestVersion is sure to hold text, since an entry without it becomes NotFound.
    // bundleID is empty when the entry names none, and the optional fields stay unset when absent
    // or unreadable.
    struct LookupResult {
        std::string bundleID;
        std::optional<std::int64_t> trackID;
        std::string latestVersion;
        std::optional<platform::WallTime> currentVersionReleaseDate;
        std::optional<std::int64_t> fileSizeBytes;
        std::optional<std::string> releaseNotes;
        std::optional<platform::WebURL> trackViewURL;
        friend bool operator==(const LookupResult&, const LookupResult&) = default;
    };
    // The reason is a short code such as "notJson" or "status=503".
    struct Unreachable {
        std::string reason;
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    struct NotFound {
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    // success, unreachable or notFound.
    using LookupOutcome = std::variant<LookupResult, Unreachable, NotFound>;

    double perRequestTimeout = 4;
    // Limits when lookups may begin. If each takes its full 4 s, eight begin at about 0, 4 and 8
    // s, so roughly 24 start in all.
    double aggregateTimeout = 10;
    std::string country = "us";
    // Empty by default, as is endpoint; lookup answers Unreachable until both are set.
    std::shared_ptr<platform::HttpTransport> session;
    // The lookup service's address (path "/lookup").
    std::optional<platform::WebURL> endpoint;
    int maxConcurrentLookups = 8;

    // The standard checker: 4 s a request, 10 s in all, storefront "us".
    static MASUpdateChecker standard(const UpdateEndpoints& endpoints);

    std::vector<ApplicationUpdate> checkForUpdates(const std::vector<ApplicationModel>& apps,
                                                   const UpdateProgress& progress) const;
    LookupOutcome lookup(const std::string& bundleID) const;

    static LookupOutcome classifyResponse(const platform::HttpResult& result);
    static LookupOutcome parseLookupResponse(const std::string& body);
};

}  // namespace brivane

// Hashes the same seven fields that the defaulted operator== compares, so equal results hash
// alike.
template <>
struct std::hash<brivane::MASUpdateChecker::LookupResult> {
    std::size_t operator()(const brivane::MASUpdateChecker::LookupResult& r) const noexcept {
        return brivane::detail::hashFields(r.bundleID, r.trackID, r.latestVersion,
                                           r.currentVersionReleaseDate, r.fileSizeBytes,
                                           r.releaseNotes, r.trackViewURL);
    }
};
