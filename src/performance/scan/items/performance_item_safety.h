// How far the performance feature may go with a login item or a launchd background item,
// judged from its text alone: names, paths, bundle identifiers, the owner and the
// programs it starts. System components are never touched; software that is risky to
// switch off (security, networking, input methods, drivers, sync and cloud storage,
// virtualization, remote access) needs an explicit confirmation.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/performance_ownership.h"
#include "helper/model/performance_safety_decision.h"
#include "performance/scan/launchd_plist_info.h"

namespace brivane {

// Tested in this order, on lower-cased text.
inline constexpr std::array<std::string_view, 3> kProtectedPerformanceFragments = {
    "com.apple.",
    "/system/library/",
    "com.brivane.",
};

// The last five: a remote-access product, "input method", "security", "driver", "sync".
inline constexpr std::array<std::string_view, 28> kHighRiskPerformanceKeywords = {
    "vpn",      "networkextension", "security",  "antivirus",    "malware",   "firewall", "filter",
    "driver",   "kernel",           "kext",      "inputmethod",  "sogou",     "keyboard", "dropbox",
    "onedrive", "icloud",           "syncthing", "google drive", "parallels", "vmware",   "citrix",
    "softraid", "intego",           "向日葵",    "输入法",       "安全",      "驱动",     "同步",
};

// Plain substring tests that respect letter case; the decisions lower-case first.
bool isProtectedPerformanceComponent(std::string_view text);
bool isHighRiskPerformanceComponent(std::string_view text);

// Judged on the lower-cased name, a space and the path (nothing after the space when
// there is no path): blocked when protected, else a confirmation when high-risk, else
// allowed by hand.
PerformanceSafetyDecision loginItemSafetyDecision(std::string_view name,
                                                  const std::optional<std::string>& path);

// Judged on the label, the plist path, the owner's name, bundle identifier and vendor
// (those present) and the programs, joined by spaces and lower-cased. Protected: blocked.
// High-risk, or reachable through Mach services: a confirmation. Otherwise the domain
// decides: system items need administrator rights, unknown ones a confirmation, and a
// user agent is allowed by hand, or on its own when its program is gone.
PerformanceSafetyDecision launchdItemSafetyDecision(
    const LaunchdPlistInfo& info, const std::optional<PerformanceOwnership>& owner);

}  // namespace brivane
