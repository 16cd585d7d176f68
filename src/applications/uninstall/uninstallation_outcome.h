// What happened to each file of one uninstall or reset, and the report of the whole
// run. The detail texts are fixed English strings; the screens add their own labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applications/model/app_resource.h"
#include "applications/model/application_model.h"
#include "applications/model/uninstallation_intent.h"
#include "platform/core/clock.h"

namespace brivane {

struct UninstallationOutcome {
    struct ResourceResult {
        enum class Case : std::uint8_t {
            failed,
            removed,
            skippedRunning,
            skippedSoftReject,
            skippedShared,
            skippedProtected,
            requiresPrivilege,
        };

        static ResourceResult failed(std::string reason) {
            return {Case::failed, std::move(reason)};
        }
        static ResourceResult removed() { return {Case::removed, {}}; }
        static ResourceResult skippedRunning() { return {Case::skippedRunning, {}}; }
        static ResourceResult skippedSoftReject() { return {Case::skippedSoftReject, {}}; }
        static ResourceResult skippedShared() { return {Case::skippedShared, {}}; }
        static ResourceResult skippedProtected() { return {Case::skippedProtected, {}}; }
        static ResourceResult requiresPrivilege() { return {Case::requiresPrivilege, {}}; }

        Case kind = Case::removed;
        std::string reason;  // read only for failed

        bool operator==(const ResourceResult& other) const {
            return kind == other.kind && (kind != Case::failed || reason == other.reason);
        }
    };

    AppResource resource;
    ResourceResult result;
    std::optional<std::string> detail;
    // Removed, but by someone else before its turn: nothing was moved and nothing freed.
    bool alreadyGone = false;

    bool operator==(const UninstallationOutcome&) const = default;
};

struct UninstallationReport {
    ApplicationModel app;
    UninstallationIntent intent;
    std::vector<UninstallationOutcome> outcomes;
    // What the removed resources (and the bundle) took, counted only for what was
    // there to remove; in dry run, what would have been removed.
    std::int64_t bytesReclaimed = 0;
    platform::WallTime startedAt;
    platform::WallTime finishedAt;

    bool operator==(const UninstallationReport&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::UninstallationOutcome::ResourceResult> {
    std::size_t operator()(
        const brivane::UninstallationOutcome::ResourceResult& result) const noexcept;
};

template <>
struct std::hash<brivane::UninstallationOutcome> {
    std::size_t operator()(const brivane::UninstallationOutcome& outcome) const noexcept;
};

template <>
struct std::hash<brivane::UninstallationReport> {
    std::size_t operator()(const brivane::UninstallationReport& report) const noexcept;
};
