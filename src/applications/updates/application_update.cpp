#include "applications/updates/application_update.h"

#include "applications/updates/value_hash.h"
#include "platform/text/localization.h"

namespace brivane {

std::string ApplicationUpdate::UpdateSource::localizedLabel() const {
    switch (kind) {
        case Kind::sparkle:
            return platform::L("applications.update.source.sparkle", "Built-in Updater");
        case Kind::macAppStore:
            return "App Store";
        case Kind::vendorManifest:
            return platform::L("applications.update.source.vendor_manifest", "Vendor Release");
        case Kind::unknown:
            break;
    }
    return platform::L("common.unknown", "Unknown");
}

std::optional<std::string> installedVersion(const ApplicationModel& app) {
    if (app.shortVersion)
        return app.shortVersion;
    return app.buildVersion;
}

std::optional<platform::WebURL> httpsLinkOnly(std::optional<platform::WebURL> url) {
    if (url && url->isHTTPS())
        return url;
    return std::nullopt;
}

}  // namespace brivane

std::size_t std::hash<brivane::ApplicationUpdate::UpdateSource>::operator()(
    const brivane::ApplicationUpdate::UpdateSource& source) const noexcept {
    return brivane::detail::hashFields(static_cast<int>(source.kind), source.url);
}

std::size_t std::hash<brivane::ApplicationUpdate>::operator()(
    const brivane::ApplicationUpdate& update) const noexcept {
    return brivane::detail::hashFields(
        update.id, update.app, update.source, update.currentVersion, update.availableVersion,
        update.releasedAt, update.updateSizeBytes, update.releaseNotesURL, update.releaseNotesText);
}
