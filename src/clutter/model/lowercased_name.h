// Lower-casing of file names and extensions on the walks' hot path: plain ASCII, which
// nearly every name is, without a trip through the Unicode tables.
#pragma once

#include <string>
#include <string_view>

namespace brivane {

std::string lowercasedName(std::string_view name);

}  // namespace brivane
