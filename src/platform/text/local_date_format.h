// Dates for people, in their locale and time zone: either the locale's own layout of a
// set of fields, named by an ICU skeleton ("MMMd jmm": abbreviated month, day, the hour
// on the locale's clock, minutes), or a fixed ICU pattern used as written
// ("yyyy-MM-dd HH:mm"). Stores and wire messages keep ISO-8601 (iso8601.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/clock.h"

namespace brivane::platform {

struct DateFormatSettings {
    // A locale identifier such as "en_US" or "de-DE"; empty for the process's locale.
    std::string locale = {};
    // An IANA time-zone identifier such as "Europe/Berlin"; empty for the system's.
    std::string timeZone = {};
};

// Built once and reused: making one costs far more than formatting with it. Copies share
// the formatter; format() may be called from any thread.
class LocalDateFormatter {
  public:
    // Throws Error for an unknown time zone or a skeleton the locale cannot lay out.
    static LocalDateFormatter fromSkeleton(std::string_view skeleton,
                                           const DateFormatSettings& settings = {});
    // Throws Error for an unknown time zone or a malformed pattern.
    static LocalDateFormatter fromPattern(std::string_view pattern,
                                          const DateFormatSettings& settings = {});

    std::string format(WallTime time) const;
    // The pattern in use: the skeleton's resolved layout, or the fixed pattern.
    const std::string& pattern() const;

  private:
    struct Impl;
    explicit LocalDateFormatter(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// One date by skeleton, for a caller that formats only now and then.
std::string formatLocalDate(WallTime time, std::string_view skeleton,
                            const DateFormatSettings& settings = {});

}  // namespace brivane::platform
