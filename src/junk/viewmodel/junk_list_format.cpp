/*
 * Writes an integer as the default ICU locale groups and prints it, and falls back to plain
 * std::to_string digits when the formatter could not be created without error.
 */
#include "junk/viewmodel/junk_list_format.h"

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

}  // namespace brivane
