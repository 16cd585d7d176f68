// The dashboard's landing pages as plain data: one per sidebar item (Residual Radar and
// Preferences show the Smart Care page), the order the pager slides them in, and the
// direction of a slide from one item to another.
#pragma once

#include <string>
#include <vector>

#include "app/core/app_router.h"
#include "app/core/theme_color.h"

namespace brivane::shell {

// The matched-geometry namespaces the window shares between the dashboard and the
// feature scanning pages.
enum class HeroNamespace { junk, performance, applications, clutter };

struct DashboardCapability {
    std::string icon;  // symbol name
    std::string text;
    bool operator==(const DashboardCapability&) const = default;
};

struct FeatureDashboardContent {
    std::string imageName;
    std::string title;
    std::string subtitle;
    std::vector<Color> accentColors;
    HeroNamespace heroNamespace = HeroNamespace::performance;
    std::string heroNamespaceID;
    bool usesMatchedHero = false;
    std::vector<DashboardCapability> capabilities;
    // Only the clutter page carries one: the scan-scope chooser beside its title.
    bool hasTitleAccessory = false;

    // 360 beside a title accessory, 260 otherwise.
    double textColumnWidth() const { return hasTitleAccessory ? 360 : 260; }
};

FeatureDashboardContent dashboardContent(AppSidebarItem item);

// A capability row: its tile, then the text this far beside it.
inline constexpr double kCapabilityTileSize = 30;
inline constexpr double kCapabilityTextSpacing = 14;
// The text column's width: `designedWidth`, or wider when a capability row would not fit
// on one line in it. The widths given are the capability texts' in the font they are
// drawn in, which may be wider than the one the column was measured for.
double dashboardTextColumnWidth(double designedWidth,
                                const std::vector<double>& capabilityTextWidths);

// The pager's order; an item not in it counts as position 0.
inline constexpr AppSidebarItem kDashboardPageOrder[] = {
    AppSidebarItem::smartCare,    AppSidebarItem::systemJunk, AppSidebarItem::performance,
    AppSidebarItem::applications, AppSidebarItem::clutter,    AppSidebarItem::preferences,
};
int dashboardPagePosition(AppSidebarItem item);

enum class PagerDirection {
    forward,   // the new page rises from the bottom, the old one leaves through the top
    backward,  // the new page comes down from the top, the old one leaves through the bottom
};
PagerDirection pagerDirection(AppSidebarItem from, AppSidebarItem to);

// The pointer's place over a picture as -1 (left, top) to +1 (right, bottom) on each axis;
// 0 while the pointer is away or the side has no length.
struct ParallaxFactors {
    double nx = 0;
    double ny = 0;
    bool operator==(const ParallaxFactors&) const = default;
};
ParallaxFactors parallaxFactors(double x, double y, double width, double height, bool hovering);
// The picture's tilt about the vertical and horizontal axes, in degrees, and its offset.
struct ParallaxPose {
    double rotationY = 0;
    double rotationX = 0;
    double offsetX = 0;
    double offsetY = 0;
};
ParallaxPose parallaxPose(const ParallaxFactors& factors);

}  // namespace brivane::shell
