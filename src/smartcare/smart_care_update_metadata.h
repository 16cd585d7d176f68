// Where one available update comes from and where its release notes are, as the apps
// module keeps it on an update finding and the update checklist reads it back.
#pragma once

#include <optional>
#include <string>

namespace brivane {

struct SmartCareUpdateSource {
    enum class Kind { sparkle, vendorManifest, macAppStore, unknown };
    Kind kind = Kind::unknown;
    // The feed (sparkle) or endpoint (vendorManifest) address.
    std::string address;

    bool operator==(const SmartCareUpdateSource&) const = default;
};

struct SmartCareUpdateMetadata {
    SmartCareUpdateSource source;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> releaseNotesText;

    bool operator==(const SmartCareUpdateMetadata&) const = default;
};

// A JSON object with sourceKind, sourceURL, releaseNotesURL and releaseNotesText; none
// when it cannot be written.
std::optional<std::string> encodeUpdateMetadata(const SmartCareUpdateMetadata& metadata);
// A missing or undecodable text gives an unknown source with no notes. Never fails.
SmartCareUpdateMetadata decodeUpdateMetadata(const std::optional<std::string>& text);

}  // namespace brivane
