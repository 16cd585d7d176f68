// The trace lines of the cloud's hover and tap: where the pointer was in the content, and
// which particle it found (its depth and a short description) or none.
#pragma once

#include <string>

#include "platform/core/trace.h"
#include "radar/force_layout.h"
#include "radar/particle.h"

namespace brivane::radar::ui {

// "app:<bundle id>", "category:<kind>", "resource:<name>" or "file:<name>".
std::string hitDescription(const Particle& particle);

// A hover that found `hit`, or left every particle (null).
platform::TraceLine hoverTraceLine(RadarVector at, const Particle* hit);

enum class TapAction { select, deselect, clear };
// A tap on `hit` that selects or deselects it, or a miss that clears.
platform::TraceLine tapTraceLine(RadarVector at, const Particle* hit, TapAction action);

}  // namespace brivane::radar::ui
