// Texts as the platform writes values for debugging: a string in double quotes with
// quote, backslash and control characters escaped, and a list as "[\"a\", \"b\"]".
// Audit actions and policy messages quote request values this way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane {

// "\"" + text + "\"", with \" \\ \n \r \t \0 and \u{hex} for other control characters.
std::string debugQuoted(std::string_view text);

// "[" + each element debugQuoted, separated by ", " + "]"; "[]" when empty.
std::string debugList(const std::vector<std::string>& elements);

}  // namespace brivane
