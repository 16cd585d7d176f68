// What is kept of a removed login item so it can be added back: its name, the path it
// opened and the bundle identifier found there.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

struct DisabledLoginItemManifest {
    platform::Uuid id{};
    platform::WallTime createdAt{};
    std::string name{};
    std::string originalPath{};
    std::optional<std::string> appBundleID{};
    std::optional<platform::Uuid> auditID{};

    bool operator==(const DisabledLoginItemManifest&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::DisabledLoginItemManifest> {
    std::size_t operator()(const brivane::DisabledLoginItemManifest& manifest) const noexcept;
};
