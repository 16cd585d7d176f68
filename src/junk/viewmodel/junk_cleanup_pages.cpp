/*
 * Turns the junk module's state into what a page shows and how it moves, keeping no state of its
 * own. One function picks the page from the view model's values, another gives that page's
 * transition, and the pose functions turn a time or an animation's progress into scale, offset and
 * opacity. The poses depend on their arguments alone, so they can be worked out again for any
 * frame and in any order.
 */
#include "junk/viewmodel/junk_cleanup_pages.h"

#include <algorithm>
#include <cmath>

#include "platform/text/localization.h"

namespace brivane {

JunkCleanupScreen junkCleanupScreen(bool executionFullScreen,
                                    JunkFileRemovalState::Case fileRemoval, bool managerOpen,
                                    JunkCleanupState::Case state) {
    // The full-screen flag is not enough by itself: with the removal idle there is no run or
    // result to show, so a flag left set falls through to the manager or the scan state.
    if (executionFullScreen && fileRemoval != JunkFileRemovalState::Case::idle)
        return JunkCleanupScreen::execution;
    if (managerOpen)
        return JunkCleanupScreen::detail;
    switch (state) {
        case JunkCleanupState::Case::idle:
        case JunkCleanupState::Case::permissionRequired:
            return JunkCleanupScreen::idle;
        case JunkCleanupState::Case::preparing:
        case JunkCleanupState::Case::scanning:
            return JunkCleanupScreen::scanning;
        // Cancelled and failed scans share the review page, which therefore has to cope with an
        // empty result.
        case JunkCleanupState::Case::review:
        case JunkCleanupState::Case::cancelled:
        case JunkCleanupState::Case::failed:
            return JunkCleanupScreen::review;
    }
    return JunkCleanupScreen::idle;
}

JunkPageEffect junkPageEffect(JunkCleanupScreen screen) {
    using Edge = JunkPageEffect::Edge;
    switch (screen) {
        case JunkCleanupScreen::scanning:
            // The linked hero picture carries the change.
            return {};
        case JunkCleanupScreen::review:
            return {Edge::bottom, 1, true};
        case JunkCleanupScreen::detail:
        case JunkCleanupScreen::execution:
            return {Edge::trailing, 1, true};
        // Idle leaves the switch for the last return: no edge, just a fade at slightly under full
        // size.
        case JunkCleanupScreen::idle:
            break;
    }
    return {Edge::none, 0.985, true};
}

std::string junkLandingTitle() {
    return platform::L("junk.cleanup.landing.title", "Junk Cleanup");
}

std::string junkLandingSubtitle() {
    return platform::L(
        "junk.cleanup.landing.subtitle",
        "Clean up redundant system files for better performance and more available space.");
}

std::vector<JunkLandingCapability> junkLandingCapabilities() {
    using Category = JunkCleanupManagerCategory;
    // The symbol is held as a view, so its text must outlive the list, as a literal does; the
    // title is an owned string.
    return {{"archivebox.fill", title(Category::systemJunk)},
            {"envelope.fill", title(Category::mailAttachments)},
            {"trash.fill", title(Category::trashBins)}};
}

std::string junkScanningTitle() {
    return platform::L("junk.cleanup.scanning.title", "Finding junk files...");
}

std::string junkScanningPathText(const std::string& currentDisplayPath, const std::string& home) {
    return currentDisplayPath.empty() ? home : currentDisplayPath;
}

double scanningHeroOffsetY(double t) {
    return 5 * std::sin(2 * t);
}

// Blends linearly from the running pose to the finished one. At t = 0 and an amount of 0.5 the
// scale is 0.82 + 0.30 * 0.5 = 0.97 and the horizontal offset -10. The amount is not clamped, so a
// value of 1.1 carries on past the finished pose, to 1.15 and -22.
JunkHeroPose executionHeroPose(double finishedAmount, double t) {
    const JunkHeroPose running{0.82 + 0.02 * std::sin(2.5 * t), 0, 6 * std::sin(1.5 * t)};
    const JunkHeroPose finished{1.12, -20, 0};
    const double a = finishedAmount;
    return {running.scale + (finished.scale - running.scale) * a,
            running.offsetX + (finished.offsetX - running.offsetX) * a,
            running.offsetY + (finished.offsetY - running.offsetY) * a};
}

Animation executionHeroSpring() {
    return Animation::springWith(0.7, 0.72);
}

// Only the opacity is clamped: a presence of 1.05 gives a scale of 1.005 and an opacity of 1.
JunkInsertionPose cleanButtonPose(double presence) {
    return {0.9 + 0.1 * presence, std::clamp(presence, 0.0, 1.0)};
}

Animation cleanButtonSpring() {
    return Animation::springWith(0.4, 0.85);
}

Animation cleanCategorySpring() {
    return Animation::springWith(0.6, 0.86);
}

Animation viewLogSpring() {
    return Animation::springWith(0.4, 0.85);
}

Animation executionDoneSpring() {
    return Animation::springWith(0.6, 0.86);
}

}  // namespace brivane
