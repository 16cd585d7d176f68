// The system's one persisted record, a found file, as a plain value. The store opened
// at start-up holds its table and stays empty: nothing reads or writes these records.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/uuid.h"

namespace brivane {

struct ScanResult {
    platform::Uuid id;
    // The full path, its last component and its extension in upper case.
    std::string path;
    std::string fileName;
    std::int64_t fileSize = 0;
    std::string fileType;
    std::chrono::system_clock::time_point discoveryDate;

    bool operator==(const ScanResult&) const = default;
};

}  // namespace brivane
