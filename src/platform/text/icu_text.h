// UTF-8 to and from ICU's strings, for the text facility's own sources only: the ICU
// headers stay out of every header the rest of the code includes.
#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace brivane::platform::detail {

inline icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace brivane::platform::detail
