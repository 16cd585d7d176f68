// What the Mail data folder holds before its database is touched. The probe that fills it
// is added with the other machine probes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivane {

struct PerformanceMailPreflightSnapshot {
    std::string mailRootPath;
    std::optional<std::string> envelopeIndexPath;
    std::int64_t databaseBytes = 0;
    bool hasWriteAheadLog = false;
    bool hasSharedMemory = false;
    bool isMailRunning = false;

    bool operator==(const PerformanceMailPreflightSnapshot&) const = default;
};

}  // namespace brivane
