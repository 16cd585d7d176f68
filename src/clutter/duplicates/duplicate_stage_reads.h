// The reads of the exact-duplicates stages, each on a file it opens without following a
// link and checks against what the walk saw: a file replaced, resized or written since
// is reported changed and read no further, so no stage keys a file on stale bytes.
//
// The scan gives back only the pages it brought into the page cache: the first read of
// a file notes which of its pages were not cached, and those of them the scan read are
// released once it is done with the file. Pages others had cached stay. A file none of
// whose pages were cached is read past the cache: only the head (more than a first block)
// and tail the sample stages read of a file larger than 128 KiB enter it (and leave it
// again); no other page is added, copied or given back. Except a file larger than
// kLargestComparedPastCache, which its comparison reads through the cache ahead of itself
// and gives back as it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clutter/duplicates/sha256_stream.h"
#include "clutter/model/file_status.h"
#include "platform/core/digest.h"
#include "platform/core/file_url.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/page_cache.h"

namespace brivane {

// One file the walk took, and what it was then.
struct DuplicateCandidate {
    platform::FileURL url;
    std::int64_t size = 0;  // logical bytes
    FileIdentity identity;
    std::optional<platform::WallTime> modifiedAt;
};

// Whether `status` still describes the candidate's file as the walk saw it.
bool isUnchanged(const DuplicateCandidate& candidate, const FileStatus& status);

enum class StageReadOutcome { read, changed, failed };

template <typename Value>
struct StageRead {
    StageReadOutcome outcome = StageReadOutcome::failed;
    Value value{};
    // Why the read failed or what changed, for the trace line.
    std::string error;
    // Failed for want of a descriptor: a limit of the scan, not a fault of the file.
    bool noDescriptor = false;
};

// What the scan's first look at a file, before its first read, found of it in the page
// cache: the runs of pages that were out (the only ones it may give back; none when the
// system could not tell), and whether all of them were, so the file is read past the
// cache.
struct FirstLook {
    std::vector<platform::PageRange> uncached;
    bool direct = false;
    // Of a file read past the cache, the bytes the sample stages read through it all the
    // same, so the whole read finds them there: from the start to `cachedHead`, and from
    // `cachedTailFrom` (when not negative) to the end.
    std::int64_t cachedHead = 0;
    std::int64_t cachedTailFrom = -1;
    std::int64_t size = 0;  // as the walk saw it
    // Read through the cache with the system reading ahead, and left before its end: what
    // the system was still reading then comes into the cache after the scan let it go, so
    // it is let go again once the scan is done.
    bool readAhead = false;
    bool leftEarly = false;
};

// How an open file reads now.
struct OpenFileMode {
    bool direct = false;  // past the cache
    bool random = false;  // told not to read ahead
};

// What a comparison reads of each file at a time: past the cache, a request the disk serves
// at its rate. Of a file the system reads ahead from the disk into the cache, a piece whose
// copy is still in the processor's cache when it is compared and hashed: the copies of
// freshly read pages cost the most, and the smaller pieces save more than their system
// calls cost.
inline constexpr std::size_t kCompareChunk = 256 * 1024;
inline constexpr std::size_t kReadAheadCompareChunk = 64 * 1024;

// A file wholly out of the cache up to this size is compared past it. A larger one is
// read through it, the system reading ahead of the comparison, and each span of its pages
// leaves the cache once compared: a reader waits on one read past the cache at a time,
// while the system's read-ahead keeps several in flight for each file. Measured on the
// bench's large-file corpora, that is faster from a few MiB on; for smaller files it gains
// less than the copy through the cache costs.
inline constexpr std::int64_t kLargestComparedPastCache = 2 * 1024 * 1024;

// Files up to this size are compared whole at once, with no stage before: their sample
// would be all of them, and opening a small file costs as much as reading it. Unless
// more of them share a size than one comparison takes: then a first block of this many
// bytes sorts out those unlike the rest before any is read whole.
inline constexpr std::int64_t kLargestUnsampledSize = 128 * 1024;
inline constexpr std::int64_t kSmallFileHead = 4096;

// Descriptors of files a stage read, kept for the next stage, so it need not find the
// file by its path again. At most `budget` are held at once; past it a file is closed and
// the next stage opens it again. Each file is used by one reader at a time.
class HeldFiles {
  public:
    HeldFiles(std::size_t files, std::size_t budget);
    // Holds `fd` for the file when the budget allows, else closes it.
    void keep(std::size_t file, platform::UniqueFd fd);
    // The file's held descriptor, no longer held; none when it was not.
    platform::UniqueFd take(std::size_t file);
    std::size_t held() const { return held_.load(std::memory_order_relaxed); }
    // For an open that found the process out of descriptors: closes every one held and
    // holds none from then on, the next stage opening its files again. How many it closed.
    std::size_t releaseAll();

