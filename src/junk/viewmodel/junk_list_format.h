// Numbers as the current locale writes them, for the junk messages.
#pragma once

#include <cstdint>
#include <string>

namespace brivane {

// The decimal style with grouping separators: "1,234" in English.
std::string localizedDecimal(std::int64_t value);

}  // namespace brivane
