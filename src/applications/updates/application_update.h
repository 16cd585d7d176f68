// One available update of one installed application, with where it was found. A plain
// value, made by every update source and carried by the applications scan's report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applications/model/application_model.h"
#include "platform/core/clock.h"
#include "platform/net/web_url.h"

namespace brivane {

struct ApplicationUpdate {
    // Where the newer version was found; the payload cases carry an address.
    struct UpdateSource {
        enum class Kind : std::uint8_t { sparkle, macAppStore, vendorManifest, unknown };

        Kind kind = Kind::unknown;
        // The appcast feed (sparkle) or the release page or vendor endpoint
        // (vendorManifest); none for the other two.
        std::optional<platform::WebURL> url;

        static UpdateSource sparkle(platform::WebURL feedURL) {
            return {Kind::sparkle, std::move(feedURL)};
        }
        static UpdateSource macAppStore() { return {Kind::macAppStore, std::nullopt}; }
        static UpdateSource vendorManifest(platform::WebURL endpoint) {
            return {Kind::vendorManifest, std::move(endpoint)};
        }
        static UpdateSource unknown() { return {Kind::unknown, std::nullopt}; }

        // The text every screen shows for the source.
        std::string localizedLabel() const;

        friend bool operator==(const UpdateSource&, const UpdateSource&) = default;
    };

    // The application's bundle identifier, for lists.
    std::string id;
    ApplicationModel app;
    UpdateSource source;
    std::string currentVersion;
    std::string availableVersion;
    std::optional<platform::WallTime> releasedAt;
    std::optional<std::int64_t> updateSizeBytes;
    // Only ever an https address: the screens open it.
    std::optional<platform::WebURL> releaseNotesURL;
    // Plain text, as the source delivered it.
    std::optional<std::string> releaseNotesText;

    friend bool operator==(const ApplicationUpdate&, const ApplicationUpdate&) = default;
};

// An installed application whose updates could not be looked for: its source could not be
// asked or did not answer. `reason` says why, as a sentence for the user.
struct UpdateCheckFailure {
    ApplicationModel app;
    std::string reason;

    friend bool operator==(const UpdateCheckFailure&, const UpdateCheckFailure&) = default;
};

// What every screen says of applications that could not be checked: "1 app could not be
// checked", and each one's name with its reason, "Editor: Its update feed did not answer
// in time." (three at most, then "and 2 more"), from (name, reason) pairs, one a line or
// joined by `separator`.
std::string uncheckedApplicationsTitle(std::int64_t count);
std::string uncheckedApplicationsDetail(
    const std::vector<std::pair<std::string, std::string>>& namesAndReasons,
    std::string_view separator = "\n");

// The installed version an update is compared with: the short version when present (even
// empty), else the build version.
std::optional<std::string> installedVersion(const ApplicationModel& app);

// The address when it is https, else none: links from servers that the screens may open.
std::optional<platform::WebURL> httpsLinkOnly(std::optional<platform::WebURL> url);

}  // namespace brivane

template <>
struct std::hash<brivane::ApplicationUpdate::UpdateSource> {
    std::size_t operator()(const brivane::ApplicationUpdate::UpdateSource& source) const noexcept;
};

template <>
struct std::hash<brivane::ApplicationUpdate> {
    std::size_t operator()(const brivane::ApplicationUpdate& update) const noexcept;
};
