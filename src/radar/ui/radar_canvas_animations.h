// The animations of the radar's screens by name, so the screens and their tests agree.
#pragma once

#include "app/core/animation.h"

namespace brivane::radar::ui {

inline Animation nodeDimAnimation() {
    return Animation::easeInOut(0.25);
}
inline Animation nodeHoverAnimation() {
    return Animation::springWith(0.4, 0.75);
}
inline Animation nodeSelectionAnimation() {
    return Animation::springWith(0.4, 0.8);
}
inline Animation tapSelectionAnimation() {
    return Animation::springWith(0.35, 0.82);
}
inline Animation tapClearAnimation() {
    return Animation::easeInOut(0.2);
}
// The selection cleared by an action of the inspector: the details fade back in.
inline Animation selectionClearAnimation() {
    return Animation::springWith(0.4, 0.85);
}
inline Animation resetViewAnimation() {
    return Animation::springWith(0.45, 0.85);
}
inline Animation dropEmblemAnimation() {
    return Animation::springWith(0.4, 0.7);
}
inline Animation dropOutlineAnimation() {
    return Animation::easeInOut(0.22);
}
// A new progress line of the scan in, the one before out.
inline Animation scanningMessageAnimation() {
    return Animation::easeInOut(0.35);
}

// One number moving from a start to a target, read at any moment of the frame clock.
struct CanvasTween {
    double from = 0;
    double to = 0;
    double start = 0;
    Animation animation = Animation::easeInOut(0.25);

    // At `value` and not moving.
    static CanvasTween resting(double value) {
        return CanvasTween{value, value, -1e9, Animation::easeInOut(0.25)};
    }

    double value(double now) const {
        if (!isMoving(now))
            return to;  // a thousand resting nodes a frame need no curve
        return from + (to - from) * animation.progress(now - start);
    }
    bool isMoving(double now) const { return now - start < animation.duration(); }
    // Retargets from where it is now.
    void retarget(double target, double now, const Animation& with) {
        if (target == to)
            return;
        from = isMoving(now) ? value(now) : to;
        to = target;
        start = now;
        animation = with;
    }
};

}  // namespace brivane::radar::ui
