/*
 * Finds which pages of an open file are absent from the page cache, and gives cached pages back to
 * the kernel. One count for the whole length settles files that are fully cached or not cached at
 * all; a mixed or failed count leads to mapping the file and asking page by page. The query has to
 * come before the read, because reading fills the cache. Intersecting its runs with a range
 * widened to whole pages then leaves the pages that were absent beforehand.
 */
#include "platform/fs/page_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace brivane::platform {

namespace {

std::int64_t pageSize() {
    static const std::int64_t size = ::sysconf(_SC_PAGESIZE);
    return size;
}

#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

struct CachestatRange {
    std::uint64_t offset;
    std::uint64_t length;
};
struct Cachestat {
    std::uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};

// How many of the range's pages are cached, without mapping the file: all or none
// answers most files at once. None when the system has no such count for the file.
std::optional<std::uint64_t> cachedPageCount(int fd, std::int64_t length) {
    CachestatRange range{0, static_cast<std::uint64_t>(length)};
    Cachestat stat{};
    if (::syscall(__NR_cachestat, fd, &range, &stat, 0) != 0)
        return std::nullopt;
    return stat.cache;
}

class LinuxPageCache final : public PageCache {
  public:
    std::optional<std::vector<PageRange>> uncachedPages(int fd,
                                                        std::int64_t length) const override {
        std::vector<PageRange> runs;
        if (length <= 0)
            return runs;
        const std::int64_t page = pageSize();
        // Rounds up so a partial last page counts: with 4096-byte pages, a length of 5000 gives 2
        // pages.
        const std::int64_t pages = (length + page - 1) / page;
        if (const auto cached = cachedPageCount(fd, length)) {
            if (*cached >= static_cast<std::uint64_t>(pages))
                return runs;
            if (*cached == 0) {
                runs.push_back({0, pages * page});
                return runs;
            }
        }
        // A window at a time, so a huge file needs no huge vector.
        const std::int64_t window = page * 16'384;
        std::vector<unsigned char> resident;
        // The window is a multiple of the page size, as mmap requires of its offset.
        for (std::int64_t offset = 0; offset < length; offset += window) {
            const auto span = static_cast<std::size_t>(std::min(window, length - offset));
            void* map = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, offset);
            if (map == MAP_FAILED)
                return std::nullopt;
            resident.assign((span + static_cast<std::size_t>(page) - 1) / page, 0);
            const int status = ::mincore(map, span, resident.data());
            ::munmap(map, span);
            if (status != 0)
                return std::nullopt;
            for (std::size_t i = 0; i < resident.size(); ++i) {
                // Only the lowest bit of each mincore byte is defined, so the others are masked
                // off.
                if (resident[i] & 1)
                    continue;
                const std::int64_t at = offset + static_cast<std::int64_t>(i) * page;
                // Since runs outlives the window, a run that crosses a window boundary is still
                // joined into one.
                if (!runs.empty() && runs.back().end() == at)
                    runs.back().length += page;
                else
                    runs.push_back({at, page});
            }
        }
        return runs;
    }

    void release(int fd, const PageRange& range) const override {
        // A length of 0 would mean "to the end of the file" to posix_fadvise, so an empty range
        // must not reach it.
        if (range.length > 0)
            ::posix_fadvise(fd, range.offset, range.length, POSIX_FADV_DONTNEED);
    }
};

}  // namespace

const PageCache& systemPageCache() {
    static const LinuxPageCache cache;
    return cache;
}

void adviseFileAccess(int fd, FileAccess access) {
    ::posix_fadvise(fd, 0, 0,
                    access == FileAccess::sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
}

// With 4096-byte pages, offset 5000 and length 1000 become offset 4096 and length 4096.
PageRange wholePages(const PageRange& range) {
    const std::int64_t page = pageSize();
    const std::int64_t begin = range.offset / page * page;
    const std::int64_t end = (range.end() + page - 1) / page * page;
    return {begin, end - begin};
}

std::vector<PageRange> intersect(const std::vector<PageRange>& runs, const PageRange& range) {
    std::vector<PageRange> parts;
    for (const PageRange& run : runs) {
        const std::int64_t begin = std::max(run.offset, range.offset);
        const std::int64_t end = std::min(run.end(), range.end());
        // Runs that merely touch the range give begin == end and are left out.
        if (begin < end)
            parts.push_back({begin, end - begin});
    }
    return parts;
}

}  // namespace brivane::platform
