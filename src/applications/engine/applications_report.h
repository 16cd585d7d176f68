// The records of one applications scan as the applications screens use them: installer
// files, leftover groups of applications that are gone, available updates, and the
// report with its derived totals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "applications/model/application_model.h"
#include "applications/model/extension_item.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane {

struct InstallerArtifact {
    platform::FileURL id;  // the same as url
    platform::FileURL url;
    std::int64_t size = 0;
    std::string kind;  // the lower-cased extension
    std::optional<platform::WallTime> creationDate;

    bool operator==(const InstallerArtifact&) const = default;
};

struct OrphanLeftoverGroup {
    std::string id;  // the candidate name
    std::string displayName;
    std::vector<platform::FileURL> resourceURLs;
    std::int64_t totalSize = 0;
    std::optional<platform::WallTime> lastModified;
    // Offered selected: nothing that discovery, the metadata search or the running
    // applications know of claims the name, and discovery ran to the end.
    bool isPreselectable = false;

    bool operator==(const OrphanLeftoverGroup&) const = default;
};

// One available update, as the scan hands it on (the update checkers fill it).
struct AvailableUpdate {
    // Where the update comes from: an embedded feed (its URL), a vendor's endpoint (its
    // URL), the App Store, or not known.
    struct Source {
        enum class Kind : std::uint8_t { sparkle, vendorManifest, macAppStore, unknown };
        Kind kind = Kind::unknown;
        std::string url;  // absolute text, for sparkle and vendorManifest

        bool operator==(const Source&) const = default;
    };

    std::string displayName;  // of the application
    std::string bundleID;
    std::string currentVersion;
    std::string availableVersion;
    std::string sourceLabel;  // the source's localized label
    std::optional<platform::WallTime> releasedAt;
    std::optional<std::int64_t> updateSizeBytes;
    std::optional<std::string> releaseNotesURL;  // absolute text
    Source source;
    // The installed copy the update is for; empty when the checker did not say.
    platform::FileURL appURL;
    std::optional<std::string> releaseNotesText;

    // Unique within a report: the installed copy's path, else the bundle identifier.
    std::string id() const { return appURL.isEmpty() ? bundleID : appURL.path(); }

    bool operator==(const AvailableUpdate&) const = default;
};

// An installed application whose updates could not be looked for, and why.
struct UncheckedUpdate {
    std::string displayName;
    std::string bundleID;
    platform::FileURL appURL;
    std::string reason;  // a sentence for the user

    bool operator==(const UncheckedUpdate&) const = default;
};

struct ApplicationsReport {
    platform::WallTime generatedAt;
    std::vector<ApplicationModel> applications;
    std::vector<ApplicationModel> unusedApps;
    std::vector<AvailableUpdate> updates;
    // The applications the update check could not ask about: no update found is then no
    // proof that they are up to date.
    std::vector<UncheckedUpdate> uncheckedUpdates;
    std::vector<OrphanLeftoverGroup> orphanLeftovers;
    std::vector<InstallerArtifact> installers;
    std::vector<ExtensionItem> extensions;

    // Without restricted applications, applications nested in another bundle and system
    // applications that do not come from the App Store.
    std::vector<ApplicationModel> manageableApps() const;
    static bool isManageable(const ApplicationModel& app);
    // Each unused application's bundle and resources.
    std::int64_t unusedAppsSize() const;
    // Unused applications' bundles, leftover groups, installers, and every application's
    // resources, each path counted once (an unused application is also installed, and an
    // installer may be a file of a leftover group).
    std::int64_t totalSize() const;
};

}  // namespace brivane
