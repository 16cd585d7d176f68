#include "clutter/duplicates/content_hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"

namespace brivane {

namespace {

std::string readFailureText(const std::string& path, int error) {
    return "Cannot read " + path + ": " + platform::errnoText(error);
}

// Reads up to `length` bytes at `offset` into `buffer`, short only at the end of the
// file. Returns the count read, or -1 with errno set.
ssize_t readAt(int fd, std::uint8_t* buffer, std::size_t length, off_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count =
            ::pread(fd, buffer + done, length - done, offset + static_cast<off_t>(done));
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

}  // namespace

ContentHasher::HasherError::HasherError(Kind kind, std::string description, std::string underlying)
    : Error(description), kind_(kind), underlying_(std::move(underlying)) {}

ContentHasher::HasherError ContentHasher::HasherError::readFailed(std::string underlying) {
    return HasherError(Kind::readFailed, underlying, underlying);
}

ContentHasher::HasherError ContentHasher::HasherError::fileTooSmall() {
    return HasherError(Kind::fileTooSmall, "The file is too small to sample.", {});
}

platform::Sha256Digest ContentHasher::fullHash(const platform::FileURL& url) {
    platform::FileDigest digest = platform::sha256OfFile(url.path());
    if (!digest)
        throw HasherError::readFailed(digest.error);
    return *digest.digest;
}

platform::Sha256Digest ContentHasher::sampledHash(const platform::FileURL& url, std::int64_t size) {
    if (size < minimumSampledSize)
        throw HasherError::fileTooSmall();
    const std::string& path = url.path();
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw HasherError::readFailed(readFailureText(path, errno));

    const bool whole = size <= 2 * sampleLength;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(whole ? size : 2 * sampleLength));
    std::size_t filled = 0;
    const auto readInto = [&](std::size_t length, off_t offset) {
        const ssize_t count = readAt(fd.get(), bytes.data() + filled, length, offset);
        if (count < 0)
            throw HasherError::readFailed(readFailureText(path, errno));
        filled += static_cast<std::size_t>(count);
    };
    if (whole) {
        readInto(bytes.size(), 0);
    } else {
        readInto(static_cast<std::size_t>(sampleLength), 0);
        readInto(static_cast<std::size_t>(sampleLength), static_cast<off_t>(size - sampleLength));
    }
    return platform::sha256(std::span<const std::uint8_t>(bytes.data(), filled));
}

}  // namespace brivane
