/*
 * Creates, reads and prints 16-byte identifiers. Random ones are cut from a block of secure bytes
 * kept by each thread, then stamped with version and variant bits. Text maps two hex digits to
 * each byte, in order, with the high half first.
 */
#include "platform/core/uuid.h"

#include <algorithm>

#include "platform/core/hex_digit.h"
#include "platform/core/random.h"

namespace brivane::platform {

namespace {

constexpr std::size_t kTextLength = 36;

bool isHyphenOffset(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

Uuid Uuid::random() {
    // Scan trees need one identifier per node, 100,000 at a time; one kernel call per
    // identifier was most of the cost, so each thread reads the secure source in blocks.
    constexpr std::size_t kPerBlock = 256;
    thread_local std::vector<std::uint8_t> block;
    // Starts as if the block were used up, so a thread's first call fetches one. If that fetch
    // throws, the count is unchanged and the next call tries again.
    thread_local std::size_t used = kPerBlock;
    if (used == kPerBlock) {
        block = secureRandomBytes(kPerBlock * 16);
        used = 0;
    }
    Bytes bytes{};
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(used * 16), 16, bytes.begin());
    ++used;
    // Only the high half changes: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits change: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != kTextLength)
        return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < kTextLength;) {
        if (isHyphenOffset(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexDigitValue(text[i]);
        // Stays in range: the groups have 8, 4, 4, 4 and 12 digits, all even, so the last pair
        // starts at offset 34. The 32 digits fill exactly 16 bytes.
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenOffset(i + 1))
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::string() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kTextLength);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // These count bytes, not characters: byte 6 follows 12 digits and one hyphen, so its
        // hyphen lands at text offset 13.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes_[i] >> 4];
        text += kDigits[bytes_[i] & 0x0F];
    }
    return text;
}

bool Uuid::isNil() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace brivane::platform

std::size_t std::hash<brivane::platform::Uuid>::operator()(
    const brivane::platform::Uuid& uuid) const noexcept {
    // The bytes are random already; fold them into one word.
    std::size_t h = 0;
    // Order counts: after two bytes, 1 then 2 gives 133, while 2 then 1 gives 263. Overflow wraps,
    // as the type is unsigned.
    for (std::uint8_t b : uuid.bytes())
        h = h * 131 + b;
    return h;
}
