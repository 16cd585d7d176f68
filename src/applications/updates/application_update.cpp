/*
 * Supplies the wording and small rules that the update checkers have in common, plus the hashes of
 * the update values. The texts are looked up by key with an English fallback, counts choosing
 * between a singular and a plural form. The version and address helpers answer with none when
 * nothing suitable is there, so callers test the result instead of catching errors.
 */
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
        // Leaves the switch for the shared fallback below, where a value outside the enumeration
        // would also end up.
        case Kind::unknown:
            break;
    }
    return platform::L("common.unknown", "Unknown");
}

std::string uncheckedApplicationsTitle(std::int64_t count) {
    return platform::Lpf("applications.update.unchecked.title", count,
                         "%lld app could not be checked", "%lld apps could not be checked",
                         static_cast<long long>(count));
}

std::string uncheckedApplicationsDetail(
    const std::vector<std::pair<std::string, std::string>>& namesAndReasons,
    std::string_view separator) {
    constexpr std::size_t kShown = 3;
    std::string text;
    // With five pairs the first three are written and `more` below becomes 2; with exactly three,
    // no closing count is added.
    for (std::size_t i = 0; i < namesAndReasons.size() && i < kShown; ++i) {
        if (!text.empty())
            text += separator;
        text += platform::Lf("applications.update.unchecked.line", "%@: %@",
                             namesAndReasons[i].first, namesAndReasons[i].second);
    }
    if (namesAndReasons.size() > kShown) {
        const auto more = static_cast<std::int64_t>(namesAndReasons.size() - kShown);
        text += std::string(separator) + platform::Lpf("applications.update.unchecked.more", more,
                                                       "and %lld more", "and %lld more",
                                                       static_cast<long long>(more));
    }
    return text;
}

std::optional<std::string> installedVersion(const ApplicationModel& app) {
    if (app.shortVersion)
        return app.shortVersion;
    return app.buildVersion;
}

std::optional<platform::WebURL> httpsLinkOnly(std::optional<platform::WebURL> url) {
    // An absent address fails the first test and comes out as none, just like an http one.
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
    // The same nine fields as the defaulted operator== compares. A field added to the struct but
    // not here would keep the hash valid, only with more collisions.
    return brivane::detail::hashFields(
        update.id, update.app, update.source, update.currentVersion, update.availableVersion,
        update.releasedAt, update.updateSizeBytes, update.releaseNotesURL, update.releaseNotesText);
}
