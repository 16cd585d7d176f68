// The reads of the exact-duplicates stages, each on a file it opens without following a
// link and checks against what the walk saw: a file replaced, resized or written since
// is reported changed and read no further, so no stage keys a file on stale bytes.
//
// The scan gives back only the pages it brought into the page cache: the first read of
// a file notes which of its pages were not cached, and those of them the scan read are
// released once it is done with the file. Pages others had cached stay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clutter/model/file_status.h"
#include "platform/core/digest.h"
#include "platform/core/file_url.h"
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
};

// Files up to this size are compared whole at once, with no stage before: their sample
// would be all of them, and opening a small file costs as much as reading it.
inline constexpr std::int64_t kLargestUnsampledSize = 128 * 1024;

// A non-cryptographic hash of the head of the content hasher's sample (the first 64 KiB),
// read with one request: a cold file costs one trip to the disk whether it parts here or
// at 4 KiB, and the later stages need not read the head again. It only says which files
// may still be equal. Before reading, notes in `uncached` the file's pages that are not
// in the page cache (left empty when that cannot be told).
StageRead<std::uint64_t> readHeadKey(const DuplicateCandidate& candidate,
                                     const platform::PageCache& cache,
                                     std::vector<platform::PageRange>& uncached);

// A non-cryptographic hash of the tail of the sample (the last 64 KiB) of a file larger
// than kLargestUnsampledSize, whose head the first stage has keyed.
struct SampledKey {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    auto operator<=>(const SampledKey&) const = default;
};
StageRead<SampledKey> readTailKey(const DuplicateCandidate& candidate,
                                  const std::vector<platform::PageRange>& uncached);

// The byte ranges the stages have read of a file: the head, the sample (head and tail),
// or all of it.
enum class StageExtent { none, head, sample, whole };
std::vector<platform::PageRange> extentRanges(StageExtent extent, std::int64_t size);

// One file of a comparison, with the pages it had out of the cache at the first look;
// with `look` the comparison is that first look and notes them. Without notes (a
// representative that other comparisons read at the same time) nothing is released.
struct ComparedFile {
    const DuplicateCandidate* candidate = nullptr;
    std::vector<platform::PageRange>* uncached = nullptr;
    bool look = false;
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
    std::string error;  // why it failed or what changed, for the trace line
    // For a different member, what files equal to it share: the offset of the chunk
    // where it first differs from the representative and a hash of its bytes from there.
    struct RestKey {
        std::int64_t from = 0;
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        auto operator<=>(const RestKey&) const = default;
    } rest;
};

struct Comparison {
    StageReadOutcome representative = StageReadOutcome::failed;
    std::string error;
    // SHA-256 of the representative, when asked for, it was read whole and (in a run's
    // only comparison) a member is equal to it.
    std::optional<platform::Sha256Digest> digest;
    std::vector<ComparedMember> members;  // in the order given
};

// Reads the representative and the members side by side, chunk by chunk, and compares
// every byte, so equal content is proven by the bytes themselves and SHA-256 is computed
// once for the group rather than once for each copy. Every file must be as the walk saw
// it when opened and hold the walk's size to the end; a write while it is read shows in
// its modification date, which the caller checks again before it makes a group. The pages a file
// had out of the cache at the first look leave it again as the comparison goes (the
// representative's only with `onlyComparison`, when no other comparison reads it).
// With `onlyComparison` nothing else can prove a copy of the representative, so once no
// member is equal to it the digest is dropped (none is returned: it would key no group),
// and once besides that at most one member is left to key, the reading stops there.
Comparison compareWithRepresentative(const ComparedFile& representative,
                                     std::span<const ComparedFile> members, bool digest,
                                     bool onlyComparison, const platform::PageCache& cache);

// Lets the pages of `ranges` that were out of the cache at the first look leave it, when
// the file is still the candidate's.
void giveBackPages(const DuplicateCandidate& candidate, const platform::PageCache& cache,
                   const std::vector<platform::PageRange>& uncached,
                   const std::vector<platform::PageRange>& ranges);

}  // namespace brivane
