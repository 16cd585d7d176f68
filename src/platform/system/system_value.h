// Named system values of the kind sysctl answers ("hw.optional.arm64"), read as 32-bit
// integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane::platform {

// The value, or none when the system has no value of that name. This platform has none
// of the hardware feature values ("hw.optional.*"), so they are all absent here.
std::optional<std::int32_t> systemInt32Value(std::string_view name);

}  // namespace brivane::platform
