// The clutter screens' rules without their widgets: which screen the page shows, the
// review grid and its badges, the scope menu, and the motions the screens draw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/animation.h"
#include "clutter/model/clutter_scan_scope.h"
#include "clutter/viewmodel/clutter_vocabulary.h"

namespace brivane::clutter_ui {

// ---- The page

enum class PageChild { none, scanning, review, manager, cleanup };
// A detail or execution screen without the data it shows shows nothing.
PageChild pageChild(ClutterScreen screen, bool hasManagerCategory, bool hasCleanupPresentation);

// How the child comes in: from the bottom (review) or the trailing edge (manager, cleanup),
// fading; the scanning screen has no transition of its own.
enum class ChildEntrance { none, fromBottom, fromTrailing };
ChildEntrance childEntrance(PageChild child);

inline Animation screenSpring() {
    return Animation::springWith(0.55, 0.85);
}
inline Animation restartSpring() {
    return Animation::springWith(0.6, 0.86);
}
inline Animation cleanupImageSpring() {
    return Animation::springWith(0.7, 0.72);
}
inline constexpr double kPressedOpacity = 0.7;

// ---- The scope picker

struct ScopeMenuEntry {
    ClutterScanScope scope;
    std::string title;
    std::string symbol;  // "checkmark" on the selected scope
    bool isSelected = false;
};
// One entry per preset, in order; the folder chooser follows them.
std::vector<ScopeMenuEntry> scopeMenuEntries(const ClutterScanScope& selected);

// ---- Motions (t in seconds on the frame clock)

double scanningHeroOffset(double t);

struct ImagePose {
    double scale = 1;
    double dx = 0;
    double dy = 0;
    bool operator==(const ImagePose&) const = default;
};
// The cleanup card's picture: pulsing and bobbing while the run is active, larger and to
// the left once it has finished.
ImagePose cleanupImagePose(bool active, double t);

// ---- The review screen

struct ReviewGrid {
    double gridWidth = 0;   // G
    double gridHeight = 0;  // K
    double leftWidth = 0;   // L, the duplicates card
    double rightWidth = 0;  // R
    double similarHeight = 0;
    double bottomHeight = 0;  // large & old files and downloads
};
inline constexpr double kReviewGridSpacing = 16;
ReviewGrid reviewGrid(double width, double height);

// The small cards' title and subtitle keep to the design's two lines where they can, and
// each takes a third when the card's height leaves room for it, the title first: our
// fonts set their texts wider than the design's, which would cut them short.
struct CardTextExtraLines {
    int title = 0;
    int subtitle = 0;
    bool operator==(const CardTextExtraLines&) const = default;
};
// `height` gives the texts' height with those extra lines allowed.
CardTextExtraLines smallCardExtraLines(
    double room, const std::function<double(int titleExtra, int subtitleExtra)>& height);

// The pixel size a badge asks its thumbnail for.
int badgeThumbnailPixels(double size);

// One badge of the duplicates card's fan, in the order they are drawn.
struct FanBadge {
    int itemIndex = 0;
    double size = 0;
    double rotationDegrees = 0;
    double dx = 0;  // from the fan's centre to the badge's centre
    double dy = 0;
    // The arrangement's own shadow under the badge (black; none at opacity 0), on top of
    // the badge's; badges of one layer are drawn over all of that layer's shadows.
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffsetY = 0;
    int layer = 0;
    bool operator==(const FanBadge&) const = default;
};
// The first three duplicates at most: one badge, a tilted pair, or two behind one.
std::vector<FanBadge> duplicatesFan(std::size_t itemCount);

// The glyph a category shows when its list is empty.
struct CategoryGlyph {
    std::string symbol;
    std::string tintHex;
};
CategoryGlyph categoryGlyph(ClutterManagerCategory category);

// The kind symbol a badge shows while its picture loads.
std::string kindSymbol(ClutterFileKind kind);

}  // namespace brivane::clutter_ui

namespace brivane::clutter_ui {

// The scanning screen's column in a height: space of at least 20 above, the picture's
// frame 24 lower, the title 16 under it, the path 22 under that, and space of at least
// 168 below. The two spaces share what is left.
inline constexpr int kHeroWidth = 430;
inline constexpr int kHeroHeight = 330;
struct ScanningColumn {
    double heroTop = 0;
    double titleTop = 0;
    double pathTop = 0;
};
ScanningColumn scanningColumn(double height, double titleHeight, double pathHeight);

}  // namespace brivane::clutter_ui
