// Small UTF-8 checks on byte strings: validity, and cutting at a length without
// splitting a character (used where captured output is kept up to a byte cap).
#pragma once

#include <cstddef>
#include <string>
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

// The text with every byte that is not part of a well-formed character spelled out as
// "\xNN" (upper-case hex), so a message that quotes received bytes can still be sent
// as UTF-8. Valid text comes back unchanged.
std::string escapingInvalidUtf8(std::string_view text);
// The same with U+FFFD for each such byte: for reading what a damaged text still says,
// never for naming a file.
std::string repairingInvalidUtf8(std::string_view text);

// A name from disk as it may be drawn in one line: control characters become their
// visible pictures (a line break reads "␊"), and characters that reorder or hide
// text (bidi overrides and isolates, zero-width marks, line and paragraph separators)
// are spelled out as "<U+202E>", so "evil<U+202E>gpj.exe" cannot pass for a picture.
// Bytes that are not well-formed UTF-8 read as U+FFFD. Other text comes back unchanged.
std::string visibleName(std::string_view text);

}  // namespace brivane::platform
