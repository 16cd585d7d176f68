// How much memory the kernel could hand out without swapping, and how often tasks have
// stalled waiting for memory lately: MemAvailable and MemTotal of /proc/meminfo, and the
// pressure-stall averages of /proc/pressure/memory. The parsers take the files' text so
// a test can feed fixtures; the readers take the folder so a test can point them at one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

struct MemoryAvailability {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;

    bool operator==(const MemoryAvailability&) const = default;
};

// Percentages of the last ten seconds in which some task ("some") or every task ("full")
// waited for memory.
struct MemoryPressureStall {
    double someAverage10 = 0;
    double fullAverage10 = 0;

    bool operator==(const MemoryPressureStall&) const = default;
};

// None when MemTotal or MemAvailable is missing or not a kB figure.
std::optional<MemoryAvailability> parseMemoryAvailability(std::string_view meminfo);
std::optional<MemoryAvailability> memoryAvailability(const std::string& procRoot = "/proc");

// None when the "some" line is missing or its avg10 does not read as a number; a kernel
// that writes no "full" line gives 0 for it.
std::optional<MemoryPressureStall> parseMemoryPressureStall(std::string_view text);
// None where the kernel keeps no stall figures (no such file).
std::optional<MemoryPressureStall> memoryPressureStall(const std::string& procRoot = "/proc");

// The machine's physical memory in bytes; 0 when unknown.
std::uint64_t physicalMemoryBytes();

}  // namespace brivane::platform
