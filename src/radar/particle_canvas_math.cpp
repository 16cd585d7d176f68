/*
 * Holds the arithmetic behind the radar canvas: how far a particle has appeared, how links, leaves
 * and labels look, what lies under a point, and how pan and zoom map between content and screen.
 * The functions draw nothing and keep no state between calls. Layout positions are relative to the
 * centre, so CanvasFrame adds the centre before hit testing compares them with a point. Drawing
 * sizes and opacities come from a particle's depth, its appear progress and whether it is dimmed,
 * hovered or selected.
 */
#include "radar/particle_canvas_math.h"

#include <algorithm>
#include <cmath>

#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "radar/radar_vocabulary.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

// Names are cut by characters, not bytes: a UTF-8 lead byte starts each one.
std::size_t characterCount(const std::string& text) {
    // Continuation bytes look like 10xxxxxx, so masking the top two bits finds them and every
    // other byte counts as a character. A two-byte letter therefore counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The cut falls just before the lead byte of the next character, so a multi-byte sequence is never
// split.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// The ellipsis takes one place, so kept should be one less than longest: with 16 and 15, a name of
// 17 characters becomes 15 and the ellipsis.
std::string cutName(const std::string& name, std::size_t longest, std::size_t kept) {
    if (characterCount(name) <= longest)
        return name;
    return firstCharacters(name, kept) + "\u2026";
}

double squaredDistance(RadarVector a, RadarVector b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// Has to hold before at() is called, which dereferences the positions and indexes them without a
// check.
bool CanvasFrame::positionsMatch() const {
    return particles && positions && positions->size() == particles->size();
}

RadarVector CanvasFrame::at(std::size_t index) const {
    const RadarVector& p = (*positions)[index];
    return {p.x + centre.x, p.y + centre.y};
}

// Eases in and out with a slope of zero at both ends: a quarter of the way through the duration
// gives 0.156, half gives 0.5.
double appearProgress(double elapsed, double bornAt) {
    const double age = elapsed - bornAt;
    if (age < 0)
        return 0;
    if (age >= kAppearDuration)
        return 1;
    const double u = age / kAppearDuration;
    return u * u * (3 - 2 * u);
}

// The focus is the selected particle, its ancestors and its direct children. For a resource that
// means its category, the application and its files, but not its sibling resources. An id that is
// not in the list gives an empty set, as no selection does.
std::unordered_set<platform::Uuid> computeFocusSet(const std::vector<Particle>& particles,
                                                   const std::optional<platform::Uuid>& selected) {
    std::unordered_set<platform::Uuid> focus;
    if (!selected)
        return focus;
    const auto found = std::find_if(particles.begin(), particles.end(),
                                    [&](const Particle& p) { return p.id == *selected; });
    if (found == particles.end())
        return focus;
    const auto index = static_cast<std::int64_t>(found - particles.begin());
    focus.insert(found->id);
    const auto count = static_cast<std::int64_t>(particles.size());
    const Particle* current = &*found;
    // A broken parent chain (an index out of range or one that loops) stops the walk.
    for (std::int64_t guard = 0; current->parentIndex && guard < count; ++guard) {
        const std::int64_t parent = *current->parentIndex;
        if (parent < 0 || parent >= count)
            break;
        current = &particles[static_cast<std::size_t>(parent)];
        focus.insert(current->id);
    }
    for (const Particle& particle : particles) {
        if (particle.parentIndex && *particle.parentIndex == index)
            focus.insert(particle.id);
    }
    return focus;
}

// The parent's depth sets the opacity, and the width too for links from the application. A dimmed
// link from a category to a resource at full progress gets 0.4 * 0.28 = 0.112 and width 0.9.
LinkStyle linkStyle(std::int64_t sourceDepth, std::int64_t targetDepth, double progress,
                    bool dimmed) {
    double base = 0.16;
    double width = targetDepth == 3 ? 0.55 : 0.9;
    switch (sourceDepth) {
        case 0:
            base = 0.78;
            width = 1.6;
            break;
        case 1:
            base = 0.4;
            break;
        case 2:
            base = 0.2;
            break;
        default:
            break;
    }
    return {progress * base * (dimmed ? 0.28 : 1.0), width};
}

// A leaf grows from 60 % of its size to all of it as it appears. With radius 5, selected and fully
// appeared, it is drawn at 8.5 with a glow of 17.85. Hovering enlarges it as well, but only
// selection adds the ring.
LeafStyle leafStyle(double visualRadius, double progress, bool dimmed, bool hovered,
                    bool selected) {
    LeafStyle style;
    const bool emphasized = hovered || selected;
    const double size = std::max(2.0, visualRadius) * (emphasized ? 1.7 : 1.0);
    style.radius = (0.6 + 0.4 * progress) * size;
    style.coreOpacity = progress * (dimmed ? 0.18 : 0.85);
    style.glowOpacity = progress * (dimmed ? 0.04 : 0.28) * (emphasized ? 1.8 : 1.0);
    style.glowRadius = 2.1 * style.radius;
    style.ring = selected;
    return style;
}

// Only links from the application to a category and from a category to a resource carry a label.
// It sits beyond the target on the line from the source: for a category at (30, 40) with the
// source at (0, 0), the distance is 50 and the push 30, which puts it at (48, 64).
std::optional<EdgeLabel> edgeLabelPlacement(const Particle& sourceParticle,
                                            const Particle& targetParticle, RadarVector source,
                                            RadarVector target, double progress) {
    EdgeLabel label;
    double pushOut = 0;
    if (sourceParticle.depth == 1 && targetParticle.depth == 2 && targetParticle.resource()) {
        label.opacity = 0.6 * progress;
        label.fontSize = 9;
        pushOut = 22;
    } else if (std::holds_alternative<Particle::CategoryPayload>(targetParticle.kind) &&
               sourceParticle.depth == 0 && targetParticle.depth == 1) {
        label.opacity = 0.85 * progress;
        label.fontSize = 10;
        pushOut = 30;
    } else {
        return std::nullopt;
    }
    const double dx = target.x - source.x;
    const double dy = target.y - source.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Ends that nearly coincide give no usable direction, and a distance of 0 would divide by
    // zero, so the label stays on the target.
    label.centre =
        d > 0.5 ? RadarVector{target.x + pushOut * dx / d, target.y + pushOut * dy / d} : target;
    return label;
}

// These conditions must match the ones in edgeLabelPlacement, or a placed label would come out
// empty.
std::string edgeLabelText(const Particle& sourceParticle, const Particle& targetParticle) {
    if (sourceParticle.depth == 1 && targetParticle.depth == 2 && targetParticle.resource())
        return cutLinkLabel(targetParticle.resource()->displayName);
    if (const auto* category = std::get_if<Particle::CategoryPayload>(&targetParticle.kind);
        category && sourceParticle.depth == 0 && targetParticle.depth == 1)
        return radarName(category->kind);
    return {};
}

std::optional<EdgeLabel> edgeLabel(const Particle& sourceParticle, const Particle& targetParticle,
                                   RadarVector source, RadarVector target, double progress) {
    auto label = edgeLabelPlacement(sourceParticle, targetParticle, source, target, progress);
    if (label)
        label->text = edgeLabelText(sourceParticle, targetParticle);
    return label;
}

std::string cutLinkLabel(const std::string& name) {
    return cutName(name, 16, 15);
}

std::string cutNodeCaption(const std::string& name) {
    return cutName(name, 22, 21);
}

std::string categoryCaption(AppResource::Kind kind, std::int64_t count) {
    return platform::Lf("residual.category_node.caption", "%@ \u00b7 %@", radarName(kind),
                        platform::localizedDecimal(count));
}

ResourceNodeSizes resourceNodeSizes(double visualRadius) {
    const double core = std::max(10.0, 2 * visualRadius);
    return {core, 2 * core, 2.4 * core};
}

// Selection fades out as hover fades in. A selected leaf has scale 1.6, 1.7 when half hovered and
// 1.8 when fully hovered. The application does not grow on selection.
double nodeScale(std::int64_t depth, double hovered, double selected) {
    double hoverScale = 1.8;
    double selectScale = 1.6;
    if (depth == 0) {
        hoverScale = 1.04;
        selectScale = 1.0;
    } else if (depth == 1) {
        hoverScale = 1.08;
        selectScale = 1.04;
    }
    // Hover wins over selection; both run between 0 and 1 as they animate.
    return 1 + (selectScale - 1) * selected * (1 - hovered) + (hoverScale - 1) * hovered;
}

// The minimums keep small particles easy to hit: a leaf of radius 2 would get 6 but gets 10.
double hitRadius(const Particle& particle) {
    switch (particle.depth) {
        case 0:
            return 54;
        case 1:
            return 26;
        case 2:
            return std::max(16.0, 2.5 * particle.visualRadius);
        default:
            return std::max(10.0, 3 * particle.visualRadius);
    }
}

std::optional<platform::Uuid> hitTestParticle(const CanvasFrame& frame, RadarVector point) {
    if (!frame.positionsMatch() || frame.positions->empty())
        return std::nullopt;
    const std::vector<Particle>& particles = *frame.particles;
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Particle& particle = particles[i];
        if (particle.bornAt > frame.elapsed)
            continue;
        const double r = hitRadius(particle);
        const double d2 = squaredDistance(point, frame.at(i));
        if (d2 > r * r)
            continue;
        // Depth counts before distance, so a leaf over the application wins even when the point is
        // nearer the application's centre. Within one depth the nearest wins, and an exact tie
        // keeps the earlier particle.
        if (!best || particle.depth > particles[*best].depth ||
            (particle.depth == particles[*best].depth && d2 < bestDistance)) {
            best = i;
            bestDistance = d2;
        }
    }
    if (!best)
        return std::nullopt;
    return particles[*best].id;
}

double CanvasTransform::zoom() const {
    return clampZoom(zoomFinal * zoomLive);
}

bool CanvasTransform::isViewTransformed() const {
    return panFinal.x != 0 || panFinal.y != 0 || zoomFinal != 1;
}

// Only the final values are reset; the live ones are left as they are.
void CanvasTransform::resetPanAndZoom() {
    panFinal = {};
    zoomFinal = 1;
}

// Also counts the live pan and zoom, which isViewTransformed leaves out.
bool CanvasTransform::resetViewShown() const {
    return isViewTransformed() || panLive.x != 0 || panLive.y != 0 || zoomLive != 1;
}

// Zooms about the centre, then pans in screen units, so the pan is not scaled. With centre 100,
// zoom 2 and pan 10, content x 120 lands at 150.
RadarVector CanvasTransform::toScreen(RadarVector content, RadarVector centre) const {
    const double z = zoom();
    const RadarVector pan = panOffset();
    return {centre.x + z * (content.x - centre.x) + pan.x,
            centre.y + z * (content.y - centre.y) + pan.y};
}

// Undoes toScreen in reverse order, pan first: 150 goes back to 100 + (150 - 10 - 100) / 2 = 120.
// It divides by the zoom, so kZoomMin must stay above zero.
RadarVector CanvasTransform::toContent(RadarVector screen, RadarVector centre) const {
    const double z = zoom();
    const RadarVector pan = panOffset();
    return {centre.x + (screen.x - pan.x - centre.x) / z,
            centre.y + (screen.y - pan.y - centre.y) / z};
}

// The argument order matters for NaN: std::max returns its first argument when the comparison
// fails, so NaN becomes kZoomMin.
double clampZoom(double zoom) {
    return std::min(kZoomMax, std::max(kZoomMin, zoom));
}

std::string zoomPercentText(double zoom) {
    // A hair of rounding error must not turn 300 % into 299 %.
    return std::to_string(static_cast<long long>(std::floor(zoom * 100 + 1e-9))) + "%";
}

bool isPanDrag(double dx, double dy) {
    return dx * dx + dy * dy >= kDragThreshold * kDragThreshold;
}

// Pixel deltas are used as they are when either axis has one. Otherwise the angle is divided by 8,
// so 120 moves the view by 15.
RadarVector wheelPanDelta(RadarVector pixelDelta, RadarVector angleDelta) {
    if (pixelDelta.x != 0 || pixelDelta.y != 0)
        return pixelDelta;
    return {angleDelta.x / 8, angleDelta.y / 8};
}

// An infinite or NaN step leaves its axis unchanged, because adding NaN would spoil the pan for
// good. The other axis still moves.
RadarVector pannedBy(RadarVector pan, double dx, double dy) {
    const auto moved = [](double at, double by) {
        return std::isfinite(by) ? std::clamp(at + by, -kPanLimit, kPanLimit) : at;
    };
    return {moved(pan.x, dx), moved(pan.y, dy)};
}

// Every particle must have finished appearing and be no faster than the given speed; the squares
// are compared to avoid a root. A state without particles counts as settled.
bool isLayoutSettled(const MotionState& state, double elapsed, double speed) {
    for (const double born : state.bornAt) {
        if (elapsed < born + kAppearDuration)
            return false;
    }
    return std::all_of(state.velocities.begin(), state.velocities.end(),
                       [&](RadarVector v) { return v.x * v.x + v.y * v.y <= speed * speed; });
}

// Swings between 0.955 and 1.045. The 0.7 per ring shifts the phase, so neighbouring rings do not
// pulse together.
double pulseRingScale(int ring, double t) {
    return 1 + 0.045 * std::sin(0.7 * ring + 1.3 * t);
}

double pulseRingDiameter(int ring) {
    return 220 + 70.0 * ring;
}

// Falls by 0.12 per ring, from 0.55 to 0.07 at ring 4; from ring 5 on the value is negative.
double pulseRingOpacity(int ring) {
    return 0.55 - 0.12 * ring;
}

// One turn takes 4 units of t, and the remainder starts over from 0: t = 5 gives 90.
double spinnerDegrees(double t) {
    return std::fmod(90 * t, 360.0);
}

// The arguments must keep the order of the placeholders. A missing name leaves its place empty.
std::string radarReviewSummary(const std::optional<std::string>& appName,
                               std::int64_t categoryCount, std::int64_t resourceCount,
                               std::int64_t totalBytes) {
    return platform::Lf("residual.review.subtitle",
                        "%@ \u00b7 Categories: %@ \u00b7 Related resources: %@ \u00b7 Total %@",
                        appName.value_or(std::string()), platform::localizedDecimal(categoryCount),
                        platform::localizedDecimal(resourceCount), formatByteCount(totalBytes));
}

}  // namespace brivane
