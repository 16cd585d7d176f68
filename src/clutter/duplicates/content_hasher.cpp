/*
 * Computes SHA-256 digests of files, either over all bytes or over a sample from both ends. Both
 * paths open the file themselves, read into one buffer owned by the calling thread and turn a
 * failed open or read into a HasherError carrying the system's text. As that buffer is shared, a
 * span from readSampledBytes is valid only until the same thread hashes or samples again, by
 * fullHash too.
 */
#include "clutter/duplicates/content_hasher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/page_cache.h"

namespace brivane {

namespace {

std::string readFailureText(const std::string& path, int error) {
    return "Cannot read " + path + ": " + platform::errnoText(error);
}

// One read buffer per worker thread, reused for every file: the search hashes thousands
// of files, and a fresh (zeroed) megabyte for each would cost more than the reading.
std::uint8_t* threadBuffer() {
    thread_local const std::unique_ptr<std::uint8_t[]> buffer(
        new std::uint8_t[ContentHasher::fullHashChunkSize]);
    return buffer.get();
}

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// Loops because pread may return fewer bytes than asked before the end of the file. It takes an
// explicit offset and leaves the descriptor's own position alone, so callers can read head and
// tail in whatever order they like.
ssize_t ContentHasher::readAt(int fd, std::uint8_t* buffer, std::size_t length, off_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count =
            ::pread(fd, buffer + done, length - done, offset + static_cast<off_t>(done));
        // A signal interrupted the call before it read anything; the same range is asked for
        // again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

ContentHasher::HasherError::HasherError(Kind kind, std::string description, std::string underlying)
    : Error(description), kind_(kind), underlying_(std::move(underlying)) {}

ContentHasher::HasherError ContentHasher::HasherError::readFailed(std::string underlying) {
    return HasherError(Kind::readFailed, underlying, underlying);
}

ContentHasher::HasherError ContentHasher::HasherError::fileTooSmall() {
    return HasherError(Kind::fileTooSmall, "The file is too small to sample.", {});
}

platform::Sha256Digest ContentHasher::fullHash(const platform::FileURL& url) {
    const std::string& path = url.path();
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The error text is built from errno before the exception unwinds the stack, so closing the
    // descriptor cannot change it first.
    if (!fd)
        throw HasherError::readFailed(readFailureText(path, errno));
    platform::adviseFileAccess(fd.get(), platform::FileAccess::sequential);
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // A digest context that cannot be set up is reported as lack of memory, not as a HasherError,
    // so callers that catch only HasherError let it through.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    std::uint8_t* buffer = threadBuffer();
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, fullHashChunkSize);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw HasherError::readFailed(readFailureText(path, errno));
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(count));
    }
    platform::Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return digest;
}

platform::Sha256Digest ContentHasher::sampledHash(const platform::FileURL& url, std::int64_t size) {
    // Checked before the open: a listed size under 16 KiB throws fileTooSmall even when the file
    // is missing.
    if (size < minimumSampledSize)
        throw HasherError::fileTooSmall();
    const std::string& path = url.path();
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw HasherError::readFailed(readFailureText(path, errno));
    return platform::sha256(readSampledBytes(fd.get(), path, size));
}

std::span<const std::uint8_t> ContentHasher::readSampledBytes(int fd, const std::string& path,
                                                              std::int64_t size) {
    std::uint8_t* bytes = threadBuffer();
    std::size_t filled = 0;
    // Appends at `filled`, which advances by the bytes really read. If the file shrank, the span
    // is shorter and holds no stale bytes of an earlier file.
    const auto readInto = [&](std::size_t length, off_t offset) {
        const ssize_t count = readAt(fd, bytes + filled, length, offset);
        if (count < 0)
            throw HasherError::readFailed(readFailureText(path, errno));
        filled += static_cast<std::size_t>(count);
    };
    if (size <= 0) {
        // Nothing to read.
    } else if (size <= 2 * sampleLength) {
        readInto(static_cast<std::size_t>(size), 0);
    } else {
        readInto(static_cast<std::size_t>(sampleLength), 0);
        // Beyond 128 KiB the two samples cannot overlap. For a size of 200000 they cover bytes 0
        // to 65535 and 134464 to 199999, 131072 bytes together, which fits the 1 MiB buffer.
        readInto(static_cast<std::size_t>(sampleLength), static_cast<off_t>(size - sampleLength));
    }
    return {bytes, filled};
}

}  // namespace brivane
