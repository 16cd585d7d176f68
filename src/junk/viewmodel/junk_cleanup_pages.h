// The junk module's pages as plain rules: which page the view model's values show, how
// each page comes and goes, what the landing and scanning pages say, and the motion the
// frame clock drives (the floating and breathing hero pictures, the Clean button's
// entrance), each a pure function of the moment or of an animation's progress.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/animation.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"

namespace brivane {

// The execution page while a full-screen removal runs or shows its result; else the
// manager while a category is open; else the scan state's page.
JunkCleanupScreen junkCleanupScreen(bool executionFullScreen,
                                    JunkFileRemovalState::Case fileRemoval, bool managerOpen,
                                    JunkCleanupState::Case state);

// How a page enters and leaves (the same both ways): from or to an edge by its whole
// size, scaled from or to a factor about its centre, fading.
struct JunkPageEffect {
    enum class Edge { none, bottom, trailing };

    Edge edge = Edge::none;
    double scale = 1;
    bool fade = false;
    bool operator==(const JunkPageEffect&) const = default;
};
JunkPageEffect junkPageEffect(JunkCleanupScreen screen);

// ---- landing and scanning ----

inline constexpr std::string_view kJunkHeroImageName = "Trash_Can";
inline constexpr std::string_view kJunkHeroLinkID = "junkHeroIcon";
inline constexpr std::string_view kJunkAccentHex = "4DFFA1";
inline constexpr std::string_view kJunkSecondAccentHex = "00A83E";

struct JunkLandingCapability {
    std::string_view symbol;
    std::string text;
    bool operator==(const JunkLandingCapability&) const = default;
};

std::string junkLandingTitle();
std::string junkLandingSubtitle();
// System Junk, Mail Attachments and Trash, by their category titles.
std::vector<JunkLandingCapability> junkLandingCapabilities();

std::string junkScanningTitle();
// The path the scan visits now, or the home folder before the first one.
std::string junkScanningPathText(const std::string& currentDisplayPath, const std::string& home);
inline constexpr double kJunkScanningPathMaxWidth = 760;

// ---- motion ----

// The scanning page's hero picture floats 5 points either way, period pi seconds.
double scanningHeroOffsetY(double t);

struct JunkHeroPose {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    bool operator==(const JunkHeroPose&) const = default;
};
// The execution page's hero picture: breathing and floating while the removal runs
// (`finishedAmount` 0), resting larger and to the left once it has finished (1), and in
// between while the finish spring runs.
JunkHeroPose executionHeroPose(double finishedAmount, double t);
Animation executionHeroSpring();

// The Clean button's entrance and exit: scaled from 0.9 about its centre and faded, at a
// presence from 0 (gone) to 1 (in place).
struct JunkInsertionPose {
    double scale = 1;
    double opacity = 1;
    bool operator==(const JunkInsertionPose&) const = default;
};
JunkInsertionPose cleanButtonPose(double presence);
Animation cleanButtonSpring();

// The actions' own animations.
Animation cleanCategorySpring();
Animation viewLogSpring();
Animation executionDoneSpring();

}  // namespace brivane
