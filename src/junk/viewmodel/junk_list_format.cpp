#include "junk/viewmodel/junk_list_format.h"

#include <unicode/listformatter.h>
#include <unicode/numfmt.h>

#include <memory>

namespace brivane {

std::string localizedDecimal(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (format && U_SUCCESS(status)) {
        icu::UnicodeString text;
        format->format(static_cast<int64_t>(value), text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }
    return std::to_string(value);
}

std::string localizedList(const std::vector<std::string>& items) {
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

}  // namespace brivane
