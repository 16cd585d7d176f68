// Turns one application and its resources into the radar's particle graph: the
// application, one category per resource kind (largest first), its resources (largest
// first) and up to 200 file leaves for the largest entries of resource folders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "applications/model/application_model.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"
#include "radar/particle.h"

namespace brivane {

// The application icon the screens draw: the workspace's icon of this path.
struct RadarIcon {
    std::string path;
    bool operator==(const RadarIcon&) const = default;
};

using RadarIconCache = std::map<platform::Uuid, RadarIcon>;

struct ParticleBuild {
    std::vector<Particle> particles;
    std::vector<ParticleSystem::Link> links;
    RadarIconCache icons;  // exactly one entry, the application's
};

inline constexpr std::int64_t kRadarLeafBudget = 200;
inline constexpr std::int64_t kRadarChildrenPerResource = 18;

// Off the main thread; never fails (unreadable folders give no leaves).
ParticleBuild buildParticleSystem(const ApplicationModel& application);

// Each kind's resources in input order.
std::map<AppResource::Kind, std::vector<AppResource>> groupResourcesByKind(
    const std::vector<AppResource>& resources);
// Up to `limit` visible direct children of a folder, largest first; none for a path
// that is missing or not a folder.
std::vector<platform::FileURL> largestChildren(const platform::FileURL& folder, std::int64_t limit);
// A file's size, else the allocated size of what is there, else 0.
std::int64_t childFileSize(const platform::FileURL& url);

double resourceRadius(std::int64_t size);
double leafRadius(std::int64_t size);

}  // namespace brivane
