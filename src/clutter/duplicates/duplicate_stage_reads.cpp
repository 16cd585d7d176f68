#include "clutter/duplicates/duplicate_stage_reads.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#if defined(__x86_64__)
// The library's entry points that pick the widest vector unit the processor has: the
// plain ones keep to the baseline's.
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "clutter/duplicates/content_hasher.h"
#include "platform/core/errno_text.h"
#include "platform/core/resident_memory.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/uncached_read.h"

namespace brivane {

namespace {

struct OpenedCandidate {
    platform::UniqueFd fd;
    OpenFileMode mode;  // how the descriptor reads now
    StageReadOutcome outcome = StageReadOutcome::failed;
    std::string error;
    bool noDescriptor = false;
};

constexpr const char* kChangedWhileRead = "changed while it was read";

std::string failureText(const DuplicateCandidate& candidate, int error) {
    return "Cannot read " + candidate.url.path() + ": " + platform::errnoText(error);
}

StageReadOutcome checkOpenFile(int fd, const DuplicateCandidate& candidate, std::string& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = failureText(candidate, errno);
        return StageReadOutcome::failed;
    }
    if (!isUnchanged(candidate, fileStatusFrom(status))) {
        error = "changed since it was listed";
        return StageReadOutcome::changed;
    }
    return StageReadOutcome::read;
}

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Never through a link, never waiting on a pipe that took a file's place. Out of
// descriptors, the scan's own held ones go and the open is tried once more: running short
// is a limit of the scan, not a fault of the file. Without `check` the file is not
// compared with what the walk saw: for a first read whose key, unless another file
// shares it, is never used, and which every later stage checks before it reads on.
// `pastCache` opens it to read past the cache, where the file system allows.
OpenedCandidate openCandidate(const DuplicateCandidate& candidate, HeldFiles* held = nullptr,
                              bool check = true, bool pastCache = false) {
    OpenedCandidate opened;
    const auto open = [&] {
        constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        const int past = pastCache ? platform::uncachedOpenFlag() : 0;
        opened.fd.reset(::open(candidate.url.path().c_str(), kFlags | past));
        if (!opened.fd && past && errno == EINVAL)
            opened.fd.reset(::open(candidate.url.path().c_str(), kFlags));
        else
            opened.mode.direct = past != 0;
        return opened.fd ? 0 : errno;
    };
    int error = open();
    if (error && outOfDescriptors(error) && held && held->releaseAll() > 0)
        error = open();
    if (error) {
        opened.outcome = error == ENOENT || error == ELOOP ? StageReadOutcome::changed
                                                           : StageReadOutcome::failed;
        opened.error = opened.outcome == StageReadOutcome::changed ? "changed since it was listed"
                                                                   : failureText(candidate, error);
        opened.noDescriptor = outOfDescriptors(error);
        return opened;
    }
    opened.outcome =
        check ? checkOpenFile(opened.fd.get(), candidate, opened.error) : StageReadOutcome::read;
    return opened;
}

// A descriptor an earlier stage kept is checked as a new one is: the file may have been
// written, resized or truncated since. It reads as the stages left it (see
// readsWholePastCache); a file opened anew is opened to read so too.
OpenedCandidate openOrReuse(const DuplicateCandidate& candidate, platform::UniqueFd* kept,
                            HeldFiles* held, const FirstLook* look = nullptr) {
    const bool past = look && readsWholePastCache(*look);
    if (!kept || !*kept)
        return openCandidate(candidate, held, true, past);
    OpenedCandidate opened;
    opened.fd = std::move(*kept);
    // A stage that read any of it through the cache told it not to read ahead.
    opened.mode = {past, look && !look->uncached.empty() && !past};
    opened.outcome = checkOpenFile(opened.fd.get(), candidate, opened.error);
    return opened;
}

// The outcome of an open (or of a planned read) that found nothing to read.
template <typename Value, typename Opened>
StageRead<Value> notRead(Opened& opened) {
    StageRead<Value> read;
    read.outcome = opened.outcome;
    read.error = std::move(opened.error);
    read.noDescriptor = opened.noDescriptor;
    return read;
}

template <typename Value>
StageRead<Value> changed() {
    StageRead<Value> read;
    read.outcome = StageReadOutcome::changed;
    read.error = kChangedWhileRead;
    return read;
}

// Reads past the cache go in whole blocks of this size, from buffers aligned to it.
constexpr std::size_t kDirectBlock = 4096;

// The largest piece the page cache holds a file's bytes in (a huge page on most machines).
constexpr std::int64_t kLargestFolio = 2 * 1024 * 1024;

// Buffers a comparison keeps what members that parted in one step read from there in, to
// match the others that part there against them and to hash it with the representative's
// step: enough for every member of a comparison the scan makes.
constexpr std::size_t kPartedBuffers = 7;

// Chunk buffers of the reader threads: one for the members' reads and the stage reads, one
// for each representative a thread compares at once, and for each of those what its
// parted members keep. Pages never written stay unallocated. Every stage starts threads of its
// own, so a thread's buffers go back to a pool when it ends and the next stage's readers
// take them with their pages already in place, instead of faulting fresh ones in.
class CompareBufferPool {
  public:
    std::uint8_t* take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::uint8_t* buffers = free_.back();
                free_.pop_back();
                return buffers;
            }
        }
        auto* buffers = static_cast<std::uint8_t*>(
            std::aligned_alloc(kDirectBlock, (3 + 2 * kPartedBuffers) * kCompareChunk));
        if (!buffers)
            throw std::bad_alloc();
        // The chunks every reader fills; those of parted members come as they are needed.
        platform::makeResident(buffers, 3 * kCompareChunk);
        return buffers;
    }
    void put(std::uint8_t* buffers) {
        std::lock_guard lock(mutex_);
        free_.push_back(buffers);
    }
    void clear() {
        std::vector<std::uint8_t*> freed;
        {
            std::lock_guard lock(mutex_);
            freed.swap(free_);
        }
        for (std::uint8_t* buffers : freed)
            std::free(buffers);
    }
    ~CompareBufferPool() { clear(); }

  private:
    std::mutex mutex_;
    std::vector<std::uint8_t*> free_;
};

