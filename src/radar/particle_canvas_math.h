// The particle canvas's numbers as plain functions of a frame: how far a particle has
// appeared, which particles a selection keeps in focus, what lies under the pointer, how
// links, leaves, labels and nodes are sized and faded, and the pan and zoom of the view.
// Also the breathing of the drop zone's rings, the scanning spinner's turn and the review
// screen's summary line. Content coordinates: particle i sits at positions[i] + centre.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/uuid.h"
#include "radar/force_layout.h"
#include "radar/particle.h"

namespace brivane {

// The moments of one frame.
struct CanvasFrame {
    const std::vector<Particle>* particles = nullptr;
    const std::vector<RadarVector>* positions = nullptr;
    double elapsed = 0;
    RadarVector centre;

    // Links, leaves, labels and hits need one position per particle.
    bool positionsMatch() const;
    RadarVector at(std::size_t index) const;
};

inline constexpr double kAppearDuration = 0.28;

// 0 while unborn, then a smoothstep to 1 over 0.28 s of age.
double appearProgress(double elapsed, double bornAt);
inline bool isBorn(double elapsed, double bornAt) {
    return elapsed >= bornAt;
}
// A node view grows from 55 % as it fades in.
inline double nodeAppearScale(double progress) {
    return 0.55 + 0.45 * progress;
}

// The selected particle, its ancestors and its direct children; empty without a
// selection or when the id names no particle.
std::unordered_set<platform::Uuid> computeFocusSet(const std::vector<Particle>& particles,
                                                   const std::optional<platform::Uuid>& selected);

struct LinkStyle {
    double opacity = 0;
    double width = 0;
};
// A link is dimmed while something is selected and neither end is in focus.
LinkStyle linkStyle(std::int64_t sourceDepth, std::int64_t targetDepth, double progress,
                    bool dimmed);

struct LeafStyle {
    double radius = 0;  // the core's
    double coreOpacity = 0;
    double glowRadius = 0;
    double glowOpacity = 0;
    bool ring = false;  // a white ring at radius + 3.5
};
LeafStyle leafStyle(double visualRadius, double progress, bool dimmed, bool hovered, bool selected);

struct EdgeLabel {
    std::string text;
    double opacity = 0;  // of the text; its plate is at 0.55 × progress
    double fontSize = 0;
    RadarVector centre;
};
// The label of a link into a resource (its name) or a category (its kind's name), pushed
// out beyond the target; none for other links. `source` and `target` are drawing points.
std::optional<EdgeLabel> edgeLabel(const Particle& sourceParticle, const Particle& targetParticle,
                                   RadarVector source, RadarVector target, double progress);
// The same in two halves, for a caller that keeps the texts: the label without its text,
// and the text alone (empty for links without a label).
std::optional<EdgeLabel> edgeLabelPlacement(const Particle& sourceParticle,
                                            const Particle& targetParticle, RadarVector source,
                                            RadarVector target, double progress);
std::string edgeLabelText(const Particle& sourceParticle, const Particle& targetParticle);

// A resource's name on its link: more than 16 characters become 15 and "…".
std::string cutLinkLabel(const std::string& name);
// A resource's caption: 23 or more characters become 21 and "…".
std::string cutNodeCaption(const std::string& name);
// "Cache · 1,234".
std::string categoryCaption(AppResource::Kind kind, std::int64_t count);

// A resource node: its core, glow and selection ring diameters.
struct ResourceNodeSizes {
    double core = 0;
    double glow = 0;
    double ring = 0;
};
ResourceNodeSizes resourceNodeSizes(double visualRadius);

// The node's scale about its centre.
double nodeScale(std::int64_t depth, double hovered, double selected);

// Deepest first, then nearest; nothing before the layout is installed.
double hitRadius(const Particle& particle);
std::optional<platform::Uuid> hitTestParticle(const CanvasFrame& frame, RadarVector point);

// ---- Pan and zoom

inline constexpr double kZoomMin = 0.4;
inline constexpr double kZoomMax = 3.0;
inline constexpr double kDragThreshold = 6.0;

struct CanvasTransform {
    RadarVector panFinal;
    RadarVector panLive;
    double zoomFinal = 1;
    double zoomLive = 1;

    RadarVector panOffset() const { return {panFinal.x + panLive.x, panFinal.y + panLive.y}; }
    // The zoom drawn: the live product within the limits.
    double zoom() const;
    // Only the committed values count.
    bool isViewTransformed() const;
    void resetPanAndZoom();
    // Present from the first move of a gesture; pressable once something is committed.
    bool resetViewShown() const;
    bool resetViewPressable() const { return isViewTransformed(); }

    // Screen point of a content point, and back.
    RadarVector toScreen(RadarVector content, RadarVector centre) const;
    RadarVector toContent(RadarVector screen, RadarVector centre) const;

    bool operator==(const CanvasTransform&) const = default;
};

double clampZoom(double zoom);
// "150%": the integer part of zoom × 100.
std::string zoomPercentText(double zoom);
// Whether a press that moved this far is a drag.
bool isPanDrag(double dx, double dy);
// A wheel event's pan: its pixel delta when it has one, else its angle delta / 8.
RadarVector wheelPanDelta(RadarVector pixelDelta, RadarVector angleDelta);
// How far the committed pan may go each way, in points: far past any cloud, and near
// enough that every point drawn, zoomed and in device pixels, stays well inside an int.
inline constexpr double kPanLimit = 100000;
// A committed pan moved by (dx, dy), within ±kPanLimit; a delta that is not a number
// leaves it where it was.
RadarVector pannedBy(RadarVector pan, double dx, double dy);

// Whether the layout has come to rest: every particle fully shown and no velocity
// above `speed` points per step. The canvas then stops asking for frames.
bool isLayoutSettled(const MotionState& state, double elapsed, double speed = 0.02);

// ---- Waiting screens

// Ring i (0 to 2) of the drop zone at time t: 220 + 70 i across, 0.55 − 0.12 i opaque.
double pulseRingScale(int ring, double t);
double pulseRingDiameter(int ring);
double pulseRingOpacity(int ring);
// The scanning spinner's turn in degrees: one turn every 4 s.
double spinnerDegrees(double t);

// "Tool · Categories: 3 · Related resources: 1,234 · Total 4 KB".
std::string radarReviewSummary(const std::optional<std::string>& appName,
                               std::int64_t categoryCount, std::int64_t resourceCount,
                               std::int64_t totalBytes);

}  // namespace brivane
