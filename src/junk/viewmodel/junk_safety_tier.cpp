/*
 * Gives each safety tier its place in a fixed list, its localized label and its badge colour, and
 * builds the Chinese match words as UTF-8. The words pass from numeric code points through an ICU
 * string, so the source needs no non-ASCII literals. Lists and words live in function-local
 * statics and are handed out by reference, which stays valid while the process runs normally.
 */
#include "junk/viewmodel/junk_safety_tier.h"

#include <unicode/unistr.h>

#include <initializer_list>

#include "platform/text/localization.h"

namespace brivane {

namespace {

// Each scalar is appended as a whole code point, so one above 0xFFFF would become a surrogate pair
// before conversion. Two scalars such as 0x7F13 and 0x5B58 take three UTF-8 bytes each, giving six
// bytes.
std::string fromScalars(std::initializer_list<UChar32> scalars) {
    icu::UnicodeString text;
    for (const UChar32 scalar : scalars)
        text.append(scalar);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// A tier added to the enum must be added here by hand; the compiler does not notice its absence.
const std::vector<JunkSafetyTier>& allJunkSafetyTiers() {
    static const std::vector<JunkSafetyTier> all = {
        JunkSafetyTier::recommended, JunkSafetyTier::rebuildable, JunkSafetyTier::caution,
        JunkSafetyTier::confirm};
    return all;
}

std::string title(JunkSafetyTier tier) {
    // There is no default case, so compilers that check enum switches can report a tier without a
    // label.
    switch (tier) {
        case JunkSafetyTier::recommended:
            return platform::L("junk.cleanup.safety_tier.recommended", "Recommended");
        case JunkSafetyTier::rebuildable:
            return platform::L("junk.cleanup.safety_tier.rebuildable", "Rebuildable");
        case JunkSafetyTier::caution:
            return platform::L("junk.cleanup.safety_tier.caution", "Caution");
        case JunkSafetyTier::confirm:
            return platform::L("junk.cleanup.safety_tier.confirm", "Confirm");
    }
    return {};
}

// The views point at string literals and so never dangle; the digits carry no leading '#'.
std::string_view colorHex(JunkSafetyTier tier) {
    switch (tier) {
        case JunkSafetyTier::recommended:
            return "8DFF8A";
        case JunkSafetyTier::rebuildable:
            return "66D9FF";
        case JunkSafetyTier::caution:
            return "FFD166";
        case JunkSafetyTier::confirm:
            return "FF7AB8";
    }
    return {};
}

// Function-local statics: made once, safely when two threads ask at the same time.
const std::string& chineseCacheKeyword() {
    static const std::string text = fromScalars({0x7F13, 0x5B58});
    return text;
}

const std::string& chineseLogKeyword() {
    static const std::string text = fromScalars({0x65E5, 0x5FD7});
    return text;
}

const std::string& chineseMailKeyword() {
    static const std::string text = fromScalars({0x90AE, 0x4EF6});
    return text;
}

const std::string& chineseDocumentCacheKeyword() {
    static const std::string text = fromScalars({0x6587, 0x6863, 0x7F13, 0x5B58});
    return text;
}

const std::string& chineseXcodeCacheName() {
    // Calling the function, not reading a shared variable, makes sure the cache word exists before
    // it is joined on.
    static const std::string text = "Xcode " + chineseCacheKeyword();
    return text;
}

}  // namespace brivane
