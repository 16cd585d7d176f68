/*
 * Sorts launchd plists into domains by path prefix, gives each domain its text name, and hashes a
 * plist description for use as a key.
 */
#include "performance/scan/launchd_plist_info.h"

#include "helper/model/model_hash.h"
#include "platform/core/locations.h"

namespace brivane {

std::string_view launchdDomainName(LaunchdDomain domain) {
    switch (domain) {
        case LaunchdDomain::user:
            return "user";
        case LaunchdDomain::systemAgent:
            return "systemAgent";
        case LaunchdDomain::systemDaemon:
            return "systemDaemon";
        case LaunchdDomain::unknown:
            break;
    }
    // Sits after the switch, without a default case, so the compiler can warn when a new domain
    // has no name.
    return "unknown";
}

LaunchdDomain classifyLaunchdDomain(std::string_view plistPath) {
    const std::string path = platform::expandingTilde(plistPath);
    if (path.starts_with(platform::homePath("Library/LaunchAgents/")))
        return LaunchdDomain::user;
    if (path.starts_with(platform::systemPath("/Library/LaunchAgents/")))
        return LaunchdDomain::systemAgent;
    if (path.starts_with(platform::systemPath("/Library/LaunchDaemons/")))
        return LaunchdDomain::systemDaemon;
    return LaunchdDomain::unknown;
}

}  // namespace brivane

std::size_t std::hash<brivane::LaunchdPlistInfo>::operator()(
    const brivane::LaunchdPlistInfo& info) const noexcept {
    // Takes in each field that the defaulted operator== compares, so equal descriptions hash
    // alike. A new field left out here would still be correct, but descriptions that differ only
    // in it would collide.
    return brivane::model_hash::values(
        info.label, info.plistPath, info.executableCandidates, info.runAtLoad, info.keepAlive,
        info.hasMachServices, static_cast<std::uint8_t>(info.domain), info.executableMissing);
}
