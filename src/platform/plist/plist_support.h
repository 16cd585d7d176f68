// Helpers the property-list readers and writers share: text encodings, dates, numbers,
// base64 and the nesting guard. Internal to the plist files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist/plist.h"

namespace brivane::platform::plist_detail {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Decodes one character at `pos` and advances; false (pos unchanged) when malformed.
bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint);
// Appends a scalar value (not a surrogate, at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);
// UTF-16 code units to UTF-8; unpaired surrogates throw PlistError.
std::string utf16ToUtf8(const std::vector<char16_t>& units);
// UTF-16 bytes (big- or little-endian) to UTF-8; odd lengths and unpaired surrogates throw.
std::string utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
// UTF-8 to UTF-16 code units; malformed UTF-8 throws PlistError.
std::vector<char16_t> utf8ToUtf16(std::string_view text);

// "2024-01-02T03:04:05Z" (an optional fraction is accepted on reading). Writing gives the
// whole second the date falls in, and throws PlistError past the four-digit years.
PlistDate parseIsoDate(std::string_view text);
std::string formatIsoDate(PlistDate date);

// Shortest text that reads back as the same double; "nan", "+infinity", "-infinity".
std::string formatReal(double value);
// Throws PlistError unless the whole text is a number.
double parseReal(std::string_view text);
// Decimal (or 0x hexadecimal) integer from -2^63 to 2^64 - 1; throws PlistError.
PlistInteger parseInteger(std::string_view text);

std::string encodeBase64(const PlistData& data);
// Ignores whitespace; throws PlistError on any other stray character.
PlistData decodeBase64(std::string_view text);

std::string_view trimAsciiWhitespace(std::string_view text);
bool isAsciiWhitespace(char c);

// Counts nesting of arrays and dictionaries; throws PlistError past the limit.
class DepthGuard {
  public:
    DepthGuard(std::size_t& depth, std::size_t maxDepth);
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    std::size_t& depth_;
};

}  // namespace brivane::platform::plist_detail
