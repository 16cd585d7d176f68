// What the page cache holds of an open file, and giving back pages a reader brought in,
// so a program that reads many files once (a duplicate search) leaves the cache to the
// programs that were using it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace brivane::platform {

// A run of whole pages of a file, in bytes.
struct PageRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;

    std::int64_t end() const { return offset + length; }
    bool operator==(const PageRange&) const = default;
};

class PageCache {
  public:
    virtual ~PageCache() = default;

    // The runs of pages of the first `length` bytes of the open file that are not in the
    // cache now, in order; the last run may end past `length`, at its page's end. None
    // when the system cannot tell, so that nothing is taken for a page the reader brings in.
    virtual std::optional<std::vector<PageRange>> uncachedPages(int fd,
                                                                std::int64_t length) const = 0;
    // Lets the pages of the range leave the cache.
    virtual void release(int fd, const PageRange& range) const = 0;
};

// The system's page cache. Linux answers residency for files the caller owns or may
// write (and for any file to a process with the capability to override that); for other
// files it reports every page cached, or no count at all, so nothing of theirs is ever
// released.
const PageCache& systemPageCache();

// How a reader will go through an open file, so the system reads ahead (sequential) or
// reads only the pages asked for (random, for a few small reads).
enum class FileAccess { sequential, random };
void adviseFileAccess(int fd, FileAccess access);

// The range widened to whole pages, so that a read that ends within the last page of a
// file covers that page.
PageRange wholePages(const PageRange& range);

// The part of the runs that lies in `range`.
std::vector<PageRange> intersect(const std::vector<PageRange>& runs, const PageRange& range);

}  // namespace brivane::platform
