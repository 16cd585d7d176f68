// What the uninstaller is asked to do with one application: remove it with all its
// resources, or reset it by removing only the resources of some kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "applications/model/app_resource.h"

namespace brivane {

struct UninstallationIntent {
    enum class Case : std::uint8_t { uninstall, reset };
    enum class ResetScope : std::uint8_t { all, preferencesOnly, cachesOnly };

    static constexpr UninstallationIntent uninstall() { return {Case::uninstall}; }
    static constexpr UninstallationIntent reset(ResetScope scope) { return {Case::reset, scope}; }

    Case kind = Case::uninstall;
    ResetScope scope = ResetScope::all;  // read only for reset

    constexpr bool operator==(const UninstallationIntent& other) const {
        return kind == other.kind && (kind != Case::reset || scope == other.scope);
    }
};

// The resource kinds a reset with this scope works on, in the order listed.
std::vector<AppResource::Kind> coveredKinds(UninstallationIntent::ResetScope scope);

}  // namespace brivane

template <>
struct std::hash<brivane::UninstallationIntent> {
    std::size_t operator()(const brivane::UninstallationIntent& intent) const noexcept;
};
