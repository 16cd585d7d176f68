// SHA-256 of bytes and of files, and the lower-case hex form of a digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brivane::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// Lower-case hex, two characters a byte.
std::string toHex(std::span<const std::uint8_t> bytes);

// The digest of a file, or why it could not be read.
struct FileDigest {
    std::optional<Sha256Digest> digest;
    std::string error;  // "Cannot read <path>: <reason>" when there is no digest

    explicit operator bool() const { return digest.has_value(); }
};

inline constexpr std::size_t kFileDigestChunkSize = 1024 * 1024;

// Reads the file in chunks, so a large file never sits in memory whole.
FileDigest sha256OfFile(const std::string& path, std::size_t chunkSize = kFileDigestChunkSize);

}  // namespace brivane::platform
