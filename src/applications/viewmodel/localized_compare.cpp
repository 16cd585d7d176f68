#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "applications/viewmodel/applications_vocabulary.h"
#include "platform/dispatch/concurrent_perform.h"

namespace brivane {

namespace {

// One collator for the process, frozen so threads may share it.
const icu::Collator* collator() {
    static const std::unique_ptr<icu::Collator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale stands for no language at all: ICU would order it as ASCII
        // ("Zeta" before "alpha"); the root order is what such a user expects.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX" ||
            std::string_view(locale.getName()) == "c")
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::TERTIARY);
        return made;
    }();
    return instance.get();
}

}  // namespace

int localizedCompare(std::string_view a, std::string_view b) {
    const icu::Collator* coll = collator();
    if (coll == nullptr)
        return a < b ? -1 : (b < a ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    const auto result =
        coll->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return a < b ? -1 : (b < a ? 1 : 0);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string localizedSortKey(std::string_view text) {
    const icu::Collator* coll = collator();
    if (coll == nullptr)
        return std::string(text);
    // Short ASCII names, the usual case, go through buffers on the stack: one allocation
    // per key, for the key itself.
    constexpr std::size_t kStackUnits = 256;
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && text.size() < kStackUnits) {
        UChar units[kStackUnits];
        for (std::size_t i = 0; i < text.size(); ++i)
            units[i] = static_cast<UChar>(text[i]);
        uint8_t bytes[kStackUnits * 4 + 32];
        const int32_t length = coll->getSortKey(units, static_cast<int32_t>(text.size()), bytes,
                                                static_cast<int32_t>(sizeof bytes));
        if (length > 0 && length <= static_cast<int32_t>(sizeof bytes)) {
            std::string_view key(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(length));
            while (!key.empty() && key.back() == '\0')
                key.remove_suffix(1);  // the terminator
            return std::string(key);
        }
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // One pass in the common case: a guess that holds most keys, and a second call only
    // when the key is longer (a long list spends most of its first name sort here).
    std::string key(static_cast<std::size_t>(unicode.length()) * 4 + 32, '\0');
    int32_t length = coll->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()),
                                      static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.assign(static_cast<std::size_t>(length), '\0');
        length = coll->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    key.resize(static_cast<std::size_t>(std::max(length, 0)));
    while (!key.empty() && key.back() == '\0')
        key.pop_back();  // the terminator
    return key;
}

std::vector<std::string> localizedSortKeys(std::size_t count,
                                           const std::function<std::string(std::size_t)>& textAt) {
    std::vector<std::string> keys(count);
    // Chunks big enough that handing one to a thread costs little beside collating it.
    constexpr std::size_t kChunk = 4096;
    platform::concurrentPerformAbove(1, (count + kChunk - 1) / kChunk, [&](std::size_t chunk) {
        const std::size_t end = std::min(count, (chunk + 1) * kChunk);
        for (std::size_t i = chunk * kChunk; i < end; ++i)
            keys[i] = localizedSortKey(textAt(i));
    });
    return keys;
}

const ApplicationsReport& emptyApplicationsReport() {
    static const ApplicationsReport empty = [] {
        ApplicationsReport report;
        report.generatedAt = kDistantPast;
        return report;
    }();
    return empty;
}

}  // namespace brivane
