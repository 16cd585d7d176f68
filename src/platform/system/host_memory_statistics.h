// The host's virtual-memory page counts, in the shape the memory-pressure probe reads: a
// page size and seven page counts. Read from /proc/meminfo and /proc/vmstat; the parser
// takes the files' text so a test can feed it fixtures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

struct HostMemoryStatistics {
    std::uint64_t pageSize = 0;
    std::uint64_t freePages = 0;
    std::uint64_t activePages = 0;
    std::uint64_t inactivePages = 0;
    // Always 0 on Linux, as is purgeablePages: see the mapping in the source.
    std::uint64_t speculativePages = 0;
    std::uint64_t wiredPages = 0;
    std::uint64_t compressedPages = 0;
    std::uint64_t purgeablePages = 0;

    bool operator==(const HostMemoryStatistics&) const = default;
};

// The counts from the text of /proc/meminfo and /proc/vmstat. `pageSize` is the kernel's
// page size, the unit vmstat counts in.
// None when the page size is 0, meminfo lacks MemFree, Active or Inactive (or writes one
// that is not a kB figure), or vmstat holds no counter at all.
std::optional<HostMemoryStatistics> parseHostMemoryStatistics(std::string_view meminfo,
                                                              std::string_view vmstat,
                                                              std::uint64_t pageSize);

// Reads `procRoot`/meminfo and `procRoot`/vmstat with the system page size. None when
// either file cannot be read or does not parse.
std::optional<HostMemoryStatistics> hostMemoryStatistics(const std::string& procRoot = "/proc");

// The figure of meminfo's line "<key>: <n> kB" in bytes; none when the key is missing or
// its line does not read as kB. The first line for a key counts.
std::optional<std::uint64_t> meminfoBytes(std::string_view meminfo, std::string_view key);

// The whole text of a kernel file such as /proc/meminfo; none when it cannot be read.
std::optional<std::string> readProcFile(const std::string& path);

}  // namespace brivane::platform
