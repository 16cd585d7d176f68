// The description of one backed-up launch-item plist: where it lived, which launchd
// domain served it, its owner, mode, date, size and SHA-256, and where the copy is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

struct DisabledLaunchItemBackupManifest {
    platform::Uuid id{};
    platform::WallTime createdAt{};
    std::string originalPath{};
    std::string backupPath{};
    std::optional<std::string> label{};
    std::string launchdDomain{};  // "gui/<uid>" or "system"
    std::optional<std::uint32_t> ownerUserID{};
    std::optional<std::uint32_t> groupID{};
    std::optional<std::uint16_t> permissions{};
    std::optional<platform::WallTime> modificationDate{};
    std::optional<std::uint64_t> fileSize{};
    std::optional<std::string> sha256{};  // 64 lower-case hex digits

    bool operator==(const DisabledLaunchItemBackupManifest&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::DisabledLaunchItemBackupManifest> {
    std::size_t operator()(
        const brivane::DisabledLaunchItemBackupManifest& manifest) const noexcept;
};
