// The services the performance view model uses when it adds background-task registry
// data to a report: the switch that allows the in-process dump, the application bundle
// around an item, and turning app-embedded background items into login items the user
// turns off in System Settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helper/model/performance_optimization_report.h"
#include "platform/plist/user_defaults.h"

namespace brivane {

inline constexpr std::string_view kBTMEnrichmentEnabledKey = "PerformanceBTMEnrichmentEnabled";
inline constexpr std::string_view kBTMEnrichmentFallbackEnabledKey =
    "PerformanceBTMEnrichmentFallbackEnabled";
// Where a login item the application cannot remove itself is turned off.
inline constexpr std::string_view kLoginItemsSettingsURL =
    "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

// The innermost ".app" folder that holds the path (or is it); none when there is none.
std::optional<std::string> enclosingAppBundlePath(std::string_view path);

// Off by default. The fallback key decides whenever it holds a value; otherwise the
// enabled key does.
bool isBTMEnrichmentEnabled(const platform::UserDefaults& defaults);

// Background items whose target lies inside an application bundle (its login items,
// launch agents and daemons, helpers, XPC services) become blocked login items that
// point to System Settings, after the report's own login items. A report without such
// items comes back unchanged.
PerformanceOptimizationReport downgradeEmbeddedLoginItems(
    const PerformanceOptimizationReport& report);

}  // namespace brivane
