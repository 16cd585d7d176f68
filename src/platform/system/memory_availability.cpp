/*
 * Turns the text of the kernel's memory files into byte totals and stall averages. Each reader
 * fetches one file through readProcFile and hands its text to the matching parser, so a failed
 * read and a failed parse both come back as none. The physical memory size takes another path,
 * through sysconf, and uses 0 for unknown.
 */
#include "platform/system/memory_availability.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/system/host_memory_statistics.h"

namespace brivane::platform {

namespace {

std::optional<std::string_view> lineStartingWith(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // substr stops at the line's end, so a line shorter than the key compares unequal instead
        // of reading past it.
        if (line.substr(0, key.size()) == key)
            return line.substr(key.size());
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// "avg10=1.23" among the line's fields.
std::optional<double> average10(std::string_view fields) {
    constexpr std::string_view kKey = "avg10=";
    const std::size_t at = fields.find(kKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = fields.substr(at + kKey.size());
    // With no space left, find gives npos and the value runs to the end, so avg10 may also be the
    // last field.
    value = value.substr(0, value.find(' '));
    if (value.empty())
        return std::nullopt;
    // strtod needs a terminating null, which a view into the middle of the text does not have.
    const std::string copy(value);
    char* end = nullptr;
    const double parsed = std::strtod(copy.c_str(), &end);
    // The whole field must be consumed, so "1.23x" is refused. The negated comparison turns away
    // NaN as well as negative numbers.
    if (end != copy.c_str() + copy.size() || !(parsed >= 0))
        return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<MemoryAvailability> parseMemoryAvailability(std::string_view meminfo) {
    const auto total = meminfoBytes(meminfo, "MemTotal");
    const auto available = meminfoBytes(meminfo, "MemAvailable");
    if (!total || !available)
        return std::nullopt;
    return MemoryAvailability{*total, *available};
}

std::optional<MemoryAvailability> memoryAvailability(const std::string& procRoot) {
    const auto text = readProcFile(procRoot + "/meminfo");
    return text ? parseMemoryAvailability(*text) : std::nullopt;
}

std::optional<MemoryPressureStall> parseMemoryPressureStall(std::string_view text) {
    const auto some = lineStartingWith(text, "some ");
    if (!some)
        return std::nullopt;
    const auto someAverage = average10(*some);
    if (!someAverage)
        return std::nullopt;
    MemoryPressureStall stall{*someAverage, 0};
    // Unlike "some", a missing or unreadable "full" figure does not fail the parse; the 0 set
    // above stays.
    if (const auto full = lineStartingWith(text, "full ")) {
        if (const auto fullAverage = average10(*full))
            stall.fullAverage10 = *fullAverage;
    }
    return stall;
}

std::optional<MemoryPressureStall> memoryPressureStall(const std::string& procRoot) {
    const auto text = readProcFile(procRoot + "/pressure/memory");
    return text ? parseMemoryPressureStall(*text) : std::nullopt;
}

std::uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    std::uint64_t bytes = 0;
    // For example, 4194304 pages of 4096 bytes give 17179869184. A product beyond 64 bits is held
    // at the maximum, since 0 already means unknown.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                               static_cast<std::uint64_t>(pageSize), &bytes)) {
        return UINT64_MAX;
    }
    return bytes;
}

}  // namespace brivane::platform
