// Small UTF-8 checks on byte strings: validity, and cutting at a length without
// splitting a character (used where captured output is kept up to a byte cap).
#pragma once

#include <cstddef>
#include <string_view>

namespace brivane::platform {

// The longest prefix of `text` of at most `maxBytes` bytes that does not end inside a
// multi-byte UTF-8 character. Bytes that are not well-formed UTF-8 count one by one.
std::string_view utf8PrefixWithin(std::string_view text, std::size_t maxBytes);

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The byte length of the well-formed character that starts at `offset` (1 for ASCII);
// 0 when none does (a stray byte, a cut or malformed sequence, or `offset` at the end).
std::size_t utf8CharacterLength(std::string_view text, std::size_t offset);

}  // namespace brivane::platform
