#include "applications/updates/application_update.h"

#include "platform/text/localization.h"

namespace brivane {
namespace {

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void combineOptional(std::size_t& seed, const std::optional<T>& value) {
    combine(seed, value.has_value() ? 1 : 0);
    if (value)
        combine(seed, std::hash<T>{}(*value));
}

}  // namespace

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
    std::size_t seed = static_cast<std::size_t>(source.kind);
    if (source.url)
        brivane::combine(seed, std::hash<brivane::platform::WebURL>{}(*source.url));
    return seed;
}

std::size_t std::hash<brivane::ApplicationUpdate>::operator()(
    const brivane::ApplicationUpdate& update) const noexcept {
    using namespace brivane;
    std::size_t seed = std::hash<std::string>{}(update.id);
    combine(seed, std::hash<ApplicationModel>{}(update.app));
    combine(seed, std::hash<ApplicationUpdate::UpdateSource>{}(update.source));
    combine(seed, std::hash<std::string>{}(update.currentVersion));
    combine(seed, std::hash<std::string>{}(update.availableVersion));
    combine(seed, update.releasedAt.has_value() ? 1 : 0);
    if (update.releasedAt)
        combine(seed, std::hash<long long>{}(update.releasedAt->time_since_epoch().count()));
    combineOptional(seed, update.updateSizeBytes);
    combineOptional(seed, update.releaseNotesURL);
    combineOptional(seed, update.releaseNotesText);
    return seed;
}
