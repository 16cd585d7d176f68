// The radar's words: the three-valued cleanup recommendation with its labels, the fixed
// recommendation of every resource kind, and each kind's name and explanation.
#pragma once

#include <array>
#include <string>

#include "applications/model/app_resource.h"

namespace brivane {

enum class RadarRecommendation { clean, review, keep };
inline constexpr std::array<RadarRecommendation, 3> kAllRadarRecommendations = {
    RadarRecommendation::clean, RadarRecommendation::review, RadarRecommendation::keep};

// "Recommended Cleanup", "Needs Review", "Keep".
std::string label(RadarRecommendation recommendation);

// A fixed table: 12 kinds are clean, 11 review, and only the bundle itself is kept.
RadarRecommendation radarRecommendation(AppResource::Kind kind);
// "residual.resource_kind.<stem>.name" and ".explanation", read at every call.
std::string radarName(AppResource::Kind kind);
std::string radarExplanation(AppResource::Kind kind);
// The symbol that stands for a kind, one of its own for each of the 24 kinds.
std::string radarSymbolName(AppResource::Kind kind);
// The key stem of a kind: its case name in lower snake case ("crash_log").
std::string radarKindKeyStem(AppResource::Kind kind);

}  // namespace brivane
