// The animation in force while a change is made: code that changes the router or a view
// model inside withAnimation() lets the screens that observe the change move by that
// animation; a change made outside one takes effect at once. Main thread only.
#pragma once

#include <optional>
#include <utility>

#include "app/core/animation.h"

namespace brivane::shell {

// None outside any withAnimation().
const std::optional<Animation>& currentAnimation();

class AnimationTransaction {
  public:
    explicit AnimationTransaction(std::optional<Animation> animation);
    ~AnimationTransaction();
    AnimationTransaction(const AnimationTransaction&) = delete;
    AnimationTransaction& operator=(const AnimationTransaction&) = delete;

  private:
    std::optional<Animation> previous_;
};

template <class Body>
void withAnimation(const Animation& animation, Body&& body) {
    AnimationTransaction transaction(animation);
    std::forward<Body>(body)();
}

// Changes made inside it take effect without animation, even within an outer one.
template <class Body>
void withoutAnimation(Body&& body) {
    AnimationTransaction transaction(std::nullopt);
    std::forward<Body>(body)();
}

// The animations the shell names.
namespace animations {
// Closing the cleaning log and the diagnostics panel.
inline Animation overlaySpring() {
    return Animation::springWith(0.4, 0.85);
}
inline Animation detailOpening() {
    return Animation::easeInOut(0.3);
}
inline Animation themeChange() {
    return Animation::easeInOut(1.5);
}
inline Animation sidebarSelection() {
    return Animation::easeInOut(0.6);
}
// The hero button's start and back springs.
inline Animation startSpring() {
    return Animation::springWith(0.92, 0.88);
}
inline Animation backSpring() {
    return Animation::springWith(0.6, 0.86);
}
inline Animation pagerSpring() {
    return Animation::springWith(0.7, 0.86);
}
inline Animation onboardingSpring() {
    return Animation::springWith(0.6, 0.8);
}
}  // namespace animations

}  // namespace brivane::shell
