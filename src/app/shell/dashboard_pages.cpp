/*
 * Builds the texts, colours and capability rows of the dashboard's landing pages, and does the
 * arithmetic for its pager and for the tilt of its picture. dashboardContent() fills a fresh value
 * on each call, looking its localized strings up at that moment. The direction of a slide comes
 * from the places of the two items in kDashboardPageOrder. Pointer coordinates go through
 * parallaxFactors() first and its result into parallaxPose(). Nothing is remembered between calls.
 */
#include "app/shell/dashboard_pages.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/text/localization.h"

namespace brivane::shell {

namespace {

using platform::L;

Color hex(std::string_view text) {
    return colorFromHex(text);
}

}  // namespace

// The four feature items return from inside the switch; whatever leaves it by break gets the Smart
// Care page built below it. A new sidebar item with a page of its own therefore needs a case that
// returns.
FeatureDashboardContent dashboardContent(AppSidebarItem item) {
    FeatureDashboardContent content;
    switch (item) {
        case AppSidebarItem::systemJunk:
            content.imageName = "Trash_Can";
            content.title = topBarTitle(AppSidebarItem::systemJunk);
            content.subtitle =
                L("app.dashboard.junk_cleanup.subtitle",
                  "Clean redundant system files for better performance and more free space.");
            content.accentColors = {hex("4DFFA1"), hex("00A83E")};
            content.heroNamespace = HeroNamespace::junk;
            content.heroNamespaceID = "junkHeroIcon";
            content.usesMatchedHero = true;
            content.capabilities = {
                {"archivebox.fill",
                 L("app.dashboard.junk_cleanup.capability.system_junk", "System Junk")},
                {"envelope.fill",
                 L("app.dashboard.junk_cleanup.capability.mail_attachments", "Mail Attachments")},
                {"trash.fill", L("app.dashboard.junk_cleanup.capability.trash", "Trash")},
            };
            return content;
        case AppSidebarItem::performance:
            content.imageName = "Settings_MaintenanceWindow";
            content.title = topBarTitle(AppSidebarItem::performance);
            content.subtitle =
                L("app.dashboard.performance.subtitle",
                  "Keep your Mac in top condition with recommended maintenance tasks.");
            content.accentColors = {hex("FF8A12"), hex("FF4E1F")};
            content.heroNamespace = HeroNamespace::performance;
            content.heroNamespaceID = "performanceHeroIcon";
            content.usesMatchedHero = true;
            content.capabilities = {
                {"wrench.and.screwdriver.fill",
                 L("app.dashboard.performance.capability.system_maintenance",
                   "System Maintenance")},
                {"power", L("app.dashboard.performance.capability.login_items", "Login Items")},
                {"gearshape.fill",
                 L("app.dashboard.performance.capability.background_items", "Background Items")},
            };
            return content;
        case AppSidebarItem::applications:
            content.imageName = "Apps_AppGrid";
            content.title = navigationTitle(AppSidebarItem::applications);
            content.subtitle = L("app.dashboard.applications.subtitle",
                                 "Find, uninstall, update, and clean up apps and their leftover "
                                 "files on your Mac.");
            content.accentColors = {hex("5BB6FF"), hex("6B5BFF")};
            content.heroNamespace = HeroNamespace::applications;
            content.heroNamespaceID = "applicationsHeroIcon";
            content.usesMatchedHero = true;
            content.capabilities = {
                {"trash.fill",
                 L("app.dashboard.applications.capability.uninstall", "Uninstall Apps")},
                {"clock.arrow.circlepath",
                 L("app.dashboard.applications.capability.unused", "Find Unused Apps")},
                {"arrow.triangle.2.circlepath",
                 L("app.dashboard.applications.capability.updates", "Detect Available Updates")},
                {"puzzlepiece.extension.fill",
                 L("app.dashboard.applications.capability.leftovers", "Clean Up App Leftovers")},
            };
            return content;
        case AppSidebarItem::clutter:
            content.imageName = "Clutter_FilesFolder";
            content.title = navigationTitle(AppSidebarItem::clutter);
            content.subtitle = L("app.dashboard.clutter.subtitle",
                                 "Organize large files, duplicates, similar photos, and downloads "
                                 "to reduce clutter.");
            content.accentColors = {hex("9D5BFF"), hex("D17BFF")};
            content.heroNamespace = HeroNamespace::clutter;
            content.heroNamespaceID = "clutterHeroIcon";
            content.usesMatchedHero = true;
            // This also widens the page: textColumnWidth() gives 360 instead of 260 once the flag
            // is set.
            content.hasTitleAccessory = true;
            content.capabilities = {
                {"doc.badge.clock",
                 L("app.dashboard.clutter.capability.large_files", "Large Files")},
                {"doc.on.doc.fill",
                 L("app.dashboard.clutter.capability.duplicate_files", "Duplicate Files")},
                {"photo.on.rectangle.angled",
                 L("app.dashboard.clutter.capability.similar_photos", "Similar Photos")},
                {"arrow.down.app.fill",
                 L("app.dashboard.clutter.capability.downloads", "Downloads")},
            };
            return content;
        // Listed by name rather than under a default, so a compiler that warns about unhandled
        // enum values can point out a newly added item.
        case AppSidebarItem::smartCare:
        case AppSidebarItem::residualRadar:
        case AppSidebarItem::preferences:
            break;
    }
    content.imageName = "SmartCare_IntroAppearance";
    content.title = L("app.top_bar.smart_care", "Smart Care");
    content.subtitle = L("app.dashboard.smart_care.subtitle",
                         "Quick one-click maintenance for core optimizations.");
    content.accentColors = {hex("9A00D5"), accentMagentaColor()};
    // These are the same namespace and ID as on the performance page. The flag below is false here
    // and true there, so code that matches hero pictures must test it and not the ID alone.
    content.heroNamespace = HeroNamespace::performance;
    content.heroNamespaceID = "performanceHeroIcon";
    content.usesMatchedHero = false;
    content.capabilities = {
        {"magnifyingglass", L("app.dashboard.smart_care.capability.quick_scan", "Quick Scan")},
        {"bolt.shield.fill",
         L("app.dashboard.smart_care.capability.system_optimization", "System Optimization")},
    };
    return content;
}

// Takes the widest of the designed width and each row's tile, gap and text. With a designed width
// of 260, a text of 200.2 needs 30 + 14 + 201 = 245 and changes nothing, while one of 230.3 needs
// 30 + 14 + 231 = 275 and widens the column to 275. An empty list gives the designed width back.
double dashboardTextColumnWidth(double designedWidth,
                                const std::vector<double>& capabilityTextWidths) {
    double width = designedWidth;
    for (const double text : capabilityTextWidths) {
        // Whole pixels: a fraction short cuts the last letter.
        width = std::max(width, kCapabilityTileSize + kCapabilityTextSpacing + std::ceil(text));
    }
    return width;
}

int dashboardPagePosition(AppSidebarItem item) {
    for (std::size_t i = 0; i < std::size(kDashboardPageOrder); ++i) {
        if (kDashboardPageOrder[i] == item) {
            return static_cast<int>(i);
        }
    }
    // Residual Radar is not in the order and lands here, so it shares position 0 with Smart Care.
    return 0;
}

// Compares positions, not enum values. Clutter (4) to System Junk (1) goes backward, and System
// Junk to Clutter forward. Equal positions count as forward, as from Residual Radar to Smart Care,
// both at 0.
PagerDirection pagerDirection(AppSidebarItem from, AppSidebarItem to) {
    return dashboardPagePosition(to) >= dashboardPagePosition(from) ? PagerDirection::forward
                                                                    : PagerDirection::backward;
}

// Maps 0 to the side's length onto -1 to +1, with 0 in the middle: x = 150 over a width of 200
// gives 150 / 200 * 2 - 1 = 0.5. The result is not clamped, so a point outside the picture gives a
// factor beyond that range.
ParallaxFactors parallaxFactors(double x, double y, double width, double height, bool hovering) {
    ParallaxFactors factors;
    // The axes are tested separately: a side without length keeps its factor at 0 and is not
    // divided by, while the other axis still follows the pointer.
    if (hovering && width > 0) {
        factors.nx = x / width * 2 - 1;
    }
    if (hovering && height > 0) {
        factors.ny = y / height * 2 - 1;
    }
    return factors;
}

// The values are in the order of the struct's fields: rotationY, rotationX, offsetX, offsetY. The
// horizontal factor turns the picture about the vertical axis and the vertical factor about the
// horizontal one, and the offset runs against the pointer. For nx = 0.5 and ny = -1 the pose is
// 7.5 and 15 degrees, with offsets of -5 and 10.
ParallaxPose parallaxPose(const ParallaxFactors& factors) {
    return {15 * factors.nx, -15 * factors.ny, -10 * factors.nx, -10 * factors.ny};
}

}  // namespace brivane::shell
