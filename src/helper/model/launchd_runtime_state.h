// What launchd says of a background item: running with a process, loaded and idle,
// not loaded, failed with a status, or not known.
#pragma once

#include <cstdint>
#include <variant>

namespace brivane {

struct LaunchdRuntimeState {
    struct LoadedRunning {
        std::int64_t pid = 0;
        bool operator==(const LoadedRunning&) const = default;
    };
    struct LoadedIdle {
        bool operator==(const LoadedIdle&) const = default;
    };
    struct Unloaded {
        bool operator==(const Unloaded&) const = default;
    };
    struct Errored {
        std::int64_t status = 0;
        bool operator==(const Errored&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<LoadedRunning, LoadedIdle, Unloaded, Errored, Unknown> value = Unknown{};

    static LaunchdRuntimeState loadedRunning(std::int64_t pid) { return {LoadedRunning{pid}}; }
    static LaunchdRuntimeState loadedIdle() { return {LoadedIdle{}}; }
    static LaunchdRuntimeState unloaded() { return {Unloaded{}}; }
    static LaunchdRuntimeState errored(std::int64_t status) { return {Errored{status}}; }
    static LaunchdRuntimeState unknown() { return {Unknown{}}; }

    bool operator==(const LaunchdRuntimeState&) const = default;
};

}  // namespace brivane
