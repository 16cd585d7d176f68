// Names inside a sentence joined as the current locale writes a list.
#pragma once

#include <string>
#include <vector>

namespace brivane::platform {

// "a and b", "a, b, and c" in English; empty for no items. Without the locale's list
// data the items are joined with ", ".
std::string localizedList(const std::vector<std::string>& items);

}  // namespace brivane::platform
