/*
 * Implements the typed access to property-list values and the two-way representation of dates. The
 * accessors of PlistValue go through access(), which throws PlistError when the stored type is not
 * the one asked for, while find() and the lookups by key built on it report a mismatch as an empty
 * result. A PlistDate holds either a clock time point or a plain count of seconds.
 * fromAbsoluteTime() picks the time point only if it converts back to the identical double, so
 * absoluteTime() returns what was put in.
 */
#include "platform/plist/plist_value.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace brivane::platform {

namespace {

using DateClock = std::chrono::system_clock;
using DateTicks = DateClock::duration;
static_assert(DateTicks::period::num == 1, "time_point ticks must be fractions of a second");
// The denominator is the tick rate only because the numerator is 1; with nanosecond ticks it is
// 1000000000.
constexpr std::int64_t kDateTicksPerSecond = DateTicks::period::den;

// Names used in the messages of access().
const char* typeName(PlistType type) {
    switch (type) {
        case PlistType::boolean:
            return "boolean";
        case PlistType::integer:
            return "integer";
        case PlistType::real:
            return "real";
        case PlistType::string:
            return "string";
        case PlistType::data:
            return "data";
        case PlistType::date:
            return "date";
        case PlistType::array:
            return "array";
        case PlistType::dictionary:
            return "dictionary";
        case PlistType::uid:
            return "UID";
    }
    return "unknown";
}

// Storage is deduced with or without const, so one template serves the reading and the changing
// accessors. T has to be the type that `wanted` stands for. The check comes first so that a
// mismatch gives a message naming both types.
template <typename T, typename Storage>
auto& access(Storage& storage, PlistType actual, PlistType wanted) {
    if (actual != wanted) {
        throw PlistError(std::string("Property-list value is a ") + typeName(actual) + ", not a " +
                         typeName(wanted) + ".");
    }
    return std::get<T>(storage);
}

}  // namespace

