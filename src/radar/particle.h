// The radar's graph: one particle for the dropped application, one per resource kind,
// one per resource and one per sampled file inside a resource folder, joined by links
// from parent to child. Plain values; a system is replaced whole, never edited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "applications/model/app_resource.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"
#include "radar/radar_vocabulary.h"

namespace brivane {

// The entry a resource or file was when the scan saw it, the entry itself and not what a
// link points to, so an action takes that entry or nothing.
struct RadarEntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t type = 0;  // the file type bits of its mode

    bool isLink() const;
    bool operator==(const RadarEntryIdentity&) const = default;
};
// The identity of the entry at this path now; none when it cannot be read.
std::optional<RadarEntryIdentity> entryIdentity(const std::string& path);

// The payloads of the four kinds of particle.
struct ParticleAppPayload {
    std::string appName;
    std::string bundleID;
    platform::Uuid iconID;
    std::int64_t totalSize = 0;  // every resource, the bundle included
    bool operator==(const ParticleAppPayload&) const = default;
};

struct ParticleCategoryPayload {
    AppResource::Kind kind = AppResource::Kind::other;
    std::int64_t totalSize = 0;
    std::int64_t count = 0;
    bool operator==(const ParticleCategoryPayload&) const = default;
};

struct ParticleResourcePayload {
    platform::FileURL url;
    std::string displayName;
    AppResource::Kind kind = AppResource::Kind::other;
    std::int64_t size = 0;
    bool requiresPrivilege = false;
    std::int64_t enumeratedChildren = 0;         // 0 to 18
    std::optional<RadarEntryIdentity> identity;  // as the scan saw it
    bool operator==(const ParticleResourcePayload&) const = default;
};

struct ParticleFilePayload {
    platform::FileURL url;
    std::string displayName;
    AppResource::Kind kind = AppResource::Kind::other;  // the parent resource's
    std::int64_t size = 0;
    bool requiresPrivilege = false;
    bool isReal = true;
    std::optional<RadarEntryIdentity> identity;  // as the scan saw it
    bool operator==(const ParticleFilePayload&) const = default;
};

struct Particle {
    using AppPayload = ParticleAppPayload;
    using CategoryPayload = ParticleCategoryPayload;
    using ResourcePayload = ParticleResourcePayload;
    using FilePayload = ParticleFilePayload;
    // In case order: app, category, resource, file.
    using Kind = std::variant<AppPayload, CategoryPayload, ResourcePayload, FilePayload>;

    platform::Uuid id;
    Kind kind;
    std::int64_t depth = 0;  // 0 application, 1 category, 2 resource, 3 file
    std::optional<std::int64_t> parentIndex;
    double visualRadius = 0;
    RadarRecommendation recommend = RadarRecommendation::keep;
    std::optional<std::int64_t> onDiskSize;
    double bornAt = 0;

    bool isApp() const { return std::holds_alternative<AppPayload>(kind); }
    bool isCategory() const { return std::holds_alternative<CategoryPayload>(kind); }
    const ResourcePayload* resource() const { return std::get_if<ResourcePayload>(&kind); }
    const FilePayload* file() const { return std::get_if<FilePayload>(&kind); }

    bool operator==(const Particle&) const = default;
};

struct ParticleSystem {
    struct Link {
        std::int64_t source = 0;  // the parent's index
        std::int64_t target = 0;  // the child's index
        bool operator==(const Link&) const = default;
    };

    std::vector<Particle> particles;
    std::vector<Link> links;

    static const ParticleSystem& empty();
    bool operator==(const ParticleSystem&) const = default;
};

using ResourceKindGroup = std::pair<AppResource::Kind, std::vector<AppResource>>;

// Stable orderings of the build, largest first.
void sortKindGroupsByTotalSize(std::vector<ResourceKindGroup>& groups);
void sortResourcesBySizeDescending(std::vector<AppResource>& resources);
void sortChildrenBySizeDescending(
    std::vector<std::pair<platform::FileURL, std::int64_t>>& children);

}  // namespace brivane

template <>
struct std::hash<brivane::Particle> {
    std::size_t operator()(const brivane::Particle& particle) const noexcept;
};

template <>
struct std::hash<brivane::ParticleSystem::Link> {
    std::size_t operator()(const brivane::ParticleSystem::Link& link) const noexcept;
};
