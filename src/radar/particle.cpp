/*
 * Hashes particles and links, reads which file system entry stands at a path, and holds the
 * orderings the graph build uses. A particle's fields go one after another into combine, directly
 * or through a feed overload, so the order of the calls is part of the result. The three sorts are
 * stable and put the largest first, so items of equal size keep the order they arrived in.
 */
#include "radar/particle.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>

namespace brivane {

namespace {

// The old seed is shifted and added in, so the same values fed in another order generally give
// another result.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void feed(std::size_t& seed, const T& value) {
    combine(seed, std::hash<T>{}(value));
}

// Equality treats 0.0 and -0.0 as the same value, and equal particles must have equal hashes, so
// the sign of a zero is dropped first.
void feed(std::size_t& seed, double value) {
    // Both zeros hash alike.
    combine(seed, std::hash<double>{}(value == 0.0 ? 0.0 : value));
}

void feed(std::size_t& seed, AppResource::Kind kind) {
    feed(seed, std::string(rawValue(kind)));
}

template <class T>
void feed(std::size_t& seed, const std::optional<T>& value) {
    // The 0 or 1 marks presence, so an empty optional and one that holds 0 feed different
    // sequences.
    if (!value) {
        combine(seed, 0);
        return;
    }
    combine(seed, 1);
    feed(seed, *value);
}

std::int64_t totalOf(const std::vector<AppResource>& resources) {
    return std::accumulate(resources.begin(), resources.end(), std::int64_t{0},
                           [](std::int64_t sum, const AppResource& r) { return sum + r.size; });
}

}  // namespace

bool RadarEntryIdentity::isLink() const {
    return type == S_IFLNK;
}

// lstat does not follow a link at the end of the path, so a link yields its own inode. Any failure
// gives no identity.
std::optional<RadarEntryIdentity> entryIdentity(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    // The mask drops the permission bits, so a chmod leaves the identity equal.
    return RadarEntryIdentity{static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino),
                              static_cast<std::uint32_t>(status.st_mode & S_IFMT)};
}

const ParticleSystem& ParticleSystem::empty() {
    static const ParticleSystem system;
    return system;
}

void sortKindGroupsByTotalSize(std::vector<ResourceKindGroup>& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return totalOf(a.second) > totalOf(b.second);
    });
}

void sortResourcesBySizeDescending(std::vector<AppResource>& resources) {
    std::stable_sort(resources.begin(), resources.end(),
                     [](const AppResource& a, const AppResource& b) { return a.size > b.size; });
}

void sortChildrenBySizeDescending(
    std::vector<std::pair<platform::FileURL, std::int64_t>>& children) {
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
}

}  // namespace brivane

// The identity inside resource and file payloads counts for equality but is not fed here: two
// particles that differ only there share a hash, which hash tables allow. A field that equality
// ignores must not be added.
std::size_t std::hash<brivane::Particle>::operator()(const brivane::Particle& p) const noexcept {
    using namespace brivane;
    std::size_t seed = 0;
    feed(seed, p.id);
    combine(seed, p.kind.index());
    std::visit(
        [&seed](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Particle::AppPayload>) {
                feed(seed, payload.appName);
                feed(seed, payload.bundleID);
                feed(seed, payload.iconID);
                feed(seed, payload.totalSize);
            } else if constexpr (std::is_same_v<T, Particle::CategoryPayload>) {
                feed(seed, payload.kind);
                feed(seed, payload.totalSize);
                feed(seed, payload.count);
            } else if constexpr (std::is_same_v<T, Particle::ResourcePayload>) {
                feed(seed, payload.url);
                feed(seed, payload.displayName);
                feed(seed, payload.kind);
                feed(seed, payload.size);
                feed(seed, payload.requiresPrivilege);
                feed(seed, payload.enumeratedChildren);
            } else {
                feed(seed, payload.url);
                feed(seed, payload.displayName);
                feed(seed, payload.kind);
                feed(seed, payload.size);
                feed(seed, payload.requiresPrivilege);
                feed(seed, payload.isReal);
            }
        },
        p.kind);
    feed(seed, p.depth);
    feed(seed, p.parentIndex);
    feed(seed, p.visualRadius);
    combine(seed, static_cast<std::size_t>(p.recommend));
    feed(seed, p.onDiskSize);
    feed(seed, p.bornAt);
    return seed;
}

// Source and target enter unequally, so a link and its reverse generally hash apart.
std::size_t std::hash<brivane::ParticleSystem::Link>::operator()(
    const brivane::ParticleSystem::Link& link) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(link.source);
    seed ^=
        std::hash<std::int64_t>{}(link.target) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
