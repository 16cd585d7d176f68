/*
 * Computes SHA-256 digests of memory and of files through OpenSSL's EVP interface, and writes
 * bytes as hex. Each digest uses a fresh context that is fed and then finished once. Files are
 * read in chunks, so memory use depends on the chunk size and not on the file's length; open and
 * read errors come back as text in the result instead of being thrown.
 */
#include "platform/core/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/errno_text.h"

namespace brivane::platform {

namespace {

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

DigestContext newSha256Context() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
    return context;
}

// Finishing closes the context: it takes no more data unless it is initialised again.
Sha256Digest finish(EVP_MD_CTX* context) {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest.data(), &length);
    return digest;
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    auto context = newSha256Context();
    EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    return finish(context.get());
}

Sha256Digest sha256(std::string_view bytes) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The high half of each byte comes first, so 0x3A becomes "3a" and a 32-byte digest gives 64
// characters.
std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

FileDigest sha256OfFile(const std::string& path, std::size_t chunkSize) {
    const auto failure = [&](int error) {
        return FileDigest{std::nullopt, "Cannot read " + path + ": " + errnoText(error)};
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    auto context = newSha256Context();
    // A chunk size of zero selects the default; an empty buffer would make `read` return 0, which
    // the loop takes for the end of the file.
    std::vector<std::uint8_t> chunk(chunkSize == 0 ? kFileDigestChunkSize : chunkSize);
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any data arrived, so the same read is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Saved first because `close` may overwrite `errno`.
            const int error = errno;
            ::close(fd);
            return failure(error);
        }
        if (count == 0)
            break;
        // A read may return less than a full chunk, so only the `count` bytes just read are
        // hashed; the rest of the buffer may hold older data.
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count));
    }
    ::close(fd);
    return FileDigest{finish(context.get()), {}};
}

}  // namespace brivane::platform
