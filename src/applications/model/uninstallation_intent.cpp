/*
 * Gives the resource kinds each reset scope works on, and hashes an intent in step with its
 * equality.
 */
#include "applications/model/uninstallation_intent.h"

#include "helper/model/model_hash.h"

namespace brivane {

std::vector<AppResource::Kind> coveredKinds(UninstallationIntent::ResetScope scope) {
    using Kind = AppResource::Kind;
    switch (scope) {
        case UninstallationIntent::ResetScope::all:
            // Even the widest reset leaves out containers, application support and launch items.
            return {Kind::cache,      Kind::preference, Kind::log, Kind::crashLog,
                    Kind::savedState, Kind::cookie,     Kind::temp};
        case UninstallationIntent::ResetScope::preferencesOnly:
            return {Kind::preference};
        case UninstallationIntent::ResetScope::cachesOnly:
            return {Kind::cache, Kind::temp};
    }
    return {};
}

}  // namespace brivane

std::size_t std::hash<brivane::UninstallationIntent>::operator()(
    const brivane::UninstallationIntent& intent) const noexcept {
    std::size_t seed = static_cast<std::size_t>(intent.kind);
    // Equality ignores the scope of an uninstall, so hashing it there would give equal intents
    // different hashes.
    if (intent.kind == brivane::UninstallationIntent::Case::reset)
        brivane::model_hash::combine(seed, static_cast<std::size_t>(intent.scope));
    return seed;
}