  private:
    mutable std::mutex lock_;
    std::vector<platform::UniqueFd> fds_;
    std::atomic<std::size_t> held_{0};
    std::size_t budget_;
};

// How many descriptors a scan may hold between stages: a quarter of the process's soft
// limit, leaving the rest to the readers and to everything else the process opens.
std::size_t heldFileBudget();

// How many descriptors a scan may have open at once, held and read together: the soft
// limit less what it leaves to the rest of the process (a quarter of it, at least 16).
std::size_t scanDescriptorBudget();

// Grows the process's descriptor table at once to hold `descriptors` (at most the soft
// limit less one), before a stage opens them. The table grows by doubling as descriptors
// are opened, and with more than one thread each growth waits for every core to pass a
// quiet point, tens of milliseconds on a busy machine, with every open in the process
// waiting behind it: five of them cost a scan over some thousand files a third of its
// time. Grown once, the table stays for later scans.
void reserveDescriptorTable(std::size_t descriptors);

// Opens the candidate's file, never through a link; when the process is out of
// descriptors, closes those `held` keeps and tries once more. Exposed for the tests.
StageRead<platform::UniqueFd> openCandidateFile(const DuplicateCandidate& candidate,
                                                HeldFiles* held);

// A non-cryptographic hash of the head of the content hasher's sample (the first
// `headLength` bytes of its first 64 KiB), read with one request. It only says which
// files may still be equal. Takes the file's first look before reading.
//
// With `fd`, a stage's read uses the descriptor it holds (checked against the candidate
// as a newly opened one is) instead of opening the file, and leaves there the descriptor
// of a file it read, for the next stage. A file it opens for that is not checked yet: its
// key is used only when another file shares it, and the stage that takes the descriptor
// up checks the file first.
// With `held`, an open that finds the process out of descriptors closes those it holds
// and tries again once. `headLength` (a multiple of 4 KiB) is how much of the head.
// A first block of a file wholly out of the cache, and a small file's tail, are read past
// it: a small file's whole read is one trip to the disk either way, and a larger file
// read for a block alone is seldom read again. `likelyUncached` opens such a file to read
// so at once, sparing the switch when most files are out of the cache.
StageRead<std::uint64_t> readHeadKey(const DuplicateCandidate& candidate,
                                     const platform::PageCache& cache, FirstLook& look,
                                     platform::UniqueFd* fd = nullptr, HeldFiles* held = nullptr,
                                     std::int64_t headLength = 64 * 1024,
                                     bool likelyUncached = false);

// A non-cryptographic hash of the tail of the sample (the last 64 KiB, or the last
// `tailLength` bytes when fewer) of a file whose head the first stage has keyed.
struct SampledKey {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    auto operator<=>(const SampledKey&) const = default;
};
StageRead<SampledKey> readTailKey(const DuplicateCandidate& candidate, FirstLook& look,
                                  platform::UniqueFd* fd = nullptr, HeldFiles* held = nullptr,
                                  std::int64_t tailLength = 64 * 1024);

// A sample stage's read in two halves, so that one reader can keep many files' reads in
// flight: the plan opens the file (or takes up the descriptor kept of it), sets how it
// reads and says which bytes to read; the finish keys them. The buffer holds `length`
// bytes from `from`, block-aligned for a read past the cache.
struct PlannedStageRead {
    platform::UniqueFd fd;
    OpenFileMode mode;
    std::int64_t from = 0;   // where the read begins: a block's bound past the cache
    std::size_t length = 0;  // how much to read there
    std::int64_t keyedFrom = 0;
    std::size_t keyed = 0;  // the bytes from `keyedFrom` the key is of
    // Anything but `read`: nothing to read, and why.
    StageReadOutcome outcome = StageReadOutcome::read;
    std::string error;
    bool noDescriptor = false;
};
// The largest `length` of a planned read.
inline constexpr std::size_t kPlannedReadBytes = 64 * 1024 + 4096;

// readHeadKey's halves, for a file no stage has opened. `got` is what a read of the plan
// into `buffer` brought (bytes, or a negative errno); with less than the keyed bytes, or
// none, the finish reads them itself. A read file's descriptor stays in the plan.
PlannedStageRead planHeadRead(const DuplicateCandidate& candidate, const platform::PageCache& cache,
                              FirstLook& look, HeldFiles* held, std::int64_t headLength,
                              bool likelyUncached);
StageRead<std::uint64_t> finishHeadRead(const DuplicateCandidate& candidate, FirstLook& look,
                                        PlannedStageRead& plan, std::uint8_t* buffer,
                                        std::optional<std::int64_t> got);
// readTailKey's halves, with the descriptor a stage kept (`fd`, may be empty).
PlannedStageRead planTailRead(const DuplicateCandidate& candidate, FirstLook& look,
                              platform::UniqueFd* fd, HeldFiles* held, std::int64_t tailLength);
StageRead<SampledKey> finishTailRead(const DuplicateCandidate& candidate, FirstLook& look,
                                     PlannedStageRead& plan, std::uint8_t* buffer,
                                     std::optional<std::int64_t> got);

// Whether every read of the file goes past the cache, as none of its pages was cached and
// the sample stages put none of it there: a descriptor they kept reads so.
bool readsWholePastCache(const FirstLook& look);

// The byte ranges the stages have read of a file: the head, the sample (head and tail),
// or all of it.
enum class StageExtent { none, head, sample, whole };
std::vector<platform::PageRange> extentRanges(StageExtent extent, std::int64_t size);

// One file of a comparison, with its first look; with `look` the comparison takes that
// first look. Without one (a representative that other comparisons read at the same
// time) it is read through the cache and nothing is released.
struct ComparedFile {
    const DuplicateCandidate* candidate = nullptr;
    FirstLook* firstLook = nullptr;
    bool look = false;
    // A descriptor of the file an earlier stage kept, which the comparison takes over.
    platform::UniqueFd* fd = nullptr;
    // What an open out of descriptors may close to try again.
    HeldFiles* held = nullptr;
    // With `look`, opens the file to read past the cache, as most files are out of it.
    bool likelyUncached = false;
};

enum class CompareOutcome {
    equal,        // every byte equal to the representative's
    different,    // read whole; differs
    notCompared,  // the representative could not be read whole: nothing is known
    changed,
    failed,
};

struct ComparedMember {
    CompareOutcome outcome = CompareOutcome::notCompared;
    std::string error;          // why it failed or what changed, for the trace line
    bool noDescriptor = false;  // failed to open for want of a descriptor
    // For a different member, what files equal to it share: the offset of its first byte
    // that differs from the representative's and a hash of the rest of that 4 KiB block.
    // A member is read no further than the step in which it parts.
    struct RestKey {
        std::int64_t from = 0;
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        auto operator<=>(const RestKey&) const = default;
    } rest;
    // For a different member, where a comparison of files equal to it may begin: the start
    // of the step in which it parted (all bytes before are the representative's), and the
    // representative's digest up to there, when this comparison computed one.
    std::int64_t resumeAt = 0;
    std::shared_ptr<const Sha256Stream> digestSoFar;
    // For a different member that parted at the same byte as others of this comparison and
    // is equal to them to the end of that step: which one leads them (its index plus one; 0
    // when it parted alone), where that step ended, and the digest of their bytes up to
    // there, when this comparison took one. Files of one such class need not read that
    // step again.
    std::size_t partedWith = 0;
    std::int64_t provenTo = 0;
    std::shared_ptr<const Sha256Stream> digestAtProof;
};

struct Comparison {
    StageReadOutcome representative = StageReadOutcome::failed;
    std::string error;
    bool noDescriptor = false;  // the representative could not be opened for want of one
    // SHA-256 of the representative, when asked for, it was read whole and (in a run's
    // only comparison) a member is equal to it.
    std::optional<platform::Sha256Digest> digest;
    std::vector<ComparedMember> members;  // in the order given
};

// Reads the representative and the members side by side, chunk by chunk, and compares
// every byte, so equal content is proven by the bytes themselves and SHA-256 is computed
// once for the group rather than once for each copy. Every file must be as the walk saw
// it when opened and hold the walk's size to the end; a write while it is read shows in
// its modification date, which the caller checks again before it makes a group. The pages
// a file had out of the cache at the first look leave it again as the comparison goes
// (the representative's only with `onlyComparison`, when no other comparison reads it).
// With `onlyComparison` nothing else can prove a copy of the representative, so once no
// member is equal to it the digest is dropped (none is returned: it would key no group)
// and the reading stops there; so too without a digest to take.
//
// It goes one chunk a step, so that a thread can take two comparisons in turns and hash
// their representatives side by side (hashSteps), which costs little more than one.
class RepresentativeComparison {
  public:
    // Opens the files. `buffer` (0 or 1) is which of the thread's two sets of
    // buffers the comparison reads into: two comparisons a thread takes in turns need
    // different ones. Files known to hold the same bytes up to `resumeAt` (a multiple of
    // 4 KiB) are read from there, the digest going on from `digestSoFar`, the digest of
    // those bytes (needed when `digest` is). Members known to hold the representative's
    // bytes up to `membersFrom` (a multiple of 4 KiB, at least `resumeAt`) are read from
    // there, and so is the representative when it has no digest to take.
    RepresentativeComparison(const ComparedFile& representative,
                             std::span<const ComparedFile> members, bool digest,
                             bool onlyComparison, const platform::PageCache& cache, int buffer = 0,
                             std::int64_t resumeAt = 0, const Sha256Stream* digestSoFar = nullptr,
                             std::int64_t membersFrom = 0);
    ~RepresentativeComparison();
    RepresentativeComparison(const RepresentativeComparison&) = delete;
    RepresentativeComparison& operator=(const RepresentativeComparison&) = delete;