CompareBufferPool& compareBufferPool() {
    static CompareBufferPool pool;
    return pool;
}

std::uint8_t* compareBuffer(int which) {
    struct Held {
        std::uint8_t* buffers = compareBufferPool().take();
        ~Held() { compareBufferPool().put(buffers); }
    };
    thread_local const Held held;
    return held.buffers + static_cast<std::size_t>(which) * kCompareChunk;
}

struct ChunkRead {
    const std::uint8_t* bytes = nullptr;
    ssize_t count = -1;  // short only at the end of the file; -1 with errno set
};

// Sets or clears the open file's reading past the cache, as the next read wants; false
// when the file system refuses reads past the cache.
bool readPastCache(int fd, OpenFileMode& mode, bool wanted) {
    if (mode.direct == wanted)
        return true;
    if (!platform::setUncachedReads(fd, wanted))
        return false;
    mode.direct = wanted;
    return true;
}

// Reads past the cache from a block-aligned offset into a block-aligned buffer: whole
// blocks, short only at the end of the file. `refused` when the file system will not.
ssize_t readBlocks(int fd, std::uint8_t* buffer, std::size_t length, std::int64_t offset,
                   bool& refused) {
    const std::size_t wanted = (length + kDirectBlock - 1) / kDirectBlock * kDirectBlock;
    std::size_t done = 0;
    for (;;) {
        const ssize_t count =
            ::pread(fd, buffer + done, wanted - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EINVAL && done == 0) {
            refused = true;
            return -1;
        }
        if (count < 0)
            return -1;
        done += static_cast<std::size_t>(count);
        if (count == 0 || done >= wanted || done % kDirectBlock != 0)
            break;
    }
    return static_cast<ssize_t>(std::min(done, length));
}

// Reads `length` bytes of the candidate at `offset` into `buffer`. A file read past the
// cache is, but for the bytes the sample stages read through it (found there again): a
// chunk's offset and the buffer are block-aligned, as are the bounds of those bytes.
// Should the file system refuse, the file is read through the cache from then on.
ChunkRead readCandidateChunk(int fd, OpenFileMode& mode, FirstLook* look, std::uint8_t* buffer,
                             std::size_t length, std::int64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        std::int64_t until = offset + static_cast<std::int64_t>(length);
        bool past = look && look->direct;
        if (past && at < look->cachedHead) {
            until = std::min(until, look->cachedHead);
            past = false;
        } else if (past && look->cachedTailFrom >= 0) {
            if (at >= look->cachedTailFrom)
                past = false;
            else
                until = std::min(until, look->cachedTailFrom);
        }
        const auto part = static_cast<std::size_t>(until - at);
        ssize_t count = -1;
        bool refused = false;
        if (past && readPastCache(fd, mode, true))
            count = readBlocks(fd, buffer + done, part, at, refused);
        else
            refused = past;
        if (refused) {
            look->direct = false;
            past = false;
        }
        if (!past) {
            if (!readPastCache(fd, mode, false))
                return {};
            // What the stages left in the cache is found there; should it have gone, no
            // read-ahead brings in pages the reads past the cache would never give back.
            if (look && look->direct && !mode.random) {
                platform::adviseFileAccess(fd, platform::FileAccess::random);
                mode.random = true;
            }
            count = ContentHasher::readAt(fd, buffer + done, part, at);
        }
        if (count < 0)
            return {};
        done += static_cast<std::size_t>(count);
        if (static_cast<std::size_t>(count) < part)
            break;
    }
    return {buffer, static_cast<ssize_t>(done)};
}

// The first look at an open file, before its first read: what is out of the cache now is
// what the scan may bring in. Without an answer nothing is taken as the scan's. A file
// wholly out is to be read past the cache.
void takeFirstLook(int fd, const DuplicateCandidate& candidate, const platform::PageCache& cache,
                   FirstLook& look) {
    look = {};
    look.size = candidate.size;
    if (auto pages = cache.uncachedPages(fd, candidate.size))
        look.uncached = std::move(*pages);
    look.direct = look.uncached.size() == 1 && look.uncached.front().offset == 0 &&
                  look.uncached.front().end() >= candidate.size;
}

