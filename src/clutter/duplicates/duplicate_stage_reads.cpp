#include "clutter/duplicates/duplicate_stage_reads.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>
#include <memory>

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
    read.error = kChangedWhileRead;
    return read;
}

// Small enough that the two buffers of a reader stay few pages, large enough that a
// read costs little beside its copy.
constexpr std::size_t kCompareChunk = 256 * 1024;

// Two chunk buffers per worker thread, reused for every comparison.
std::uint8_t* compareBuffer(int which) {
    thread_local const std::unique_ptr<std::uint8_t[]> buffers(new std::uint8_t[2 * kCompareChunk]);
    return buffers.get() + static_cast<std::size_t>(which) * kCompareChunk;
}

struct StageContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct StateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

void releaseRead(const platform::PageCache& cache, int fd,
                 const std::vector<platform::PageRange>* uncached, std::int64_t offset,
                 std::int64_t length) {
    if (!uncached || uncached->empty())
        return;
    for (const platform::PageRange& range :
         platform::intersect(*uncached, platform::wholePages({offset, length})))
        cache.release(fd, range);
}

}  // namespace

bool isUnchanged(const DuplicateCandidate& candidate, const FileStatus& status) {
    return status.isRegularFile && status.identity == candidate.identity &&
           status.logicalSize == candidate.size && status.dates.modifiedAt == candidate.modifiedAt;
}

StageRead<std::uint64_t> readHeadKey(const DuplicateCandidate& candidate,
                                     const platform::PageCache& cache,
                                     std::vector<platform::PageRange>& uncached) {
    uncached.clear();
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return notRead<std::uint64_t>(opened);
    // Looked at before the first byte is read: what is out of the cache now is what the
    // scan may bring in. Without an answer nothing is taken as the scan's.
    if (auto pages = cache.uncachedPages(opened.fd.get(), candidate.size))
        uncached = std::move(*pages);
    // Only the head: no read-ahead into pages the scan may never need.
    if (!uncached.empty())
        platform::adviseFileAccess(opened.fd.get(), platform::FileAccess::random);
    std::uint8_t* const head = compareBuffer(0);
    const auto length =
        static_cast<std::size_t>(std::min(ContentHasher::sampleLength, candidate.size));
    StageRead<std::uint64_t> read;
    const ssize_t count = ContentHasher::readAt(opened.fd.get(), head, length, 0);
    if (count < 0) {
        read.error = failureText(candidate, errno);
        return read;
    }
    if (static_cast<std::size_t>(count) != length)
        return changed<std::uint64_t>();
    read.outcome = StageReadOutcome::read;
    read.value = XXH3_64bits(head, length);
    return read;
}

