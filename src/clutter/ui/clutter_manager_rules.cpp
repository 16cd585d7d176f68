/*
 * Works out the manager's poses, sizes, opacities and symbols from plain inputs, holding no state
 * and touching no widget.
 */
#include "clutter/ui/clutter_manager_rules.h"

#include <algorithm>

#include "clutter/ui/clutter_screen_rules.h"

namespace brivane::clutter_ui {

QuickSelectPose quickSelectPose(double hover) {
    const double amount = std::clamp(hover, 0.0, 1.0);
    return {0.94 + 0.06 * amount, amount};
}

// With 600 visible and 100 of details the room is 450 and is kept; 900 visible leaves 750, cut to
// 520; 300 leaves 150, raised to 160.
double galleryPreviewHeight(double visibleHeight, double detailsHeight) {
    const double room = visibleHeight - 22 - detailsHeight - 28;
    return std::clamp(room, kGalleryPreviewLeastHeight, kGalleryPreviewIdealHeight);
}

ClutterCheckbox rowCheckboxLook() {
    return {18, 30, 4, 1.7, 11, false};
}

ClutterCheckbox thumbnailCheckboxLook() {
    return {15, 24, 3.5, 1.5, 8.5, true};
}

double rowIconPlateOpacity(bool isImageFile) {
    return isImageFile ? 0.08 : 0.05;
}

std::string rowIconSymbol(ClutterFileKind kind) {
    // The review's badges show a box for a download; a row shows the arrow.
    return kind == ClutterFileKind::download ? "arrow.down.doc" : kindSymbol(kind);
}

}  // namespace brivane::clutter_ui
