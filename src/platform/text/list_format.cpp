#include "platform/text/list_format.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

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

}  // namespace brivane::platform
