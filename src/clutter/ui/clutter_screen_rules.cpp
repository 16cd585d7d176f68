/*
 * Works out what the clutter screens show and where, from arguments alone and without any stored
 * state, so widgets can call these functions in any order and on every frame. The page turns a
 * screen into a child with pageChild, then the child into its way in with childEntrance. The
 * layout functions clamp the space they are given before they share it out. smallCardExtraLines is
 * the one that calls back to its caller, which measures the texts for it.
 */
#include "clutter/ui/clutter_screen_rules.h"

#include <algorithm>
#include <cmath>

namespace brivane::clutter_ui {

PageChild pageChild(ClutterScreen screen, bool hasManagerCategory, bool hasCleanupPresentation) {
    switch (screen) {
        case ClutterScreen::idle:
            return PageChild::none;
        case ClutterScreen::scanning:
            return PageChild::scanning;
        case ClutterScreen::review:
            return PageChild::review;
        case ClutterScreen::detail:
            return hasManagerCategory ? PageChild::manager : PageChild::none;
        case ClutterScreen::execution:
            return hasCleanupPresentation ? PageChild::cleanup : PageChild::none;
    }
    // Answers for a value that no case names.
    return PageChild::none;
}

ChildEntrance childEntrance(PageChild child) {
    switch (child) {
        case PageChild::review:
            return ChildEntrance::fromBottom;
        case PageChild::manager:
        case PageChild::cleanup:
            return ChildEntrance::fromTrailing;
        case PageChild::none:
        case PageChild::scanning:
            return ChildEntrance::none;
    }
    return ChildEntrance::none;
}

std::vector<ScopeMenuEntry> scopeMenuEntries(const ClutterScanScope& selected) {
    std::vector<ScopeMenuEntry> entries;
    for (const ClutterScanScope& scope : ClutterScanScope::presets()) {
        const bool isSelected = scope == selected;
        // The checkmark takes the place of the preset's own symbol. A chosen folder that equals no
        // preset leaves every entry unmarked.
        entries.push_back({scope, scope.displayName(),
                           isSelected ? std::string("checkmark") : scope.symbolName(), isSelected});
    }
    return entries;
}

double scanningHeroOffset(double t) {
    // Swings between -5 and 5, once in about 3.1 seconds.
    return std::sin(2 * t) * 5;
}

ImagePose cleanupImagePose(bool active, double t) {
    if (!active)
        return {1.18, -28, 0};
    // The scale runs from 0.762 to 0.798 about every 2.5 seconds and the height by 6 either way
    // about every 4.2, so the two motions do not keep step. The finished pose above ignores t and
    // stands still.
    return {0.78 + 0.018 * std::sin(2.5 * t), 0, 6 * std::sin(1.5 * t)};
}

// For 1000 by 400 the grid is 912 by 390: the columns are 310.08 and 585.92 with 16 between them,
// and the right column's rows are 179.52 and 194.48 with the same gap. Under a width of 848 the
// grid stays at 760 and the margin of 88 shrinks.
ReviewGrid reviewGrid(double width, double height) {
    ReviewGrid grid;
    grid.gridWidth = std::min(1080.0, std::max(760.0, width - 88));
    grid.gridHeight = std::min(430.0, std::max(340.0, height - 10));
    grid.leftWidth = 0.34 * grid.gridWidth;
    grid.rightWidth = grid.gridWidth - grid.leftWidth - kReviewGridSpacing;
    grid.similarHeight = 0.48 * (grid.gridHeight - kReviewGridSpacing);
    grid.bottomHeight = 0.52 * (grid.gridHeight - kReviewGridSpacing);
    return grid;
}

int badgeThumbnailPixels(double size) {
    // Three times the badge's size, but at least 160: a badge of 52 asks for 160, not 156, and one
    // of 84 for 252.
    return static_cast<int>(std::max(size * 3, 160.0));
}

CardTextExtraLines smallCardExtraLines(
    double room, const std::function<double(int titleExtra, int subtitleExtra)>& height) {
    // The title's line first; then the subtitle takes every line it needs that the card has
    // room for, so it wraps onto free room before it is cut.
    constexpr int kMostSubtitleLines = 6;
    // With room for 100, texts 70 high and 15 for each extra line, the title's line gives 85, one
    // subtitle line gives 100 and a second would give 115, so the result is {1, 1}. If even the
    // plain texts are too high, the result is no extra lines.
    for (const int title : {1, 0}) {
        if (height(title, 0) > room)
            continue;
        int subtitle = 0;
        // Stops too when one more line adds no height, since the subtitle then has no text left to
        // wrap.
        while (subtitle < kMostSubtitleLines && height(title, subtitle + 1) <= room &&
               height(title, subtitle + 1) > height(title, subtitle))
            ++subtitle;
        return {title, subtitle};
    }
    return {};
}

std::vector<FanBadge> duplicatesFan(std::size_t itemCount) {
    switch (std::min<std::size_t>(itemCount, 3)) {
        case 0:
            return {};
        case 1:
            return {{0, 84, 0, 0, 0, 0.3, 18, 10, 0}};
        case 2:
            // Two 68-point badges 18 points apart; the pair casts one shadow.
            return {{0, 68, -6, -43, 0, 0.26, 16, 9, 0}, {1, 68, 6, 43, 0, 0.26, 16, 9, 0}};
        default:
            // The side badges come first so that the first item is drawn over them, and its higher
            // layer lets its shadow fall on them.
            return {{1, 52, -12, -64, 14, 0, 0, 0, 0},
                    {2, 52, 12, 64, 14, 0, 0, 0, 0},
                    {0, 78, 0, 0, 0, 0.34, 20, 12, 1}};
    }
}

CategoryGlyph categoryGlyph(ClutterManagerCategory category) {
    switch (category.value) {
        case ClutterManagerCategory::Case::largeOldFiles:
            return {"doc.badge.clock", "76E4D6"};
        case ClutterManagerCategory::Case::duplicates:
            return {"doc.on.doc.fill", "7DE6B0"};
        case ClutterManagerCategory::Case::similarImages:
            return {"photo.on.rectangle.angled", "5BB6FF"};
        case ClutterManagerCategory::Case::downloads:
            return {"arrow.down.app.fill", "FFB347"};
    }
    return {};
}

std::string kindSymbol(ClutterFileKind kind) {
    switch (kind) {
        case ClutterFileKind::largeOld:
            return "doc.badge.clock";
        case ClutterFileKind::duplicate:
            return "doc.on.doc";
        case ClutterFileKind::similarImage:
            return "photo";
        case ClutterFileKind::download:
            return "shippingbox";
    }
    return "doc.on.doc";
}

}  // namespace brivane::clutter_ui

namespace brivane::clutter_ui {

// With a title of 30 and a path of 20 the block is 442 high. In a height of 800, 358 is free and
// splits evenly, so the picture starts at 179 + 24 = 203. In 700, half of 258 would leave too
// little below, so the top space drops to 90. In 500 it stops at 20 and the space below gets what
// remains.
ScanningColumn scanningColumn(double height, double titleHeight, double pathHeight) {
    const double block = 24 + kHeroHeight + 16 + titleHeight + 22 + pathHeight;
    const double free = std::max(0.0, height - block);
    double top = free / 2;
    if (free - top < 168)
        top = std::max(20.0, free - 168);
    ScanningColumn column;
    column.heroTop = top + 24;
    column.titleTop = column.heroTop + kHeroHeight + 16;
    column.pathTop = column.titleTop + titleHeight + 22;
    return column;
}

}  // namespace brivane::clutter_ui
