#include "platform/system/host_memory_statistics.h"

#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

namespace brivane::platform {

// How the Linux counters fill the page counts (every meminfo figure is in kB and is
// turned into pages of `pageSize`, rounded down):
//   freePages        MemFree
//   activePages      Active                    (anonymous and file-backed)
//   inactivePages    Inactive                  (anonymous and file-backed)
//   speculativePages 0: read-ahead pages sit on the inactive file list, already counted
//                    in inactivePages, and have no counter of their own
//   wiredPages       Unevictable + SUnreclaim + KernelStack + PageTables: memory that
//                    cannot be paged out or reclaimed (mlocked and unevictable pages,
//                    unreclaimable slab, kernel stacks, page tables). None of these are on
//                    the active or inactive lists, so nothing is counted twice. A line a
//                    kernel does not write adds nothing.
//   compressedPages  nr_zspages of /proc/vmstat: pages held by the compressed-memory
//                    allocator behind zram and zswap; 0 when the kernel has none
//   purgeablePages   0: Linux has no memory that an application marks for the kernel to
//                    discard at will with a count to read
// The two counts Linux lacks are 0 rather than estimated: a made-up figure would flow into
// the reclaimable-memory decision.

namespace {

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<unsigned>(c - '0'), &value)) {
            return std::nullopt;
        }
    }
    return value;
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}


struct VmstatCounters {
    bool anyCounter = false;
    std::optional<std::uint64_t> zspages;
};

VmstatCounters readVmstat(std::string_view vmstat) {
    VmstatCounters counters;
    forEachLine(vmstat, [&](std::string_view line) {
        line = trimmed(line);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return;
        const std::string_view name = line.substr(0, space);
        const auto value = parseUnsigned(trimmed(line.substr(space + 1)));
        if (name.empty() || !value)
            return;
        counters.anyCounter = true;
        if (name == "nr_zspages" && !counters.zspages)
            counters.zspages = *value;
    });
    return counters;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}


}  // namespace

std::optional<std::uint64_t> meminfoBytes(std::string_view meminfo, std::string_view key) {
    std::optional<std::uint64_t> found;
    bool seen = false;
    forEachLine(meminfo, [&](std::string_view line) {
        if (seen)
            return;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != key)
            return;
        seen = true;
        std::string_view value = trimmed(line.substr(colon + 1));
        constexpr std::string_view kUnit = "kB";
        if (value.size() <= kUnit.size() || !value.ends_with(kUnit))
            return;
        value = trimmed(value.substr(0, value.size() - kUnit.size()));
        const auto kilobytes = parseUnsigned(value);
        std::uint64_t bytes = 0;
        if (kilobytes && !__builtin_mul_overflow(*kilobytes, 1024u, &bytes))
            found = bytes;
    });
    return found;
}

std::optional<std::string> readProcFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

std::optional<HostMemoryStatistics> parseHostMemoryStatistics(std::string_view meminfo,
                                                              std::string_view vmstat,
                                                              std::uint64_t pageSize) {
    if (pageSize == 0)
        return std::nullopt;
    const auto freeBytes = meminfoBytes(meminfo, "MemFree");
    const auto activeBytes = meminfoBytes(meminfo, "Active");
    const auto inactiveBytes = meminfoBytes(meminfo, "Inactive");
    if (!freeBytes || !activeBytes || !inactiveBytes)
        return std::nullopt;
    const VmstatCounters counters = readVmstat(vmstat);
    if (!counters.anyCounter)
        return std::nullopt;

    std::uint64_t wiredBytes = 0;
    for (const std::string_view key : {"Unevictable", "SUnreclaim", "KernelStack", "PageTables"})
        wiredBytes = saturatingAdd(wiredBytes, meminfoBytes(meminfo, key).value_or(0));

    HostMemoryStatistics statistics;
    statistics.pageSize = pageSize;
    statistics.freePages = *freeBytes / pageSize;
    statistics.activePages = *activeBytes / pageSize;
    statistics.inactivePages = *inactiveBytes / pageSize;
    statistics.speculativePages = 0;
    statistics.wiredPages = wiredBytes / pageSize;
    statistics.compressedPages = counters.zspages.value_or(0);
    statistics.purgeablePages = 0;
    return statistics;
}

std::optional<HostMemoryStatistics> hostMemoryStatistics(const std::string& procRoot) {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return std::nullopt;
    const auto meminfo = readProcFile(procRoot + "/meminfo");
    const auto vmstat = readProcFile(procRoot + "/vmstat");
    if (!meminfo || !vmstat)
        return std::nullopt;
    return parseHostMemoryStatistics(*meminfo, *vmstat, static_cast<std::uint64_t>(pageSize));
}

}  // namespace brivane::platform
