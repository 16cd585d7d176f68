// The folder one clutter run walks, whole or only its direct entries, and the preset
// scopes the scope picker offers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane {

enum class ClutterScanProfile {
    smartCare,
    standalone,
};

std::string_view caseName(ClutterScanProfile profile);

struct ClutterScanScope {
    platform::FileURL root;
    bool recursive = true;

    bool operator==(const ClutterScanScope& other) const {
        return root == other.root && recursive == other.recursive;
    }

    // The presets are made on first use from the home folder of that moment (made
    // again only if HOME has moved, which happens in tests alone).
    static const ClutterScanScope& home();
    static const ClutterScanScope& downloads();
    static const ClutterScanScope& desktop();
    static const ClutterScanScope& documents();
    static const ClutterScanScope& pictures();
    static const ClutterScanScope& movies();
    static const ClutterScanScope& music();
    // The seven presets, home first.
    static const std::vector<ClutterScanScope>& presets();
    // The home folder plus `name`, recursive.
    static ClutterScanScope userFolder(std::string_view name);

    // The last path component of the root (the home folder's own name for home).
    std::string displayName() const;
    // The name of the symbol that shows the scope.
    std::string symbolName() const;
};

// The home folder as a standardised path.
std::string clutterHomePath();

}  // namespace brivane

template <>
struct std::hash<brivane::ClutterScanScope> {
    std::size_t operator()(const brivane::ClutterScanScope& scope) const noexcept {
        return std::hash<brivane::platform::FileURL>{}(scope.root) * 31u +
               (scope.recursive ? 1u : 0u);
    }
};
