#include "clutter/duplicates/duplicate_stage_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>

#include "clutter/duplicates/content_hasher.h"
#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"

namespace brivane {

namespace {

struct OpenedCandidate {
    platform::UniqueFd fd;
    StageReadOutcome outcome = StageReadOutcome::failed;
    std::string error;
};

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

// Never through a link, never waiting on a pipe that took a file's place.
OpenedCandidate openCandidate(const DuplicateCandidate& candidate) {
    OpenedCandidate opened;
    opened.fd.reset(::open(candidate.url.path().c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!opened.fd) {
        const int error = errno;
        opened.outcome = error == ENOENT || error == ELOOP ? StageReadOutcome::changed
                                                           : StageReadOutcome::failed;
        opened.error = opened.outcome == StageReadOutcome::changed ? "changed since it was listed"
                                                                   : failureText(candidate, error);
        return opened;
    }
    opened.outcome = checkOpenFile(opened.fd.get(), candidate, opened.error);
    return opened;
}

template <typename Value>
StageRead<Value> notRead(OpenedCandidate& opened) {
    StageRead<Value> read;
    read.outcome = opened.outcome;
    read.error = std::move(opened.error);
    return read;
}

template <typename Value>
StageRead<Value> changed() {
    StageRead<Value> read;
    read.outcome = StageReadOutcome::changed;
    read.error = "changed while it was read";
    return read;
}

enum class CacheProbe { cached, notCached, unknown };

// Reads the block only if it is already in the page cache, without waiting on the disk.
CacheProbe readFromCache(int fd, std::uint8_t* buffer, std::size_t length) {
#ifdef RWF_NOWAIT
    iovec vector{buffer, length};
    const ssize_t count = ::preadv2(fd, &vector, 1, 0, RWF_NOWAIT);
    if (count == static_cast<ssize_t>(length))
        return CacheProbe::cached;
    return count >= 0 || errno == EAGAIN ? CacheProbe::notCached : CacheProbe::unknown;
#else
    (void)fd, (void)buffer, (void)length;
    return CacheProbe::unknown;
#endif
}

}  // namespace

bool isUnchanged(const DuplicateCandidate& candidate, const FileStatus& status) {
    return status.isRegularFile && status.identity == candidate.identity &&
           status.logicalSize == candidate.size && status.dates.modifiedAt == candidate.modifiedAt;
}

StageRead<std::uint64_t> readFirstBlockKey(const DuplicateCandidate& candidate) {
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return notRead<std::uint64_t>(opened);
    std::uint8_t block[kFirstBlockLength];
    const std::size_t length =
        std::min<std::size_t>(kFirstBlockLength, static_cast<std::size_t>(candidate.size));
    StageRead<std::uint64_t> read;
    const CacheProbe probe = readFromCache(opened.fd.get(), block, length);
    if (probe != CacheProbe::cached) {
        // Without an answer the pages are kept: dropping them could cost their user.
        read.wasCold = probe == CacheProbe::notCached;
        const ssize_t count = ContentHasher::readAt(opened.fd.get(), block, length, 0);
        if (count < 0) {
            read.error = failureText(candidate, errno);
            return read;
        }
        if (static_cast<std::size_t>(count) != length)
            return changed<std::uint64_t>();
    }
    read.outcome = StageReadOutcome::read;
    read.value = XXH3_64bits(block, length);
    return read;
}

StageRead<SampledKey> readSampledKey(const DuplicateCandidate& candidate, bool dropAfter) {
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return notRead<SampledKey>(opened);
    StageRead<SampledKey> read;
    std::span<const std::uint8_t> bytes;
    try {
        bytes =
            ContentHasher::readSampledBytes(opened.fd.get(), candidate.url.path(), candidate.size);
    } catch (const ContentHasher::HasherError& error) {
        read.error = error.description();
        return read;
    }
    const bool whole = candidate.size <= 2 * ContentHasher::sampleLength;
    const std::int64_t expected = whole ? candidate.size : 2 * ContentHasher::sampleLength;
    if (static_cast<std::int64_t>(bytes.size()) != expected)
        return changed<SampledKey>();
    if (whole) {
        read.value.bytes = platform::sha256(bytes);
        read.value.isFullDigest = true;
        if (dropAfter)
            ::posix_fadvise(opened.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    } else {
        const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
        std::memcpy(read.value.bytes.data(), &hash.low64, 8);
        std::memcpy(read.value.bytes.data() + 8, &hash.high64, 8);
    }
    read.outcome = StageReadOutcome::read;
    return read;
}

StageRead<platform::Sha256Digest> readFullDigest(const DuplicateCandidate& candidate,
                                                 bool dropBehind) {
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return notRead<platform::Sha256Digest>(opened);
    StageRead<platform::Sha256Digest> read;
    ContentHasher::OpenFileDigest digest;
    try {
        digest =
            ContentHasher::fullHashOfOpenFile(opened.fd.get(), candidate.url.path(), dropBehind);
    } catch (const ContentHasher::HasherError& error) {
        read.error = error.description();
        return read;
    }
    // Written while it was read: the digest may mix old and new bytes.
    std::string error;
    if (digest.bytesRead != candidate.size ||
        checkOpenFile(opened.fd.get(), candidate, error) != StageReadOutcome::read)
        return changed<platform::Sha256Digest>();
    read.outcome = StageReadOutcome::read;
    read.value = digest.digest;
    return read;
}

void dropCachedPages(const DuplicateCandidate& candidate) {
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome == StageReadOutcome::read)
        ::posix_fadvise(opened.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace brivane