StageRead<SampledKey> readTailKey(const DuplicateCandidate& candidate,
                                  const std::vector<platform::PageRange>& uncached) {
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return notRead<SampledKey>(opened);
    if (!uncached.empty())
        platform::adviseFileAccess(opened.fd.get(), platform::FileAccess::random);
    std::uint8_t* const tail = compareBuffer(0);
    const std::int64_t from =
        std::max<std::int64_t>(0, candidate.size - ContentHasher::sampleLength);
    const auto length = static_cast<std::size_t>(candidate.size - from);
    StageRead<SampledKey> read;
    const ssize_t count = ContentHasher::readAt(opened.fd.get(), tail, length, from);
    if (count < 0) {
        read.error = failureText(candidate, errno);
        return read;
    }
    if (static_cast<std::size_t>(count) != length)
        return changed<SampledKey>();
    const XXH128_hash_t hash = XXH3_128bits(tail, length);
    read.value = {hash.low64, hash.high64};
    read.outcome = StageReadOutcome::read;
    return read;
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

Comparison compareWithRepresentative(const ComparedFile& representative,
                                     std::span<const ComparedFile> members, bool digest,
                                     bool onlyComparison, const platform::PageCache& cache) {
    Comparison comparison;
    comparison.members.resize(members.size());
    const DuplicateCandidate& rep = *representative.candidate;
    // Notes what is out of the cache before the first read; a file read in more than
    // one chunk from the disk is read ahead.
    const auto prepare = [&](int fd, const ComparedFile& file) {
        if (!file.uncached)
            return;
        if (file.look) {
            file.uncached->clear();
            if (auto pages = cache.uncachedPages(fd, file.candidate->size))
                *file.uncached = std::move(*pages);
        }
        if (!file.uncached->empty() &&
            file.candidate->size > static_cast<std::int64_t>(kCompareChunk))
            platform::adviseFileAccess(fd, platform::FileAccess::sequential);
    };
    OpenedCandidate opened = openCandidate(rep);
    comparison.representative = opened.outcome;
    comparison.error = std::move(opened.error);
    if (opened.outcome != StageReadOutcome::read)
        return comparison;

    struct Live {
        platform::UniqueFd fd;
        bool open = false;
        std::unique_ptr<XXH3_state_t, StateDeleter> rest;  // once it differs
    };
    std::vector<Live> live(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        OpenedCandidate member = openCandidate(*members[i].candidate);
        ComparedMember& result = comparison.members[i];
        if (member.outcome != StageReadOutcome::read) {
            result.outcome = member.outcome == StageReadOutcome::changed ? CompareOutcome::changed
                                                                         : CompareOutcome::failed;
            result.error = std::move(member.error);
            continue;
        }
        prepare(member.fd.get(), members[i]);
        live[i].fd = std::move(member.fd);
        live[i].open = true;
        result.outcome = CompareOutcome::equal;
    }
    prepare(opened.fd.get(), representative);

    std::unique_ptr<EVP_MD_CTX, StageContextDeleter> context;
    if (digest) {
        context.reset(EVP_MD_CTX_new());
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
            throw std::bad_alloc();
    }
    std::uint8_t* const repChunk = compareBuffer(0);
    std::uint8_t* const memberChunk = compareBuffer(1);
    const auto failRepresentative = [&](StageReadOutcome outcome, std::string error) {
        comparison.representative = outcome;
        comparison.error = std::move(error);
        for (std::size_t i = 0; i < members.size(); ++i) {
            ComparedMember& result = comparison.members[i];
            if (result.outcome == CompareOutcome::equal ||
                result.outcome == CompareOutcome::different)
                result = {};
        }
        return comparison;
    };
    for (std::int64_t offset = 0; offset < rep.size;) {
        const auto length =
            static_cast<std::size_t>(std::min<std::int64_t>(kCompareChunk, rep.size - offset));
        const ssize_t count = ContentHasher::readAt(opened.fd.get(), repChunk, length, offset);
        if (count < 0)
            return failRepresentative(StageReadOutcome::failed, failureText(rep, errno));
        if (static_cast<std::size_t>(count) != length)
            return failRepresentative(StageReadOutcome::changed, kChangedWhileRead);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!live[i].open)
                continue;
            ComparedMember& result = comparison.members[i];
            const DuplicateCandidate& member = *members[i].candidate;
            const ssize_t got =
                ContentHasher::readAt(live[i].fd.get(), memberChunk, length, offset);
            if (got < 0 || static_cast<std::size_t>(got) != length) {
                result.outcome = got < 0 ? CompareOutcome::failed : CompareOutcome::changed;
                result.error = got < 0 ? failureText(member, errno) : kChangedWhileRead;
                // To the end: the system may have read ahead of the failed read.
                releaseRead(cache, live[i].fd.get(), members[i].uncached, 0, member.size);
                live[i] = {};
                continue;
            }
            if (result.outcome == CompareOutcome::equal &&
                std::memcmp(repChunk, memberChunk, length) != 0) {
                result.outcome = CompareOutcome::different;
                result.rest.from = offset;
                live[i].rest.reset(XXH3_createState());
                if (!live[i].rest)
                    throw std::bad_alloc();
                XXH3_128bits_reset(live[i].rest.get());
            }
            if (live[i].rest)
                XXH3_128bits_update(live[i].rest.get(), memberChunk, length);
            releaseRead(cache, live[i].fd.get(), members[i].uncached, offset,
                        static_cast<std::int64_t>(length));
        }
        std::size_t equal = 0;
        std::size_t keyed = 0;  // different, still read for the key of the rest
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (live[i].open)
                (comparison.members[i].outcome == CompareOutcome::equal ? equal : keyed) += 1;
        }
        // Hashed after the comparison, so bytes that no longer prove a copy are not hashed.
        if (context && onlyComparison && equal == 0)
            context.reset();
        if (context)
            EVP_DigestUpdate(context.get(), repChunk, length);
        if (onlyComparison)
            releaseRead(cache, opened.fd.get(), representative.uncached, offset,
                        static_cast<std::int64_t>(length));
        offset += static_cast<std::int64_t>(length);
        if (onlyComparison && equal == 0 && keyed <= 1 && offset < rep.size) {
            // Nothing left to learn from the rest. What the system read ahead of the
            // last read goes back with the pages never read.
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (live[i].open)
                    releaseRead(cache, live[i].fd.get(), members[i].uncached, offset,
                                rep.size - offset);
            }
            releaseRead(cache, opened.fd.get(), representative.uncached, offset, rep.size - offset);
            break;
        }
    }
    // A file written while it was read gets a new modification date, which the groups
    // are checked against before they are made.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (live[i].open && live[i].rest) {
            const XXH128_hash_t hash = XXH3_128bits_digest(live[i].rest.get());
            comparison.members[i].rest.low = hash.low64;
            comparison.members[i].rest.high = hash.high64;
        }
    }
    if (context) {
        platform::Sha256Digest bytes{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context.get(), bytes.data(), &length);
        comparison.digest = bytes;
    }
    return comparison;
}

void giveBackPages(const DuplicateCandidate& candidate, const platform::PageCache& cache,
                   const std::vector<platform::PageRange>& uncached,
                   const std::vector<platform::PageRange>& ranges) {
    if (uncached.empty() || ranges.empty())
        return;
    OpenedCandidate opened = openCandidate(candidate);
    if (opened.outcome != StageReadOutcome::read)
        return;
    for (const platform::PageRange& range : ranges)
        releaseRead(cache, opened.fd.get(), &uncached, range.offset, range.length);
}

}  // namespace brivane