namespace {

double absoluteTimeOf(DateClock::time_point time) {
    // Whole seconds apart from the fraction, so the ends of the range do not overflow.
    const std::int64_t ticks = time.time_since_epoch().count();
    std::int64_t whole = ticks / kDateTicksPerSecond;
    std::int64_t remainder = ticks % kDateTicksPerSecond;
    // Brings the remainder into the range from zero to below one second: with nanosecond ticks,
    // tick -1 becomes second -1 plus 999999999 ticks.
    if (remainder < 0) {
        remainder += kDateTicksPerSecond;
        whole -= 1;
    }
    return static_cast<double>(whole - PlistDate::kUnixSecondsAtReference) +
           static_cast<double>(remainder) / static_cast<double>(kDateTicksPerSecond);
}

// The time point nearest `seconds` in steps of `step`, clamped to the range.
template <typename Step>
DateClock::time_point nearestTimePoint(double seconds) {
    // One second is held back at either end, so that the fraction added below cannot overflow the
    // tick count.
    constexpr std::int64_t maxWhole =
        std::numeric_limits<DateTicks::rep>::max() / kDateTicksPerSecond - 1 -
        PlistDate::kUnixSecondsAtReference;
    constexpr std::int64_t minWhole =
        std::numeric_limits<DateTicks::rep>::min() / kDateTicksPerSecond + 1 -
        PlistDate::kUnixSecondsAtReference;
    // Both ends are handled before the conversion to an integer, which is undefined for a double
    // out of range. Infinities are clamped here as well; NaN would pass both tests, so
    // fromAbsoluteTime() rejects it beforehand.
    if (seconds >= static_cast<double>(maxWhole))
        return DateClock::time_point::max();
    if (seconds <= static_cast<double>(minWhole))
        return DateClock::time_point::min();
    // The fraction is at least 0 even for negative input: -0.25 becomes second -1 plus 750000
    // microseconds. Rounding may reach a full second, which the sum below carries over.
    const double whole = std::floor(seconds);
    const auto steps = static_cast<std::int64_t>(
        std::llround((seconds - whole) * static_cast<double>(Step::period::den)));
    return DateClock::time_point(
        DateTicks((static_cast<std::int64_t>(whole) + PlistDate::kUnixSecondsAtReference) *
                  kDateTicksPerSecond) +
        std::chrono::duration_cast<DateTicks>(Step(steps)));
}

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Microseconds are tried first because a double far from zero is coarser than a nanosecond.
// 700000000.1 is held as about 700000000.100000024; microseconds give back a plain .1, nanoseconds
// would keep the stray digits.
PlistDate PlistDate::fromAbsoluteTime(double seconds) {
    if (std::isnan(seconds))
        throw PlistError("Date is not a number.");
    // The plainest time point that gives the very seconds back.
    for (const DateClock::time_point time : {nearestTimePoint<std::chrono::microseconds>(seconds),
                                             nearestTimePoint<std::chrono::nanoseconds>(seconds)}) {
        if (sameBits(absoluteTimeOf(time), seconds))
            return PlistDate(time);
    }
    // Neither step gives the value back, for instance because it is too fine, is -0.0 or lies
    // beyond the clock's range. The seconds are then kept as they are.
    return PlistDate(seconds);
}

double PlistDate::absoluteTime() const {
    if (const auto* time = std::get_if<TimePoint>(&value_))
        return absoluteTimeOf(*time);
    return std::get<double>(value_);
}

// Can lose precision for a date held as seconds: it is rounded to the nanosecond and clamped to
// the clock's range.
DateClock::time_point PlistDate::timePoint() const {
    if (const auto* time = std::get_if<TimePoint>(&value_))
        return *time;
    return nearestTimePoint<std::chrono::nanoseconds>(std::get<double>(value_));
}

// Values outside the signed range are printed through the unsigned reading.
std::string PlistInteger::toString() const {
    return fitsSigned() ? std::to_string(signedValue()) : std::to_string(unsignedValue());
}

bool PlistValue::boolean() const {
    return access<bool>(storage_, type(), PlistType::boolean);
}
// No conversion takes place between types: integer() throws on a real, and real() on an integer.
PlistInteger PlistValue::integer() const {
    return access<PlistInteger>(storage_, type(), PlistType::integer);
}
double PlistValue::real() const {
    return access<double>(storage_, type(), PlistType::real);
}
// The reference points into this value and lasts as long as the stored string does.
const std::string& PlistValue::string() const {
    return access<std::string>(storage_, type(), PlistType::string);
}
const PlistData& PlistValue::data() const {
    return access<PlistData>(storage_, type(), PlistType::data);
}
PlistDate PlistValue::date() const {
    return access<PlistDate>(storage_, type(), PlistType::date);
}
const PlistArray& PlistValue::array() const {
    return access<PlistArray>(storage_, type(), PlistType::array);
}
// Gives the array itself, so changes made through it alter this value.
PlistArray& PlistValue::array() {
    return access<PlistArray>(storage_, type(), PlistType::array);
}
const PlistDictionary& PlistValue::dictionary() const {
    return access<PlistDictionary>(storage_, type(), PlistType::dictionary);
}
PlistDictionary& PlistValue::dictionary() {
    return access<PlistDictionary>(storage_, type(), PlistType::dictionary);
}

PlistUid PlistValue::uid() const {
    return access<PlistUid>(storage_, type(), PlistType::uid);
}

// Returns null both when this is not a dictionary and when the key is absent. The pointer refers
// to the member inside the dictionary and must not outlive it.
const PlistValue* PlistValue::find(std::string_view key) const {
    const auto* dict = std::get_if<PlistDictionary>(&storage_);
    if (dict == nullptr)
        return nullptr;
    const auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

std::optional<std::string> PlistValue::stringForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    // The type is tested first, so string() cannot throw here; a member of another type counts as
    // absent.
    if (member == nullptr || !member->isString())
        return std::nullopt;
    // The caller gets a copy that does not depend on this value.
    return member->string();
}

std::optional<bool> PlistValue::booleanForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    if (member == nullptr || !member->isBoolean())
        return std::nullopt;
    return member->boolean();
}

// An empty array still gives a pointer; null means that the key is absent or holds something else.
// The array is not copied, so the pointer is tied to this value.
const PlistArray* PlistValue::arrayForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    return member == nullptr ? nullptr : std::get_if<PlistArray>(&member->storage_);
}

// Works like arrayForKey(), so nested dictionaries can be followed with a null check at each step
// instead of catching PlistError.
const PlistDictionary* PlistValue::dictionaryForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    return member == nullptr ? nullptr : std::get_if<PlistDictionary>(&member->storage_);
}

}  // namespace brivane::platform
