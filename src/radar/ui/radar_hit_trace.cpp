/*
 * Turns a hover or tap on the radar into one trace line, and gives a particle a short description
 * by its payload type. The two line builders share the same start: the point, then addHit's
 * account of what was found. A tap adds its action last, so the two kinds of line differ only in
 * name and in that field.
 */
#include "radar/ui/radar_hit_trace.h"

#include <cmath>
#include <variant>

#include "applications/model/app_resource.h"
#include "platform/text/format_string.h"

namespace brivane::radar::ui {

namespace {

// The point with its fractions dropped.
std::string pointText(RadarVector at) {
    // trunc cuts toward zero, so (12.9, -3.7) becomes (12,-3); the cast gives %lld the long long
    // it expects.
    return platform::formatString("(%lld,%lld)", static_cast<long long>(std::trunc(at.x)),
                                  static_cast<long long>(std::trunc(at.y)));
}

void addHit(platform::TraceLine& line, const Particle* hit) {
    // A miss writes a target field in place of depth and kind.
    if (hit == nullptr) {
        line.add("target", "none");
        return;
    }
    line.add("depth", hit->depth).add("kind", hitDescription(*hit));
}

}  // namespace

std::string hitDescription(const Particle& particle) {
    return std::visit(
        [](const auto& payload) -> std::string {
            using Payload = std::decay_t<decltype(payload)>;
            // The last branch takes whatever payload is left, so a new alternative with a
            // displayName would be labelled as a file.
            if constexpr (std::is_same_v<Payload, Particle::AppPayload>)
                return "app:" + payload.bundleID;
            else if constexpr (std::is_same_v<Payload, Particle::CategoryPayload>)
                return "category:" + std::string(rawValue(payload.kind));
            else if constexpr (std::is_same_v<Payload, Particle::ResourcePayload>)
                return "resource:" + payload.displayName;
            else
                return "file:" + payload.displayName;
        },
        particle.kind);
}

platform::TraceLine hoverTraceLine(RadarVector at, const Particle* hit) {
    platform::TraceLine line("radar.hit.hover");
    line.add("at", pointText(at));
    addHit(line, hit);
    return line;
}

platform::TraceLine tapTraceLine(RadarVector at, const Particle* hit, TapAction action) {
    platform::TraceLine line("radar.hit.tap");
    line.add("at", pointText(at));
    addHit(line, hit);
    switch (action) {
        case TapAction::select:
            line.add("action", "select");
            break;
        case TapAction::deselect:
            line.add("action", "deselect");
            break;
        case TapAction::clear:
            line.add("action", "clear");
            break;
    }
    return line;
}

}  // namespace brivane::radar::ui