    // Reads and compares the next chunk, of at most `limit` bytes (a multiple of 4 KiB);
    // false once there was nothing left to read.
    bool step(std::size_t limit = kCompareChunk);
    // Whether nothing is left to read: the comparison can be finished once the digest has
    // taken the last step's bytes.
    bool done() const { return finished_; }
    // The bytes the digest still has to take: 0 when it takes none.
    std::int64_t bytesLeftToHash() const;
    // Feeds the digests the representative's bytes of the last step of each (either may
    // be null), and the digests of the classes of members that parted in it their own, two
    // side by side at a time. Each step's bytes must be taken before the next step and
    // before finish().
    static void hashSteps(RepresentativeComparison* a, RepresentativeComparison* b);
    // The outcome, once done.
    Comparison finish();

  private:
    struct Live;
    void failRepresentative(StageReadOutcome outcome, std::string error);

    const ComparedFile representative_;
    const std::span<const ComparedFile> members_;
    const bool only_;
    const platform::PageCache& cache_;
    std::uint8_t* const repChunk_;
    const int slot_;  // which of the thread's two comparisons: where its parted members are kept
    Comparison comparison_;
    platform::UniqueFd repFd_;
    std::vector<Live> live_;
    std::optional<Sha256Stream> stream_;
    std::span<const std::uint8_t> toHash_;
    // The digests of classes that parted in the last step, and the bytes they still take.
    struct ClassHash {
        std::shared_ptr<Sha256Stream> stream;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<ClassHash> classHashes_;
    std::int64_t offset_ = 0;
    std::int64_t membersFrom_ = 0;
    OpenFileMode repMode_;
    bool finished_ = false;
};

// Frees the chunk buffers that reader threads left behind when they ended; the threads of
// a later scan allocate their own again.
void releaseCompareBuffers();

// Whether none of the file's pages is in the page cache now; a look that reads nothing.
bool isWhollyUncached(const DuplicateCandidate& candidate, const platform::PageCache& cache);

// Lets the pages of `ranges` that were out of the cache at the first look leave it, when
// the file is still the candidate's.
void giveBackPages(const DuplicateCandidate& candidate, const platform::PageCache& cache,
                   const FirstLook& look, const std::vector<platform::PageRange>& ranges);

}  // namespace brivane
