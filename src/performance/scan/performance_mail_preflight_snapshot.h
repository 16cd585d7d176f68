// What the Mail data folder holds before its database is touched, and the probe that looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

// The kernel's short command names of every process, in its order, duplicates kept and
// empty names left out; empty when the process list cannot be read.
std::vector<std::string> runningProcessNames();

struct PerformanceMailPreflightSnapshot {
    std::string mailRootPath;
    std::optional<std::string> envelopeIndexPath;
    std::int64_t databaseBytes = 0;
    bool hasWriteAheadLog = false;
    bool hasSharedMemory = false;
    bool isMailRunning = false;

    bool operator==(const PerformanceMailPreflightSnapshot&) const = default;

    // Looks at ~/Library/Mail and the running processes. The Envelope Index of the
    // highest-numbered Mail version folder wins. Always gives a snapshot: an unreadable or
    // missing folder reads as empty. A process list that cannot be read counts as Mail
    // running, since nothing then shows the database is free. Enumerates the whole
    // folder, so callers run it under a deadline.
    static PerformanceMailPreflightSnapshot probe();
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceMailPreflightSnapshot> {
    std::size_t operator()(
        const brivane::PerformanceMailPreflightSnapshot& snapshot) const noexcept;
};
