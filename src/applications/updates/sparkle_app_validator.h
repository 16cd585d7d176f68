// Whether an installed application updates itself through an embedded appcast updater,
// and its feed settings from Info.plist.
#pragma once

#include <optional>
#include <string>

#include "applications/model/application_model.h"
#include "applications/updates/value_hash.h"
#include "platform/net/web_url.h"

namespace brivane {

struct SparkleManifest {
    // Always https.
    platform::WebURL feedURL;
    bool allowsAutomaticUpdates = true;
    std::optional<std::string> edPublicKey;
    std::optional<std::string> dsaPublicKeyFile;
    friend bool operator==(const SparkleManifest&, const SparkleManifest&) = default;
};

struct SparkleAppValidator {
    // None for App Store, system and restricted applications, without the updater
    // framework, without a readable Info.plist with a feed, or with a feed that is not
    // an https address.
    std::optional<SparkleManifest> manifest(const ApplicationModel& app) const;
};

}  // namespace brivane

template <>
struct std::hash<brivane::SparkleManifest> {
    std::size_t operator()(const brivane::SparkleManifest& m) const noexcept {
        return brivane::detail::hashFields(m.feedURL, m.allowsAutomaticUpdates, m.edPublicKey,
                                           m.dsaPublicKeyFile);
    }
};
