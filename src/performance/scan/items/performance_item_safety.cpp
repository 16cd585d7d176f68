/*
 * Joins what is known of an item into one lower-cased text, searches it for fixed fragments and
 * turns the outcome into a decision. The order of the tests is the rule: a protected fragment
 * blocks before a high-risk word can ask for a confirmation, and only then do a missing program
 * and the domain count. Because the text is lower-cased, a fragment with a capital letter in the
 * tables would not match.
 */
#include "performance/scan/items/performance_item_safety.h"

#include <algorithm>
#include <vector>

#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// A part matches anywhere, also inside a longer word: "filter" is found in "photofilters". An
// empty part would match every text, so the tables must not hold one.
template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& parts) {
    return std::any_of(parts.begin(), parts.end(), [text](std::string_view part) {
        return text.find(part) != std::string_view::npos;
    });
}

// Label "A.b", plist "/p.plist", no owner and the programs "/x" and "/y" give "a.b /p.plist /x
// /y". The spaces keep the end of one part from forming a fragment with the start of the next.
std::string launchdIdentityText(const LaunchdPlistInfo& info,
                                const std::optional<PerformanceOwnership>& owner) {
    // These are views into `info`, `owner` and, at the end, `programs`; nothing they point at may
    // change before the join below. That is why `programs` is completed before its view is added.
    std::vector<std::string_view> parts = {info.label, info.plistPath};
    if (owner) {
        parts.push_back(owner->displayName);
        if (owner->bundleID)
            parts.push_back(*owner->bundleID);
        if (owner->vendor)
            parts.push_back(*owner->vendor);
    }
    std::string programs;
    for (const std::string& candidate : info.executableCandidates) {
        if (!programs.empty())
            programs += ' ';
        programs += candidate;
    }
    // Always a part of its own, even when empty.
    parts.push_back(programs);

    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += parts[i];
    }
    // Lower-casing the joined text once covers each part, so none needs it before.
    return platform::lowercased(text);
}

}  // namespace

bool isProtectedPerformanceComponent(std::string_view text) {
    return containsAny(text, kProtectedPerformanceFragments);
}

bool isHighRiskPerformanceComponent(std::string_view text) {
    return containsAny(text, kHighRiskPerformanceKeywords);
}

PerformanceSafetyDecision loginItemSafetyDecision(std::string_view name,
                                                  const std::optional<std::string>& path) {
    // Name "Example" with path "/System/Library/X.app" becomes "example /system/library/x.app",
    // which holds a protected fragment and is blocked.
    const std::string text =
        platform::lowercased(std::string(name) + " " + path.value_or(std::string()));
    if (isProtectedPerformanceComponent(text))
        return PerformanceSafetyDecision::blocked(
            platform::L("performance.safety.login_item.blocked_system_component",
                        "This is a macOS or critical system component. Brivane will not modify "
                        "it."));
    if (isHighRiskPerformanceComponent(text))
        return PerformanceSafetyDecision::requiresConfirmation(
            platform::L("performance.safety.login_item.high_risk_confirmation",
                        "This may be a security, network, input method, driver, or sync "
                        "component. Explicit user confirmation is required."));
    return PerformanceSafetyDecision::allowManual();
}

PerformanceSafetyDecision launchdItemSafetyDecision(
    const LaunchdPlistInfo& info, const std::optional<PerformanceOwnership>& owner) {
    const std::string text = launchdIdentityText(info, owner);
    // Comes first so that a text holding both kinds, such as "com.apple.security", is blocked and
    // not merely confirmed.
    if (isProtectedPerformanceComponent(text))
        return PerformanceSafetyDecision::blocked(
            platform::L("performance.safety.launchd.blocked_protected_component",
                        "This is a macOS or Brivane-protected item and cannot be managed."));
    // This stands before the missing-program test, so a broken user agent with Mach services or a
    // high-risk word still asks for a confirmation and is not allowed automatically.
    if (isHighRiskPerformanceComponent(text) || info.hasMachServices)
        return PerformanceSafetyDecision::requiresConfirmation(
            platform::L("performance.safety.launchd.high_risk_confirmation",
                        "This may be a background component for security, networking, input "
                        "methods, drivers, sync, or exposed Mach services."));

    const bool systemDomain =
        info.domain == LaunchdDomain::systemAgent || info.domain == LaunchdDomain::systemDaemon;
    // The one branch that can allow an automatic change, and only for the user domain. A broken
    // system item still needs administrator rights, and a broken item of another domain a
    // confirmation.
    if (info.executableMissing) {
        if (systemDomain)
            return PerformanceSafetyDecision::requiresAdminAuthorization(
                platform::L("performance.safety.launchd.system_missing_admin",
                            "This is a broken system-domain background item. Administrator "
                            "authorization and a backup are required first."));
        if (info.domain == LaunchdDomain::user)
            return PerformanceSafetyDecision::allowAuto();
        return PerformanceSafetyDecision::requiresConfirmation(
            platform::L("performance.safety.launchd.unknown_confirmation",
                        "The source of this background item is unknown. Confirm before "
                        "processing it."));
    }
    // From here on the program is not marked as missing, so the domain alone decides.
    if (systemDomain)
        return PerformanceSafetyDecision::requiresAdminAuthorization(
            platform::L("performance.safety.launchd.system_domain_admin",
                        "System-domain background items require administrator authorization "
                        "and are shown unselected by default."));
    if (info.domain == LaunchdDomain::user)
        return PerformanceSafetyDecision::allowManual();
    return PerformanceSafetyDecision::requiresConfirmation(
        platform::L("performance.safety.launchd.unknown_default_unselected",
                    "The source of this background item is unknown and it is unselected by "
                    "default."));
}

}  // namespace brivane
