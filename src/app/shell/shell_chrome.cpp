/*
 * Supplies the fixed parts of the shell's look: sidebar symbols and accent colours, the localized
 * texts of the dry-run badge, onboarding, the access banner and the permission guide, and the rule
 * for showing that banner. The functions work from their arguments and constants, apart from the
 * banner's launch switch, which is read from the process arguments once and then kept. Texts are
 * looked up again on each call.
 */
#include "app/shell/shell_chrome.h"

#include "app/core/launch_options.h"
#include "platform/core/process_arguments.h"
#include "platform/text/localization.h"

namespace brivane::shell {

using platform::L;

std::string sidebarSymbol(AppSidebarItem item) {
    switch (item) {
        case AppSidebarItem::smartCare:
            return "checkmark.shield.fill";
        case AppSidebarItem::systemJunk:
            return "archivebox.fill";
        case AppSidebarItem::performance:
            return "bolt.fill";
        case AppSidebarItem::applications:
            return "square.grid.3x3.square";
        case AppSidebarItem::clutter:
            return "folder.fill";
        case AppSidebarItem::residualRadar:
            return "dot.radiowaves.left.and.right";
        case AppSidebarItem::preferences:
            return "gearshape.fill";
    }
    // An empty name for a value outside the enumerators; each listed item returns above.
    return {};
}

AccentPair sidebarAccentColors(ThemeColor theme) {
    switch (theme) {
        case ThemeColor::smartCare:
            return {accentMagentaColor(), colorFromHex("9A00D5")};
        case ThemeColor::systemJunk:
            return {colorFromHex("4DFFA1"), colorFromHex("00A83E")};
        case ThemeColor::performance:
            return {colorFromHex("FF9A1A"), colorFromHex("EF4A16")};
        case ThemeColor::archive:
            return {colorFromHex("00CCFF"), colorFromHex("6633E6")};
        case ThemeColor::applications:
            return {colorFromHex("5BB6FF"), colorFromHex("6B5BFF")};
        case ThemeColor::clutter:
            return {colorFromHex("9D5BFF"), colorFromHex("D17BFF")};
        case ThemeColor::radar:
            return {colorFromHex("5EEAD4"), colorFromHex("22D3EE")};
    }
    // Only a value outside the enumerators gets here. The call ends after one step because
    // smartCare has a case of its own.
    return sidebarAccentColors(ThemeColor::smartCare);
}

// An item without a theme borrows Smart Care's pair, the accent magenta with 9A00D5, so a caller
// always has two colours to draw with.
AccentPair sidebarAccentColors(AppSidebarItem item) {
    return sidebarAccentColors(theme(item).value_or(ThemeColor::smartCare));
}

std::string dryRunBadgeText() {
    return L("DRY-RUN · 不会真删", "DRY-RUN · 不会真删");
}

std::string dryRunBadgeTooltip() {
    // The launch switch is spelled out inside the text, so renaming the switch means editing this
    // literal too.
    static constexpr const char* text =
        "演练模式:点运行只输出会删哪些,背后不真删、不进废纸篓。撤掉启动参数 --brivane-dry-run "
        "即恢复真删。";
    // One constant serves as both key and default text, which keeps the two identical when the
    // wording changes.
    return L(text, text);
}

std::string onboardingTitle() {
    return L("app.onboarding.title", "Wake Your Digital Caretaker");
}

std::string onboardingSubtitle() {
    return L("app.onboarding.subtitle",
             "Deep cleanup, automatic organization, and a smoother Mac.");
}

std::string onboardingStartText() {
    return L("app.onboarding.start", "Get Started");
}

// Takes the argument list as a parameter, so the rule can be applied to a list other than the
// process's own.
bool fullDiskAccessBannerForcedBy(const std::vector<std::string>& arguments) {
    return hasLaunchOption(arguments, kForceFullDiskAccessBannerOption);
}

bool isFullDiskAccessBannerForced() {
    // A local static is initialized on the first call only; later calls return that answer without
    // searching the arguments again.
    static const bool forced = fullDiskAccessBannerForcedBy(platform::processArguments());
    return forced;
}

// Hidden in just one of the four cases: access granted and not forced. Forcing shows the banner
// even with access, and its absence never hides a banner that is due.
bool fullDiskAccessBannerVisible(bool hasFullDiskAccess, bool forced) {
    return !hasFullDiskAccess || forced;
}

// The values fill the struct by position: title, subtitle, grant, recheck. Reordering its fields
// without reordering these would put texts on the wrong controls, and all being strings, it would
// still compile.
FullDiskAccessBannerTexts fullDiskAccessBannerTexts() {
    return {L("permission.fda_banner.title", "Full Disk Access not granted"),
            L("permission.fda_banner.subtitle",
              "Some protected locations were skipped, so results may be incomplete."),
            L("permission.fda_banner.grant", "Grant Access"),
            L("permission.fda_banner.recheck", "Recheck")};
}

// Filled by position as well, with the inner braces holding the steps in the order the user
// carries them out. The description's default text contains a line break of its own.
PermissionGuideTexts permissionGuideTexts() {
    return {L("permission_guide.full_disk_access.title", "Full Disk Access Required"),
            L("permission_guide.full_disk_access.description",
              "To scan system caches, logs, and app leftover files,\nBrivane needs Full Disk "
              "Access."),
            {L("permission_guide.full_disk_access.step.open_settings",
               "Click the button below to open System Settings"),
             L("permission_guide.full_disk_access.step.enable_brivane",
               "Find Brivane in the list and turn it on"),
             L("permission_guide.full_disk_access.step.recheck",
               "Return to Brivane and restart the scan")},
            L("permission_guide.full_disk_access.open_system_settings", "Open System Settings"),
            L("permission_guide.full_disk_access.recheck", "I Granted Access. Recheck")};
}

// Gives plain decimal digits without grouping or localization: 3 becomes "3".
std::string permissionGuideStepNumber(long long number) {
    return std::to_string(number);
}

}  // namespace brivane::shell
