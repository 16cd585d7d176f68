// The window chrome's plain data: the sidebar's entries, symbols and accent pairs, the top
// bar's dry-run badge and title, the onboarding texts, and the Full Disk Access guide's
// and banner's texts and when the banner shows.
#pragma once

#include <string>
#include <vector>

#include "app/core/app_router.h"
#include "app/core/theme_color.h"

namespace brivane::shell {

// The sidebar's list, top to bottom; Preferences sits apart at the bottom and Residual
// Radar has no entry.
inline constexpr AppSidebarItem kSidebarListItems[] = {
    AppSidebarItem::smartCare,    AppSidebarItem::systemJunk, AppSidebarItem::performance,
    AppSidebarItem::applications, AppSidebarItem::clutter,
};

std::string sidebarSymbol(AppSidebarItem item);

struct AccentPair {
    Color primary;
    Color secondary;
    bool operator==(const AccentPair&) const = default;
};
AccentPair sidebarAccentColors(ThemeColor theme);
// An item's pair: its theme's, or Smart Care's for an item without a theme.
AccentPair sidebarAccentColors(AppSidebarItem item);

std::string dryRunBadgeText();
std::string dryRunBadgeTooltip();

std::string onboardingTitle();
std::string onboardingSubtitle();
std::string onboardingStartText();

inline constexpr const char* kForceFullDiskAccessBannerOption = "--brivane-force-fda-banner";
// Whether the banner switch was given; read from the process arguments once.
bool isFullDiskAccessBannerForced();
bool fullDiskAccessBannerForcedBy(const std::vector<std::string>& arguments);
// The banner shows while access is missing, or always when forced.
bool fullDiskAccessBannerVisible(bool hasFullDiskAccess, bool forced);

struct FullDiskAccessBannerTexts {
    std::string title;
    std::string subtitle;
    std::string grant;
    std::string recheck;
};
FullDiskAccessBannerTexts fullDiskAccessBannerTexts();

struct PermissionGuideTexts {
    std::string title;
    std::string description;
    std::vector<std::string> steps;
    std::string openSystemSettings;
    std::string recheck;
};
PermissionGuideTexts permissionGuideTexts();
// A step's number as its badge shows it.
std::string permissionGuideStepNumber(long long number);

}  // namespace brivane::shell
