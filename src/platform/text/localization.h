// Localized texts: `L(key, englishDefault)` looks the key up in Localizable.json of
// the main bundle's resources (one object of key -> text). A missing key, a value
// that is not a text, and a missing or unreadable file all give the English default.
//
// A text that names a count has plural forms: its value is then an object of forms,
// {"one": "%lld item", "other": "%lld items"}, chosen by the count (`Lp`). A plain text
// serves every count; a missing "one" falls back to "other", which `L` also gives.
#pragma once

#include <cstdint>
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

// The plural form for this count: "one" for 1, "other" for any other count (the English
// rule, which the tables' languages share until one needs more forms).
std::string Lp(std::string_view key, std::int64_t count, std::string_view englishOne,
               std::string_view englishOther);

// The plural form filled in, the count first among the arguments:
// Lpf("junk.count", n, "%lld item", "%lld items", n).
template <typename... Args>
std::string Lpf(std::string_view key, std::int64_t count, std::string_view englishOne,
                std::string_view englishOther, const Args&... args) {
    return formatString(Lp(key, count, englishOne, englishOther), args...);
}

// Drops the table so the next lookup reads the file again.
void reloadLocalizedStrings();

}  // namespace brivane::platform
