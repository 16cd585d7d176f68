// Where a popover goes: beside its anchor on the side asked for, turned to the other side
// when the screen has no room there, kept on the screen, with its arrow pointing at the
// anchor's middle. Plain arithmetic, so the whole table of cases runs without a window.
#pragma once

namespace brivane::kit {

struct PopoverRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const PopoverRect&) const = default;
};

enum class PopoverEdge { top, bottom };

struct PopoverMetrics {
    double arrowHeight = 10;
    double arrowHalfWidth = 11;
    double cornerRadius = 10;
    double screenMargin = 8;  // kept free between the popover and the screen's edges
};

struct PopoverPlacement {
    PopoverRect frame;    // the whole popover, arrow included, in screen coordinates
    PopoverRect content;  // the content's place inside `frame`, in the frame's coordinates
    // The anchor's edge the popover hangs from: top opens above the anchor, bottom below.
    PopoverEdge anchorEdge = PopoverEdge::bottom;
    // The popover's own edge that carries the arrow (the one facing the anchor).
    PopoverEdge arrowEdge = PopoverEdge::top;
    double arrowTipX = 0;  // in the frame's coordinates

    bool operator==(const PopoverPlacement&) const = default;
};

// `anchorEdge` is the edge asked for; the other one is taken only when the popover fits
// there and not on the side asked for. Neither fitting, the roomier side is taken and the
// popover is pushed onto the screen.
PopoverPlacement placePopover(const PopoverRect& anchor, double contentWidth, double contentHeight,
                              PopoverEdge anchorEdge, const PopoverRect& screen,
                              const PopoverMetrics& metrics = {});

}  // namespace brivane::kit
