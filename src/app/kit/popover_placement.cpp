/*
 * Works out a popover's frame, its content's place and its arrow from the anchor, the content's
 * size and the screen. The side is settled first, since it decides y and where the content starts.
 * The frame is then clamped onto the screen, and the arrow's tip is taken from the clamped x, so
 * it still aims at the anchor's middle after a sideways push.
 */
#include "app/kit/popover_placement.h"

#include <algorithm>

namespace brivane::kit {

namespace {

PopoverEdge opposite(PopoverEdge edge) {
    return edge == PopoverEdge::top ? PopoverEdge::bottom : PopoverEdge::top;
}

// Free height on the anchor's side `edge`, within the screen's margins.
double roomAt(PopoverEdge edge, const PopoverRect& anchor, const PopoverRect& screen,
              double margin) {
    return edge == PopoverEdge::top ? anchor.y - (screen.y + margin)
                                    : screen.bottom() - margin - anchor.bottom();
}

// `value` moved into [low, high]; `low` wins when the range is empty.
double clampLow(double value, double low, double high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

PopoverPlacement placePopover(const PopoverRect& anchor, double contentWidth, double contentHeight,
                              PopoverEdge anchorEdge, const PopoverRect& screen,
                              const PopoverMetrics& metrics) {
    const double width = std::max(0.0, contentWidth);
    const double height = std::max(0.0, contentHeight) + metrics.arrowHeight;
    const double margin = metrics.screenMargin;

    PopoverEdge edge = anchorEdge;
    const double asked = roomAt(edge, anchor, screen, margin);
    const double other = roomAt(opposite(edge), anchor, screen, margin);
    // An anchor ending at 700 on a screen 800 high leaves 92 below it. A popover 200 high asked to
    // go there turns up if there is room for 200 above, or at least for more than 92.
    if (asked < height && (other >= height || other > asked)) {
        edge = opposite(edge);
    }

    PopoverPlacement placement;
    placement.anchorEdge = edge;
    placement.arrowEdge = opposite(edge);
    const double anchorMiddle = anchor.x + anchor.width / 2;
    double x = anchorMiddle - width / 2;
    x = clampLow(x, screen.x + margin, screen.right() - margin - width);
    double y = edge == PopoverEdge::top ? anchor.y - height : anchor.bottom();
    y = clampLow(y, screen.y + margin, screen.bottom() - margin - height);
    placement.frame = {x, y, width, height};
    placement.content = {0, edge == PopoverEdge::bottom ? metrics.arrowHeight : 0, width,
                         height - metrics.arrowHeight};
    // The arrow stays clear of the rounded corners, whatever the anchor's place.
    const double inset = metrics.cornerRadius + metrics.arrowHalfWidth;
    // With the default metrics the inset is 21, so a width of 200 keeps the tip within 21 to 179.
    // Below a width of 42 both bounds meet at the middle.
    placement.arrowTipX =
        clampLow(anchorMiddle - x, std::min(inset, width / 2), std::max(width - inset, width / 2));
    return placement;
}

}  // namespace brivane::kit
