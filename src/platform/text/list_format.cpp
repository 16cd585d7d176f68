/*
 * Writes lists and whole numbers as ICU's default locale does, and falls back to plain text when
 * ICU cannot build a formatter. Texts cross from UTF-8 to ICU's UTF-16 strings and back, and an
 * ICU failure is not reported to the caller. The list formatter is built on each call, while the
 * number formatter is kept per thread until the default locale changes.
 */
#include "platform/text/list_format.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>

namespace brivane::platform {

std::string localizedList(const std::vector<std::string>& items) {
    if (items.empty())
        return {};
    std::vector<icu::UnicodeString> parts;
    parts.reserve(items.size());
    for (const auto& item : items)
        parts.push_back(icu::UnicodeString::fromUTF8(item));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    if (formatter && U_SUCCESS(status)) {
        icu::UnicodeString joined;
        formatter->format(parts.data(), static_cast<int32_t>(parts.size()), joined, status);
        if (U_SUCCESS(status)) {
            std::string out;
            joined.toUTF8String(out);
            return out;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : ", ") + items[i];
    return out;
}

std::string localizedDecimal(std::int64_t value) {
    // One formatter per thread and locale: making one costs far more than formatting.
    thread_local std::string cachedFor;
    thread_local std::unique_ptr<icu::NumberFormat> format;
    icu::Locale locale = icu::Locale::getDefault();
    // ICU names the C locale "en_US_POSIX", which the variant test catches.
    if (std::string_view(locale.getVariant()) == "POSIX" ||
        std::string_view(locale.getName()) == "c" || std::string_view(locale.getName()).empty())
        locale = icu::Locale::getRoot();
    // The root locale's name is empty, just as cachedFor is before the first call, so the null
    // test is what starts the first build. It also retries after a failed one, since cachedFor is
    // set even then.
    if (!format || cachedFor != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> made(icu::NumberFormat::createInstance(locale, status));
        format = U_SUCCESS(status) ? std::move(made) : nullptr;
        cachedFor = locale.getName();
    }
    if (!format)
        return std::to_string(value);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace brivane::platform
