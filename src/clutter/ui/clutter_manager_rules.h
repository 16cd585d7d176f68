// The clutter manager's looks and motions as plain values: the motions of its changes,
// the check box's drawn box and hit square, the row icon's plate and symbol, and the
// fades of the hover and the preview.
#pragma once

#include <string>

#include "app/core/animation.h"
#include "clutter/model/clutter_file_item.h"

namespace brivane::clutter_ui {

struct ClutterManagerMotion {
    static Animation filterChange() { return Animation::easeInOut(0.16); }
    static Animation categoryChange() { return Animation::easeInOut(0.18); }
    static Animation close() { return Animation::easeInOut(0.3); }
    static Animation rowHover() { return Animation::easeInOut(0.12); }
    static Animation previewFade() { return Animation::easeInOut(0.22); }
};

// The quick-select button as it comes and goes with the hover (0 away, 1 in): scaled
// from 0.94 about its centre and faded.
struct QuickSelectPose {
    double scale = 1;
    double opacity = 1;
    bool operator==(const QuickSelectPose&) const = default;
};
QuickSelectPose quickSelectPose(double hover);

// A check box: its drawn box inside a larger square that takes the click.
struct ClutterCheckbox {
    double visualSize = 18;
    double hitSize = 30;
    double cornerRadius = 4;
    double lineWidth = 1.7;
    double checkmarkSize = 11;
    bool topLeading = false;  // else centred in the hit square
};
ClutterCheckbox rowCheckboxLook();
ClutterCheckbox thumbnailCheckboxLook();

// The row icon: the plate's opacity and the symbol shown while there is no picture.
double rowIconPlateOpacity(bool isImageFile);
std::string rowIconSymbol(ClutterFileKind kind);

// The gallery's large preview: its ideal height of 520, less what the file's name and
// details under it need to stay in sight (the 22 between them and the 28 below
// included), but not below 160, where the column scrolls instead.
inline constexpr double kGalleryPreviewIdealHeight = 520;
inline constexpr double kGalleryPreviewLeastHeight = 160;
double galleryPreviewHeight(double visibleHeight, double detailsHeight);

// Fixed pane widths and the card's paddings.
inline constexpr int kClutterFilterPaneWidth = 300;
inline constexpr int kClutterGroupPaneWidth = 420;
inline constexpr int kClutterTableRowHeight = 52;
inline constexpr int kClutterGroupRowHeight = 72;
inline constexpr int kClutterThumbnailSide = 64;

}  // namespace brivane::clutter_ui
