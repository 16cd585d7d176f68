// ISO-8601 internet date-times in UTC, the one date text of stores, journals and
// wire messages: "2026-03-05T14:07:09.042Z".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

enum class Iso8601Precision {
    milliseconds,  // "2026-03-05T14:07:09.042Z"
    seconds,       // "2026-03-05T14:07:09Z"
};

// UTC. Finer parts are cut toward the earlier time, also before 1970, so a written
// time never lies after the real one.
std::string formatISO8601(std::chrono::system_clock::time_point time,
                          Iso8601Precision precision = Iso8601Precision::milliseconds);

// The same text with ':' and '.' replaced by '-', for file names whose text order is
// time order: "2026-03-05T14-07-09-042Z".
std::string formatISO8601ForFileName(std::chrono::system_clock::time_point time);

// "YYYY-MM-DDTHH:MM:SS", an optional fraction of any number of digits, then "Z" or an
// offset "+hh:mm" / "-hh:mm" (also without the colon). Anything else, and fields out of
// range (month 13, February 30, hour 24, minute 60, second 60), give no value.
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);

}  // namespace brivane::platform
