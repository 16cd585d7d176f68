#include "platform/core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/errno_text.h"
#include "platform/core/error.h"

namespace brivane::platform {

namespace {

void fill(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        // Blocks only until the kernel's pool is first initialised, early at boot.
        const ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error("The secure random source is unavailable: " + errnoText(errno));
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
}

}  // namespace

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    fill(bytes.data(), count);
    return bytes;
}

std::uint64_t secureRandomUniform(std::uint64_t upperBound) {
    if (upperBound <= 1)
        return 0;
    // Values below 2^64 mod upperBound would make the low results more likely.
    const std::uint64_t threshold = (0 - upperBound) % upperBound;
    for (;;) {
        std::uint64_t value = 0;
        fill(reinterpret_cast<std::uint8_t*>(&value), sizeof value);
        if (value >= threshold)
            return value % upperBound;
    }
}

}  // namespace brivane::platform
