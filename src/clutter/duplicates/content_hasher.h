// SHA-256 of a file's bytes, whole or sampled (at most the first and the last 64 KiB),
// so the duplicate finders can prove equal content and cheaply split equal sizes first.
// Pure functions of the file; safe on many threads at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/core/digest.h"
#include "platform/core/error.h"
#include "platform/core/file_url.h"

namespace brivane {

class ContentHasher {
  public:
    class HasherError : public Error {
      public:
        enum class Kind { readFailed, fileTooSmall };

        static HasherError readFailed(std::string underlying);
        static HasherError fileTooSmall();

        Kind kind() const { return kind_; }
        // The platform's description of a read failure; empty for fileTooSmall.
        const std::string& underlying() const { return underlying_; }

      private:
        HasherError(Kind kind, std::string description, std::string underlying);
        Kind kind_;
        std::string underlying_;
    };

    static constexpr std::int64_t minimumSampledSize = 16 * 1024;
    static constexpr std::int64_t sampleLength = 64 * 1024;
    static constexpr std::size_t fullHashChunkSize = 1024 * 1024;
    static_assert(fullHashChunkSize >= 2 * sampleLength);

    // Every byte, read in 1 MiB chunks. Throws HasherError (readFailed).
    static platform::Sha256Digest fullHash(const platform::FileURL& url);
    // Up to `size` bytes from the start when `size` is at most 128 KiB (the whole file),
    // otherwise the first 64 KiB followed by the 64 KiB that end at `size`. `size` is the
    // one the caller listed; the file is not asked again. Throws HasherError.
    static platform::Sha256Digest sampledHash(const platform::FileURL& url, std::int64_t size);

    // Pieces of the same work on a file the caller opened and checked, for callers that
    // read one file in several steps. `path` only names the file in errors.

    // Reads up to `length` bytes at `offset`, short only at the end of the file. Returns
    // the count read, or -1 with errno set.
    static ssize_t readAt(int fd, std::uint8_t* buffer, std::size_t length, off_t offset);
    // The bytes the sampled hash covers, in a buffer of this thread that its next read
    // overwrites. Throws HasherError (readFailed); no size rule applies.
    static std::span<const std::uint8_t> readSampledBytes(int fd, const std::string& path,
                                                          std::int64_t size);
};

}  // namespace brivane