// How a release goes: a range of its own, or a chunk of a stream of chunks read one
// after another (and whether the stream's last).
enum class Release { range, streamed, streamedLast };

// Lets go of what a read of the range brought into the cache: of a file read past it,
// only the bytes the sample stages read through it, which a later read then takes past
// the cache too.
// The cache may hold a file read ahead in folios larger than a chunk, and a folio goes
// only when one release covers it whole, not while it is being read: the chunks of a
// stream go in whole aligned spans of the largest folio once the reads have passed them,
// and the last chunk takes the rest of its span and whatever lies past the file's end.
void releaseRead(const platform::PageCache& cache, int fd, FirstLook* look, std::int64_t offset,
                 std::int64_t length, Release how = Release::range) {
    if (!look || look->uncached.empty())
        return;
    // At most two parts, the head and the tail; no allocation, as this runs for every
    // file at every step.
    platform::PageRange through[2];
    std::size_t parts = 0;
    if (!look->direct) {
        const std::int64_t end = offset + length;
        std::int64_t from = offset;
        std::int64_t to = end;
        if (how != Release::range) {
            from = offset / kLargestFolio * kLargestFolio;
            to = how == Release::streamedLast ? std::max(end, look->size) + kLargestFolio
                                              : end / kLargestFolio * kLargestFolio;
        }
        if (from < to)
            through[parts++] = {from, to - from};
    } else {
        const auto add = [&](std::int64_t begin, std::int64_t end) {
            begin = std::max(begin, offset);
            end = std::min(end, offset + length);
            if (begin < end)
                through[parts++] = {begin, end - begin};
        };
        add(0, look->cachedHead);
        if (look->cachedTailFrom >= 0)
            add(look->cachedTailFrom, offset + length);
        if (offset <= 0 && offset + length >= look->cachedHead)
            look->cachedHead = 0;
        if (look->cachedTailFrom >= 0 && offset <= look->cachedTailFrom &&
            offset + length >= look->size)
            look->cachedTailFrom = -1;
    }
    for (std::size_t part = 0; part < parts; ++part) {
        const platform::PageRange pages = platform::wholePages(through[part]);
        for (const platform::PageRange& run : look->uncached) {
            // No page past the end is anyone else's: the last folio may reach there.
            const std::int64_t runEnd =
                run.end() >= look->size ? std::max(run.end(), pages.end()) : run.end();
            const std::int64_t begin = std::max(run.offset, pages.offset);
            const std::int64_t end = std::min(runEnd, pages.end());
            if (begin < end)
                cache.release(fd, {begin, end - begin});
        }
    }
}

// Where the two spans first differ; `length` when they are equal. Block by block with
// the library's vector compare, then word by word within the block that differs.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
    constexpr std::size_t kBlock = 4096;
    std::size_t at = 0;
    while (at < length) {
        const std::size_t part = std::min(kBlock, length - at);
        if (std::memcmp(a + at, b + at, part) != 0)
            break;
        at += part;
    }
    for (; at + 8 <= length; at += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y)
            break;
    }
    for (; at < length; ++at) {
        if (a[at] != b[at])
            return at;
    }
    return length;
}

}  // namespace

bool isUnchanged(const DuplicateCandidate& candidate, const FileStatus& status) {
    return status.isRegularFile && status.identity == candidate.identity &&
           status.logicalSize == candidate.size && status.dates.modifiedAt == candidate.modifiedAt;
}

HeldFiles::HeldFiles(std::size_t files, std::size_t budget) : fds_(files), budget_(budget) {}

void HeldFiles::keep(std::size_t file, platform::UniqueFd fd) {
    if (!fd)
        return;
    std::lock_guard guard(lock_);
    if (held_.load(std::memory_order_relaxed) >= budget_)
        return;  // closes
    held_.fetch_add(1, std::memory_order_relaxed);
    fds_[file] = std::move(fd);
}

platform::UniqueFd HeldFiles::take(std::size_t file) {
    std::lock_guard guard(lock_);
    platform::UniqueFd fd = std::move(fds_[file]);
    if (fd)
        held_.fetch_sub(1, std::memory_order_relaxed);
    return fd;
}

std::size_t HeldFiles::releaseAll() {
    std::vector<platform::UniqueFd> closed;
    {
        std::lock_guard guard(lock_);
        budget_ = 0;
        for (platform::UniqueFd& fd : fds_) {
            if (fd)
                closed.push_back(std::move(fd));
        }
        held_.store(0, std::memory_order_relaxed);
    }
    return closed.size();  // closed here, outside the lock
}

