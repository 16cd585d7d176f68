// One property-list value: boolean, integer, real, string, data, date, array, dictionary
// or keyed-archive UID, as read from launchd plists, Info.plist files and user defaults.
// Every value keeps what the file said, so a file read and written again holds the same.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/error.h"

namespace brivane::platform {

// Malformed property-list bytes, or a value that cannot be written in the asked format.
class PlistError : public Error {
  public:
    using Error::Error;
};

// An integer as property lists hold it: any signed 64-bit value, and (from binary plists)
// unsigned values up to 2^64 - 1. Values that fit in signed 64 bits are always held as
// signed, so equal numbers compare equal however they were written.
class PlistInteger {
  public:
    constexpr PlistInteger() = default;
    static constexpr PlistInteger fromSigned(std::int64_t value) {
        return PlistInteger(value, false);
    }
    static constexpr PlistInteger fromUnsigned(std::uint64_t value) {
        return PlistInteger(static_cast<std::int64_t>(value), value > kSignedMax);
    }

    // False only for values above INT64_MAX.
    constexpr bool fitsSigned() const { return !aboveSignedMax_; }
    constexpr bool isNegative() const { return !aboveSignedMax_ && bits_ < 0; }
    // The value as signed 64 bits; values above INT64_MAX clamp to INT64_MAX.
    constexpr std::int64_t signedValue() const {
        return aboveSignedMax_ ? kSignedMaxSigned : bits_;
    }
    // The value as unsigned 64 bits; negative values clamp to 0.
    constexpr std::uint64_t unsignedValue() const {
        if (aboveSignedMax_)
            return static_cast<std::uint64_t>(bits_);
        return bits_ < 0 ? 0 : static_cast<std::uint64_t>(bits_);
    }
    std::string toString() const;

    friend constexpr bool operator==(const PlistInteger&, const PlistInteger&) = default;

  private:
    static constexpr std::uint64_t kSignedMax = 0x7fffffffffffffffULL;
    static constexpr std::int64_t kSignedMaxSigned = 0x7fffffffffffffffLL;
    constexpr PlistInteger(std::int64_t bits, bool above) : bits_(bits), aboveSignedMax_(above) {}

    std::int64_t bits_ = 0;
    bool aboveSignedMax_ = false;
};

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;
using PlistData = std::vector<std::uint8_t>;

// A date as property lists hold it: seconds since 2001-01-01 00:00:00 UTC, a double. That
// reaches far past what a system_clock time point can (the platform's distant future is
// 4001-01-01). A date is held as a time point, exact to the nanosecond, when one gives
// back the very seconds it came from, else as those seconds; so a file read and written
// again holds the same, and only a time point asked for is clamped.
class PlistDate {
  public:
    using TimePoint = std::chrono::system_clock::time_point;
    // 2001-01-01 00:00:00 UTC on the Unix clock.
    static constexpr std::int64_t kUnixSecondsAtReference = 978307200;

    constexpr PlistDate() = default;
    // Any number but NaN (PlistError), infinities included. A time point that gives these
    // seconds back is kept (to the microsecond where that does).
    static PlistDate fromAbsoluteTime(double seconds);
    static PlistDate fromTimePoint(TimePoint time) { return PlistDate(time); }

    double absoluteTime() const;
    // Clamped to the time point's range.
    TimePoint timePoint() const;

    friend bool operator==(const PlistDate&, const PlistDate&) = default;

  private:
    constexpr explicit PlistDate(std::variant<TimePoint, double> value) : value_(value) {}
    std::variant<TimePoint, double> value_ =
        TimePoint(std::chrono::seconds(kUnixSecondsAtReference));
};

// A keyed archive's reference to another of its objects: a type of its own in binary
// plists; XML writes it as a dictionary {"CF$UID": n}.
class PlistUid {
  public:
    constexpr PlistUid() = default;
    constexpr explicit PlistUid(std::uint64_t value) : value_(value) {}
    constexpr std::uint64_t value() const { return value_; }
    friend constexpr bool operator==(const PlistUid&, const PlistUid&) = default;

  private:
    std::uint64_t value_ = 0;
};

enum class PlistType { boolean, integer, real, string, data, date, array, dictionary, uid };

class PlistValue {
  public:
    // An empty dictionary, the usual start of a property list being built.
    PlistValue() : storage_(PlistDictionary{}) {}
    PlistValue(bool value) : storage_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PlistValue(T value)
        : storage_(std::is_signed_v<T>
                       ? PlistInteger::fromSigned(static_cast<std::int64_t>(value))
                       : PlistInteger::fromUnsigned(static_cast<std::uint64_t>(value))) {}
    PlistValue(PlistInteger value) : storage_(value) {}
    PlistValue(double value) : storage_(value) {}
    PlistValue(std::string value) : storage_(std::move(value)) {}
    PlistValue(std::string_view value) : storage_(std::string(value)) {}
    PlistValue(const char* value) : storage_(std::string(value)) {}
    PlistValue(PlistData value) : storage_(std::move(value)) {}
    PlistValue(PlistDate value) : storage_(value) {}
    PlistValue(std::chrono::system_clock::time_point value)
        : storage_(PlistDate::fromTimePoint(value)) {}
    PlistValue(PlistUid value) : storage_(value) {}
    PlistValue(PlistArray value) : storage_(std::move(value)) {}
    PlistValue(PlistDictionary value) : storage_(std::move(value)) {}

    PlistType type() const { return static_cast<PlistType>(storage_.index()); }
    bool isBoolean() const { return type() == PlistType::boolean; }
    bool isInteger() const { return type() == PlistType::integer; }
    bool isReal() const { return type() == PlistType::real; }
    bool isString() const { return type() == PlistType::string; }
    bool isData() const { return type() == PlistType::data; }
    bool isDate() const { return type() == PlistType::date; }
    bool isArray() const { return type() == PlistType::array; }
    bool isDictionary() const { return type() == PlistType::dictionary; }
    bool isUid() const { return type() == PlistType::uid; }

    // Typed access. Each throws PlistError when the value is of another type; check with
    // the is...() members or use the optional helpers below.
    bool boolean() const;
    PlistInteger integer() const;
    double real() const;
    const std::string& string() const;
    const PlistData& data() const;
    PlistDate date() const;
    const PlistArray& array() const;
    PlistArray& array();
    const PlistDictionary& dictionary() const;
    PlistDictionary& dictionary();
    PlistUid uid() const;

    // Dictionary members: nullptr / no value when this is not a dictionary, the key is
    // missing, or the member has another type.
    const PlistValue* find(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<bool> booleanForKey(std::string_view key) const;
    const PlistArray* arrayForKey(std::string_view key) const;
    const PlistDictionary* dictionaryForKey(std::string_view key) const;

    friend bool operator==(const PlistValue&, const PlistValue&) = default;

  private:
    // Alternatives in PlistType order.
    std::variant<bool, PlistInteger, double, std::string, PlistData, PlistDate, PlistArray,
                 PlistDictionary, PlistUid>
        storage_;
};

}  // namespace brivane::platform
