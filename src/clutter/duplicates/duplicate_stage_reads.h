// The reads of the exact-duplicates stages, each on a file it opens without following a
// link and checks against what the walk saw: a file replaced, resized or written since
// is reported changed and read no further, so no stage keys a file on stale bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "clutter/model/file_status.h"
#include "platform/core/digest.h"
#include "platform/core/file_url.h"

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
    // The file's first block was not in the page cache: nobody was using its pages, so
    // the scan may drop what it brought in.
    bool wasCold = false;
};

inline constexpr std::size_t kFirstBlockLength = 4096;

// A non-cryptographic hash of the first 4 KiB, read with one request; it only says
// which files may still be equal.
StageRead<std::uint64_t> readFirstBlockKey(const DuplicateCandidate& candidate);

struct SampledKey {
    // For a file of at most 128 KiB the sample is the whole file, and `bytes` is its
    // SHA-256: a proof, with no further read needed. Above that, the first 16 bytes are
    // a non-cryptographic hash of the head and tail samples, and the rest is zero.
    std::array<std::uint8_t, 32> bytes{};
    bool isFullDigest = false;
    auto operator<=>(const SampledKey&) const = default;
};

// The sampled bytes of the content hasher, as a key. With `dropAfter` a file read whole
// leaves the page cache at once, since no later stage reads it again.
StageRead<SampledKey> readSampledKey(const DuplicateCandidate& candidate, bool dropAfter);

// SHA-256 of every byte; the file must still hold exactly the walk's size afterwards.
// With `dropBehind` the pages read leave the page cache as the hash goes.
StageRead<platform::Sha256Digest> readFullDigest(const DuplicateCandidate& candidate,
                                                 bool dropBehind);

// Drops the file's pages from the page cache, when it is still the candidate's file.
void dropCachedPages(const DuplicateCandidate& candidate);

}  // namespace brivane