namespace {

std::size_t softDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

std::size_t heldFileBudget() {
    return softDescriptorLimit() / 4;
}

std::size_t scanDescriptorBudget() {
    const std::size_t limit = softDescriptorLimit();
    const std::size_t reserve = std::max<std::size_t>(16, limit / 4);
    return limit > reserve ? limit - reserve : 0;
}

void reserveDescriptorTable(std::size_t descriptors) {
    const std::size_t limit = softDescriptorLimit();
    if (descriptors == 0 || descriptors >= limit)
        descriptors = limit > 1 ? limit - 1 : 0;
    if (descriptors == 0)
        return;
    const platform::UniqueFd probe(::open("/", O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!probe)
        return;
    // The lowest free number from there on: the table grows once to hold it.
    const platform::UniqueFd high(
        ::fcntl(probe.get(), F_DUPFD_CLOEXEC, static_cast<int>(descriptors)));
}

StageRead<platform::UniqueFd> openCandidateFile(const DuplicateCandidate& candidate,
                                                HeldFiles* held) {
    OpenedCandidate opened = openCandidate(candidate, held);
    StageRead<platform::UniqueFd> read = notRead<platform::UniqueFd>(opened);
    if (opened.outcome == StageReadOutcome::read)
        read.value = std::move(opened.fd);
    return read;
}

namespace {

// Sets the open file to read past the cache or through it, as `past` asks; a file system
// that refuses reads past it is read through it, and the look says so. False when the
// file can be read neither way.
bool settleMode(int fd, OpenFileMode& mode, FirstLook& look, bool past) {
    if (past && readPastCache(fd, mode, true))
        return true;
    if (past)
        look.direct = false;
    return readPastCache(fd, mode, false);
}

// Reads `length` bytes at `offset` as the file's mode says: past the cache from the block
// the offset lies in. The bytes read, or none with errno set; a refusal of reads past the
// cache reads through it from then on.
ChunkRead readStageBytes(int fd, OpenFileMode& mode, FirstLook& look, std::uint8_t* buffer,
                         std::size_t length, std::int64_t offset) {
    if (mode.direct) {
        const std::int64_t from = offset / kDirectBlock * kDirectBlock;
        const auto skip = static_cast<std::size_t>(offset - from);
        bool refused = false;
        const ssize_t count = readBlocks(fd, buffer, length + skip, from, refused);
        if (!refused) {
            if (count < 0)
                return {};
            return {buffer + skip, std::max<ssize_t>(0, count - static_cast<ssize_t>(skip))};
        }
        if (!settleMode(fd, mode, look, false))
            return {};
    }
    return {buffer, ContentHasher::readAt(fd, buffer, length, offset)};
}

// Takes what the open found, and the bytes to read of the file: from `keyedFrom` on,
// `keyed` of them, past the cache from the block they begin in.
PlannedStageRead planned(OpenedCandidate& opened, std::int64_t keyedFrom, std::size_t keyed) {
    PlannedStageRead plan;
    plan.fd = std::move(opened.fd);
    plan.mode = opened.mode;
    plan.outcome = opened.outcome;
    plan.error = std::move(opened.error);
    plan.noDescriptor = opened.noDescriptor;
    plan.keyedFrom = keyedFrom;
    plan.keyed = keyed;
    plan.from = plan.mode.direct ? keyedFrom / kDirectBlock * kDirectBlock : keyedFrom;
    const auto skip = static_cast<std::size_t>(keyedFrom - plan.from);
    plan.length =
        plan.mode.direct ? (skip + keyed + kDirectBlock - 1) / kDirectBlock * kDirectBlock : keyed;
    return plan;
}

// The keyed bytes of a planned read: those a batch brought (`got` bytes at the plan's
// start, or a negative errno), or when it brought fewer, read here. Null with errno set
// when they cannot be read; `count` short when the file ended early.
const std::uint8_t* plannedBytes(PlannedStageRead& plan, FirstLook& look, std::uint8_t* buffer,
                                 std::optional<std::int64_t> got, std::size_t& count) {
    const auto skip = static_cast<std::size_t>(plan.keyedFrom - plan.from);
    if (got && *got >= static_cast<std::int64_t>(skip + plan.keyed)) {
        count = plan.keyed;
        return buffer + skip;
    }
    const ChunkRead read =
        readStageBytes(plan.fd.get(), plan.mode, look, buffer, plan.keyed, plan.keyedFrom);
    if (read.count < 0)
        return nullptr;
    count = static_cast<std::size_t>(read.count);
    return read.bytes;
}

// A first block of a file out of the cache is read past it: a small file's whole read
// costs one trip to the disk with or without it, a larger one's reads it again with the
// rest, and most files read for a block alone are never read again. Nothing is left to
// give back.
bool readsBlockPastCache(const DuplicateCandidate& candidate, std::int64_t headLength) {
    return candidate.size <= kLargestUnsampledSize || headLength <= kSmallFileHead;
}

// The head's read of a file just opened: looked at, and set to read as it should.
PlannedStageRead planHeadOf(OpenedCandidate& opened, const DuplicateCandidate& candidate,
                            const platform::PageCache& cache, FirstLook& look,
                            std::int64_t headLength) {
    look = {};
    const auto length = static_cast<std::size_t>(
        std::min({ContentHasher::sampleLength, headLength, candidate.size}));
    if (opened.outcome != StageReadOutcome::read)
        return planned(opened, 0, length);
    takeFirstLook(opened.fd.get(), candidate, cache, look);
    if (!settleMode(opened.fd.get(), opened.mode, look,
                    look.direct && readsBlockPastCache(candidate, headLength))) {
        opened.outcome = StageReadOutcome::failed;
        opened.error = failureText(candidate, errno);
        return planned(opened, 0, length);
    }
    // Only the head: no read-ahead into pages the scan may never need.
    if (!opened.mode.direct && !look.uncached.empty())
        platform::adviseFileAccess(opened.fd.get(), platform::FileAccess::random);
    return planned(opened, 0, length);
}

}  // namespace

PlannedStageRead planHeadRead(const DuplicateCandidate& candidate, const platform::PageCache& cache,
                              FirstLook& look, HeldFiles* held, std::int64_t headLength,
                              bool likelyUncached) {
    // Not checked here: the stage that takes the descriptor up again checks the file.
    OpenedCandidate opened = openCandidate(
        candidate, held, false, likelyUncached && readsBlockPastCache(candidate, headLength));
    return planHeadOf(opened, candidate, cache, look, headLength);
}

StageRead<std::uint64_t> finishHeadRead(const DuplicateCandidate& candidate, FirstLook& look,
                                        PlannedStageRead& plan, std::uint8_t* buffer,
                                        std::optional<std::int64_t> got) {
    if (plan.outcome != StageReadOutcome::read)
        return notRead<std::uint64_t>(plan);
    StageRead<std::uint64_t> read;
    std::size_t count = 0;
    const std::uint8_t* head = plannedBytes(plan, look, buffer, got, count);
    if (!head) {
        read.error = failureText(candidate, errno);
        return read;
    }
    // Through the cache also for a larger file read past it later: the whole read finds
    // these bytes there and need not fetch them again.
    if (look.direct && !plan.mode.direct)
        look.cachedHead = static_cast<std::int64_t>(plan.keyed);
    if (count != plan.keyed)
        return changed<std::uint64_t>();
    read.outcome = StageReadOutcome::read;
    read.value = XXH3_64bits(head, count);
    return read;
}

StageRead<std::uint64_t> readHeadKey(const DuplicateCandidate& candidate,
                                     const platform::PageCache& cache, FirstLook& look,
                                     platform::UniqueFd* fd, HeldFiles* held,
                                     std::int64_t headLength, bool likelyUncached) {
    PlannedStageRead plan;
    if (fd && !*fd) {
        plan = planHeadRead(candidate, cache, look, held, headLength, likelyUncached);
    } else {
        OpenedCandidate opened = openOrReuse(candidate, fd, held);
        plan = planHeadOf(opened, candidate, cache, look, headLength);
    }
    auto read = finishHeadRead(candidate, look, plan, compareBuffer(0), std::nullopt);
    if (fd && read.outcome == StageReadOutcome::read)
        *fd = std::move(plan.fd);
    return read;
}

PlannedStageRead planTailRead(const DuplicateCandidate& candidate, FirstLook& look,
                              platform::UniqueFd* fd, HeldFiles* held, std::int64_t tailLength) {
    OpenedCandidate opened = openOrReuse(candidate, fd, held, &look);
    const std::int64_t from = std::max<std::int64_t>(
        0, candidate.size - std::min(ContentHasher::sampleLength, tailLength));
    const auto length = static_cast<std::size_t>(candidate.size - from);
    if (opened.outcome != StageReadOutcome::read)
        return planned(opened, from, length);
    // A small file's tail past the cache, as its head; a larger one's through it, for the
    // comparison to find there. A file the system will not read past the cache is read
    // through it.
    const bool past = readsWholePastCache(look) && candidate.size <= kLargestUnsampledSize;
    if (!settleMode(opened.fd.get(), opened.mode, look, past)) {
        opened.outcome = StageReadOutcome::failed;
        opened.error = failureText(candidate, errno);
        return planned(opened, from, length);
    }
    if (!opened.mode.direct && !look.uncached.empty() && !opened.mode.random)
        platform::adviseFileAccess(opened.fd.get(), platform::FileAccess::random);
    return planned(opened, from, length);
}

StageRead<SampledKey> finishTailRead(const DuplicateCandidate& candidate, FirstLook& look,
                                     PlannedStageRead& plan, std::uint8_t* buffer,
                                     std::optional<std::int64_t> got) {
    if (plan.outcome != StageReadOutcome::read)
        return notRead<SampledKey>(plan);
    StageRead<SampledKey> read;
    std::size_t count = 0;
    const std::uint8_t* tail = plannedBytes(plan, look, buffer, got, count);
    if (!tail) {
        read.error = failureText(candidate, errno);
        return read;
    }
    // The cache holds the tail's pages whole, from the block it begins in.
    if (look.direct && !plan.mode.direct)
        look.cachedTailFrom = plan.keyedFrom / kDirectBlock * kDirectBlock;
    if (count != plan.keyed)
        return changed<SampledKey>();
    const XXH128_hash_t hash = XXH3_128bits(tail, count);
    read.value = {hash.low64, hash.high64};
    read.outcome = StageReadOutcome::read;
    return read;
}

StageRead<SampledKey> readTailKey(const DuplicateCandidate& candidate, FirstLook& look,
                                  platform::UniqueFd* fd, HeldFiles* held,
                                  std::int64_t tailLength) {
    PlannedStageRead plan = planTailRead(candidate, look, fd, held, tailLength);
    auto read = finishTailRead(candidate, look, plan, compareBuffer(0), std::nullopt);
    if (fd && read.outcome == StageReadOutcome::read)
        *fd = std::move(plan.fd);
    return read;
}

bool readsWholePastCache(const FirstLook& look) {
    return look.direct && look.cachedHead == 0 && look.cachedTailFrom < 0;
}

std::vector<platform::PageRange> extentRanges(StageExtent extent, std::int64_t size) {
    switch (extent) {
        case StageExtent::none:
            return {};
        case StageExtent::head:
            return {{0, std::min(ContentHasher::sampleLength, size)}};
        case StageExtent::sample:
            if (size <= 2 * ContentHasher::sampleLength)
                return {{0, size}};
            return {{0, ContentHasher::sampleLength},
                    {size - ContentHasher::sampleLength, ContentHasher::sampleLength}};
        case StageExtent::whole:
            return {{0, size}};
    }
    return {};
}

struct RepresentativeComparison::Live {
    platform::UniqueFd fd;
    bool open = false;
    OpenFileMode mode;
};

RepresentativeComparison::RepresentativeComparison(
    const ComparedFile& representative, std::span<const ComparedFile> members, bool digest,
    bool onlyComparison, const platform::PageCache& cache, int buffer, std::int64_t resumeAt,
    const Sha256Stream* digestSoFar, std::int64_t membersFrom)
    : representative_(representative),
      members_(members),
      only_(onlyComparison),
      cache_(cache),
      repChunk_(compareBuffer(buffer == 0 ? 1 : 2)),
      slot_(buffer == 0 ? 0 : 1) {
    comparison_.members.resize(members.size());
    const DuplicateCandidate& rep = *representative.candidate;
    // Takes the first look where this comparison is the first to read the file; a file
    // read through the cache in more than one chunk from the disk is read ahead.
    const auto prepare = [&](int fd, const ComparedFile& file) {
        if (!file.firstLook)
            return;
        if (file.look)
            takeFirstLook(fd, *file.candidate, cache, *file.firstLook);
        // A large file wholly out of the cache is read through it from here on, ahead of
        // the reads, and its pages go again as each span is compared.
        if (file.firstLook->direct && file.candidate->size > kLargestComparedPastCache)
            file.firstLook->direct = false;
        if (!file.firstLook->uncached.empty() && !file.firstLook->direct &&
            file.candidate->size > static_cast<std::int64_t>(kCompareChunk))
        {
            platform::adviseFileAccess(fd, platform::FileAccess::sequential);
            file.firstLook->readAhead = true;
        }
    };
    const auto open = [](const ComparedFile& file) {
        if (file.look && !(file.fd && *file.fd))
            return openCandidate(
                *file.candidate, file.held, true,
                file.likelyUncached && file.candidate->size <= kLargestComparedPastCache);
        return openOrReuse(*file.candidate, file.fd, file.held,
                           file.look ? nullptr : file.firstLook);
    };
    OpenedCandidate opened = open(representative);
    comparison_.representative = opened.outcome;
    comparison_.error = std::move(opened.error);
    comparison_.noDescriptor = opened.noDescriptor;
    if (opened.outcome != StageReadOutcome::read) {
        finished_ = true;
        return;
    }
    repFd_ = std::move(opened.fd);
    repMode_ = opened.mode;
    live_.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        OpenedCandidate member = open(members[i]);
        ComparedMember& result = comparison_.members[i];
        if (member.outcome != StageReadOutcome::read) {
            result.outcome = member.outcome == StageReadOutcome::changed ? CompareOutcome::changed
                                                                         : CompareOutcome::failed;
            result.error = std::move(member.error);
            result.noDescriptor = member.noDescriptor;
            continue;
        }
        prepare(member.fd.get(), members[i]);
        live_[i].fd = std::move(member.fd);
        live_[i].mode = member.mode;
        live_[i].open = true;
        result.outcome = CompareOutcome::equal;
    }
    prepare(repFd_.get(), representative);
    if (digest && digestSoFar)
        stream_.emplace(digestSoFar->copy());
    else if (digest)
        stream_.emplace();
    membersFrom_ = std::max(membersFrom, resumeAt);
    offset_ = !digest ? membersFrom_ : digestSoFar ? resumeAt : 0;
    finished_ = offset_ >= rep.size;
}

RepresentativeComparison::~RepresentativeComparison() = default;

void RepresentativeComparison::failRepresentative(StageReadOutcome outcome, std::string error) {
    comparison_.representative = outcome;
    comparison_.error = std::move(error);
    for (ComparedMember& result : comparison_.members) {
        if (result.outcome == CompareOutcome::equal || result.outcome == CompareOutcome::different)
            result = {};
    }
    stream_.reset();
    finished_ = true;
}

std::int64_t RepresentativeComparison::bytesLeftToHash() const {
    return stream_ && !finished_ ? representative_.candidate->size - offset_ : 0;
}

bool RepresentativeComparison::step(std::size_t limit) {
    toHash_ = {};
    classHashes_.clear();
    if (finished_)
        return false;
    const DuplicateCandidate& rep = *representative_.candidate;
    std::shared_ptr<const Sha256Stream> digestHere;  // for members that part in this step
    // Members that parted in this step, each leading those that parted at the same byte and
    // are equal to it to the step's end: what it read from that byte on is kept aside.
    struct Leader {
        std::size_t member = 0;
        std::int64_t at = 0;  // the first byte that differs from the representative's
        const std::uint8_t* rest = nullptr;  // from there to the step's end
        bool followed = false;
    };
    Leader leaders[kPartedBuffers];
    std::size_t leaderCount = 0;
    std::uint8_t* const memberChunk = compareBuffer(0);
    const bool readAhead = representative_.firstLook && representative_.firstLook->readAhead;
    const std::size_t chunk = readAhead ? kReadAheadCompareChunk : kCompareChunk;
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::min(limit, chunk)), rep.size - offset_));
    const auto streamed = [&](std::size_t read) {
        return offset_ + static_cast<std::int64_t>(read) >= rep.size ? Release::streamedLast
                                                                     : Release::streamed;
    };
    const ChunkRead repRead = readCandidateChunk(repFd_.get(), repMode_, representative_.firstLook,
                                                 repChunk_, length, offset_);
    if (repRead.count < 0) {
        failRepresentative(StageReadOutcome::failed, failureText(rep, errno));
        return false;
    }
    const std::uint8_t* const repBytes = repRead.bytes;
    if (static_cast<std::size_t>(repRead.count) != length) {
        failRepresentative(StageReadOutcome::changed, kChangedWhileRead);
        return false;
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!live_[i].open)
            continue;
        ComparedMember& result = comparison_.members[i];
        const DuplicateCandidate& member = *members_[i].candidate;
        // The bytes a member is known to share with the representative are not read again.
        const std::int64_t memberFrom = std::max(offset_, membersFrom_);
        if (memberFrom >= offset_ + static_cast<std::int64_t>(length))
            continue;
        const auto skip = static_cast<std::size_t>(memberFrom - offset_);
        const ChunkRead memberRead =
            readCandidateChunk(live_[i].fd.get(), live_[i].mode, members_[i].firstLook, memberChunk,
                               length - skip, memberFrom);
        const ssize_t got = memberRead.count;
        if (got < 0 || static_cast<std::size_t>(got) != length - skip) {
            result.outcome = got < 0 ? CompareOutcome::failed : CompareOutcome::changed;
            result.error = got < 0 ? failureText(member, errno) : kChangedWhileRead;
            // To the end: the system may have read ahead of the failed read.
            releaseRead(cache_, live_[i].fd.get(), members_[i].firstLook, 0, member.size);
            live_[i] = {};
            continue;
        }
        const std::size_t differsAt =
            skip + firstDifference(repBytes + skip, memberRead.bytes, length - skip);
        if (differsAt != length) {
            // The digest has taken every byte before this step, none of it yet.
            result.resumeAt = offset_;
            if (stream_ && !digestHere)
                digestHere = std::make_shared<const Sha256Stream>(stream_->copy());
            result.digestSoFar = digestHere;
            result.outcome = CompareOutcome::different;
            // What files equal to each other share whatever steps read them: the first byte
            // that differs and the rest of its block (steps begin and end on block bounds
            // but at the file's end). Those alike in it are compared from here in the next
            // round, so the rest of a file is read once, and not at all when none is alike.
            const std::int64_t from = offset_ + static_cast<std::int64_t>(differsAt);
            const std::int64_t blockEnd =
                std::min({(from / static_cast<std::int64_t>(kDirectBlock) + 1) *
                              static_cast<std::int64_t>(kDirectBlock),
                          member.size, offset_ + static_cast<std::int64_t>(length)});
            const XXH128_hash_t hash = XXH3_128bits(memberRead.bytes + (differsAt - skip),
                                                    static_cast<std::size_t>(blockEnd - from));
            result.rest = {from, hash.low64, hash.high64};
            // Equal to a member that parted at the same byte, to the end of the step: one
            // class, whose files need not read this step again. Else it leads one, while
            // there are buffers to keep its bytes in.
            const std::uint8_t* const own = memberRead.bytes + (differsAt - skip);
            const std::size_t rest = length - differsAt;
            Leader* joined = nullptr;
            for (std::size_t k = 0; k < leaderCount && !joined; ++k) {
                if (leaders[k].at == from && std::memcmp(leaders[k].rest, own, rest) == 0)
                    joined = &leaders[k];
            }
            if (joined) {
                joined->followed = true;
                result.partedWith = joined->member + 1;
            } else if (leaderCount < kPartedBuffers) {
                std::uint8_t* const kept = compareBuffer(
                    static_cast<int>(3 + static_cast<std::size_t>(slot_) * kPartedBuffers +
                                     leaderCount));
                std::memcpy(kept, own, rest);
                leaders[leaderCount++] = {i, from, kept};
                result.partedWith = i + 1;
            }
            // What the system read ahead of this read goes back with the pages never read.
            releaseRead(cache_, live_[i].fd.get(), members_[i].firstLook, offset_,
                        member.size - offset_, Release::streamedLast);
            if (FirstLook* look = members_[i].firstLook; look && look->readAhead)
                look->leftEarly = true;
            live_[i] = {};
            continue;
        }
        releaseRead(cache_, live_[i].fd.get(), members_[i].firstLook, memberFrom,
                    static_cast<std::int64_t>(length - skip), streamed(length));
    }
    // A class of two or more goes on from the step's end, its digest from the bytes before
    // it: the representative's up to where they parted, then the leader's own, hashed with
    // the representatives' steps.
    const std::int64_t stepEnd = offset_ + static_cast<std::int64_t>(length);
    for (std::size_t k = 0; k < leaderCount; ++k) {
        const Leader& leader = leaders[k];
        if (!leader.followed) {
            comparison_.members[leader.member].partedWith = 0;
            continue;
        }
        std::shared_ptr<const Sha256Stream> digest;
        if (digestHere) {
            auto stream = std::make_shared<Sha256Stream>(digestHere->copy());
            stream->update({repBytes, static_cast<std::size_t>(leader.at - offset_)});
            classHashes_.push_back(
                {stream, {leader.rest, static_cast<std::size_t>(stepEnd - leader.at)}});
            digest = std::move(stream);
        }
        for (ComparedMember& result : comparison_.members) {
            if (result.outcome == CompareOutcome::different && result.resumeAt == offset_ &&
                result.partedWith == leader.member + 1) {
                result.provenTo = stepEnd;
                result.digestAtProof = digest;
            }
        }
    }
    std::size_t equal = 0;
    for (std::size_t i = 0; i < members_.size(); ++i)
        equal += live_[i].open ? 1 : 0;
    // Hashed after the comparison, so bytes that no longer prove a copy are not hashed.
    if (stream_ && only_ && equal == 0)
        stream_.reset();
    if (stream_)
        toHash_ = {repBytes, length};
    if (only_)
        releaseRead(cache_, repFd_.get(), representative_.firstLook, offset_,
                    static_cast<std::int64_t>(length), streamed(length));
    offset_ += static_cast<std::int64_t>(length);
    if (equal == 0 && (only_ || !stream_) && offset_ < rep.size) {
        // Nothing left to learn from the rest: no member is equal to the representative,
        // and no other comparison needs its digest. What the system read ahead of the
        // last read goes back with the pages never read.
        if (only_) {
            releaseRead(cache_, repFd_.get(), representative_.firstLook, offset_,
                        rep.size - offset_, Release::streamedLast);
            if (FirstLook* look = representative_.firstLook; look && look->readAhead)
                look->leftEarly = true;
        }
        finished_ = true;
    }
    finished_ = finished_ || offset_ >= rep.size;
    return true;
}

