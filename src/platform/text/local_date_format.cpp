/*
 * Turns a locale, a time zone and a skeleton or pattern into a reusable ICU date formatter. A
 * skeleton is first resolved to the locale's own pattern and then takes the same path as a fixed
 * pattern, so zone lookup, pattern check and construction happen in one place. Bad settings and
 * patterns throw while the formatter is being made. Copies of a formatter share one Impl, whose
 * mutex lets one thread at a time format.
 */
#include "platform/text/local_date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <mutex>
#include <utility>

#include "platform/core/error.h"
#include "platform/text/icu_text.h"

namespace brivane::platform {
namespace {

using detail::fromUtf8;
using detail::toUtf8;

// A "-" decides how the name is read: "de-DE" is parsed as a language tag and throws when
// malformed, while "en_US" goes to ICU as a locale name, with no error check here.
icu::Locale localeFor(const DateFormatSettings& settings) {
    if (settings.locale.empty())
        return icu::Locale::getDefault();
    if (settings.locale.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(settings.locale, status);
        if (U_FAILURE(status) || tagged.isBogus())
            throw Error("Invalid locale \"" + settings.locale + "\"");
        return tagged;
    }
    return icu::Locale::createFromName(settings.locale.c_str());
}

std::unique_ptr<icu::TimeZone> timeZoneFor(const DateFormatSettings& settings) {
    if (settings.timeZone.empty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(fromUtf8(settings.timeZone)));
    // ICU answers an unknown name with a zone of its own rather than an error.
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV))
        throw Error("Unknown time zone \"" + settings.timeZone + "\"");
    return zone;
}

// Milliseconds since 1970, rounded down also before it.
UDate toUDate(WallTime time) {
    // A plain cast would round toward zero: 1.5 ms before 1970 must give -2, not -1.
    return static_cast<UDate>(
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

struct LocalDateFormatter::Impl {
    // Set in fromPattern before the Impl is shared and not changed afterwards, so pattern() reads
    // it without the mutex.
    std::string pattern;
    std::mutex mutex;  // an ICU formatter is not safe for concurrent use
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

LocalDateFormatter::LocalDateFormatter(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalDateFormatter LocalDateFormatter::fromPattern(std::string_view pattern,
                                                   const DateFormatSettings& settings) {
    // Looked up first, so an unknown zone throws before the pattern is looked at.
    std::unique_ptr<icu::TimeZone> zone = timeZoneFor(settings);
    UErrorCode status = U_ZERO_ERROR;
    auto formatter =
        std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), localeFor(settings), status);
    if (U_SUCCESS(status)) {
        // Letters no field stands for are only found when formatting.
        icu::UnicodeString trial;
        // Only the status of this trial counts. The text is dropped, so it does not matter that
        // the requested zone is not set yet.
        formatter->format(UDate(0), trial, nullptr, status);
    }
    if (U_FAILURE(status))
        throw Error("Invalid date pattern \"" + std::string(pattern) +
                    "\": " + u_errorName(status));
    // The formatter takes ownership of the raw pointer, hence release(): keeping it in the
    // unique_ptr as well would delete the zone twice.
    formatter->adoptTimeZone(zone.release());
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->formatter = std::move(formatter);
    return LocalDateFormatter(std::move(impl));
}

LocalDateFormatter LocalDateFormatter::fromSkeleton(std::string_view skeleton,
                                                    const DateFormatSettings& settings) {
    const icu::Locale locale = localeFor(settings);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString best;
    if (U_SUCCESS(status))
        best = generator->getBestPattern(fromUtf8(skeleton), status);
    // An empty pattern is refused like an ICU error, since a formatter made from it would print
    // nothing.
    if (U_FAILURE(status) || best.isEmpty()) {
        throw Error("Invalid date skeleton \"" + std::string(skeleton) +
                    "\": " + u_errorName(status));
    }
    // The settings go along unchanged: fromPattern derives the same locale from them again and
    // applies the time zone, which has not been checked up to here.
    return fromPattern(toUtf8(best), settings);
}

std::string LocalDateFormatter::format(WallTime time) const {
    icu::UnicodeString text;
    {
        UErrorCode status = U_ZERO_ERROR;  // the pattern was tried when it was made
        // Held for the ICU call alone; the result is a local string, so its conversion to UTF-8
        // needs no lock.
        std::lock_guard lock(impl_->mutex);
        impl_->formatter->format(toUDate(time), text, nullptr, status);
    }
    return toUtf8(text);
}

const std::string& LocalDateFormatter::pattern() const {
    return impl_->pattern;
}

std::string formatLocalDate(WallTime time, std::string_view skeleton,
                            const DateFormatSettings& settings) {
    // Pays for a pattern generator, a zone lookup and a trial format on each call, so code that
    // formats many dates should keep a LocalDateFormatter.
    return LocalDateFormatter::fromSkeleton(skeleton, settings).format(time);
}

}  // namespace brivane::platform
