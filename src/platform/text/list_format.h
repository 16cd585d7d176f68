// Lists and counts inside a sentence, written as the current locale writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::platform {

// "a and b", "a, b, and c" in English; empty for no items. Without the locale's list
// data the items are joined with ", ".
std::string localizedList(const std::vector<std::string>& items);

// A whole number with the locale's grouping: "1,234" in English, "1.234" in German. The C
// and POSIX locales name no language, so they get the root format ("1,234") rather than
// none: a count in a sentence is always grouped.
std::string localizedDecimal(std::int64_t value);

}  // namespace brivane::platform