Comparison RepresentativeComparison::finish() {
    // A file written while it was read gets a new modification date, which the groups
    // are checked against before they are made.
    if (stream_)
        comparison_.digest = stream_->finish();
    return std::move(comparison_);
}

void RepresentativeComparison::hashSteps(RepresentativeComparison* a, RepresentativeComparison* b) {
    // The representatives' bytes and those of the classes that parted, two at a time.
    struct Hash {
        Sha256Stream* stream;
        std::span<const std::uint8_t> bytes;
    };
    Hash hashes[2 * (1 + kPartedBuffers)];
    std::size_t count = 0;
    for (RepresentativeComparison* comparison : {a, b}) {
        if (!comparison)
            continue;
        if (!comparison->toHash_.empty())
            hashes[count++] = {&*comparison->stream_, comparison->toHash_};
        for (const ClassHash& pending : comparison->classHashes_)
            hashes[count++] = {pending.stream.get(), pending.bytes};
        comparison->classHashes_.clear();
    }
    for (std::size_t i = 0; i + 1 < count; i += 2)
        Sha256Stream::updatePair(*hashes[i].stream, hashes[i].bytes, *hashes[i + 1].stream,
                                 hashes[i + 1].bytes);
    if (count % 2 == 1)
        hashes[count - 1].stream->update(hashes[count - 1].bytes);
}

void releaseCompareBuffers() {
    compareBufferPool().clear();
}

bool isWhollyUncached(const DuplicateCandidate& candidate, const platform::PageCache& cache) {
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return false;
    FirstLook look;
    takeFirstLook(opened.fd.get(), candidate, cache, look);
    return look.direct;
}

void giveBackPages(const DuplicateCandidate& candidate, const platform::PageCache& cache,
                   const FirstLook& look, const std::vector<platform::PageRange>& ranges) {
    if (look.uncached.empty() || ranges.empty())
        return;
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return;
    // Whatever read them since, pages out at the first look go, also of a file read past
    // the cache: another comparison may have read it through it.
    FirstLook cached = look;
    cached.direct = false;
    for (const platform::PageRange& range : ranges)
        releaseRead(cache, opened.fd.get(), &cached, range.offset, range.length);
}

}  // namespace brivane
