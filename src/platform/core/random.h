// Random numbers from the kernel's secure source, for identifiers and anything an
// outsider must not guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brivane::platform {

// Throws brivane::Error if the kernel's source cannot be read.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// Uniform in [0, upperBound), without modulo bias. An upper bound of 0 or 1 gives 0.
std::uint64_t secureRandomUniform(std::uint64_t upperBound);

}  // namespace brivane::platform
