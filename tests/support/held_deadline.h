// A clock for the process runner that holds every deadline back until the child has made
// a marker file, then lets them pass at once: a child that must get ready before its
// deadline (a trap set, a line written) is ready however slowly the machine starts it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/process/process_runner.h"

namespace brivane::testing {

inline platform::PosixProcessRunner::TimeSource heldUntilMarker(std::string marker) {
    const auto held = std::chrono::steady_clock::now();
    return [marker = std::move(marker), held] {
        struct stat status {};
        if (::stat(marker.c_str(), &status) != 0)
            return held;
        // Far past any deadline; graces after it still run their real length.
        return std::chrono::steady_clock::now() + std::chrono::hours(1);
    };
}

}  // namespace brivane::testing
