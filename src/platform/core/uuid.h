// A 128-bit universally unique identifier. Written as 36 upper-case characters
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); read in either case.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

class Uuid {
  public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier, all zero.
    Uuid() = default;
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier from the secure random source.
    static Uuid random();
    // Exactly 36 characters, hex digits with hyphens at offsets 8, 13, 18 and 23;
    // anything else gives no value.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    const Bytes& bytes() const { return bytes_; }
    bool isNil() const;

    bool operator==(const Uuid&) const = default;
    std::strong_ordering operator<=>(const Uuid&) const = default;

  private:
    Bytes bytes_{};
};

}  // namespace brivane::platform

template <>
struct std::hash<brivane::platform::Uuid> {
    std::size_t operator()(const brivane::platform::Uuid& uuid) const noexcept;
};
