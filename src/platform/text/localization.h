// Localized texts: `L(key, englishDefault)` looks the key up in Localizable.json of
// the main bundle's resources (one object of key -> text). A missing key, a value
// that is not a text, and a missing or unreadable file all give the English default.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/format_string.h"

namespace brivane::platform {

// Thread-safe. The table is read on first use and again after the main bundle has
// been replaced (Bundle::setMainForTesting) or reloadLocalizedStrings().
std::string L(std::string_view key, std::string_view englishDefault);

// The localized format filled in: Lf("junk.count", "%lld items", count).
template <typename... Args>
std::string Lf(std::string_view key, std::string_view englishDefault, const Args&... args) {
    return formatString(L(key, englishDefault), args...);
}

// Drops the table so the next lookup reads the file again.
void reloadLocalizedStrings();

}  // namespace brivane::platform
