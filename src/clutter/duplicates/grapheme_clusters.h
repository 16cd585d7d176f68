// User-perceived characters (extended grapheme clusters) of a UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane {

std::vector<std::string> graphemeClusters(std::string_view text);
std::size_t graphemeCount(std::string_view text);

}  // namespace brivane
