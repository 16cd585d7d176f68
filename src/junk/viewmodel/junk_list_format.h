// Numbers and lists as the current locale writes them, for the junk messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane {

// The decimal style with grouping separators: "1,234" in English.
std::string localizedDecimal(std::int64_t value);
// "a and b", "a, b, and c" in English; the items as they are when the locale has no
// list data.
std::string localizedList(const std::vector<std::string>& items);

}  // namespace brivane
