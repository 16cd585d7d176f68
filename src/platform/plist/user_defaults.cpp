/*
 * Serves typed reads and writes of a settings dictionary held in values_ and backed by one
 * property list file. A getter takes mutex_, lets lookup() load the file if that has not worked
 * yet, and converts the stored value to the asked type. The typed setters go through setObject(),
 * which like removeObjectForKey() ends in change(): memory is updated first, then persist()
 * rewrites the whole file. loaded_ and unreadable_ decide what persist() may do: refuse while the
 * file is unread, move it aside first when it did not hold settings, or write directly.
 */
#include "platform/plist/user_defaults.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/fs/file_contents.h"
#include "platform/fs/set_aside.h"
#include "platform/plist/plist.h"
#include "platform/plist/plist_support.h"

namespace brivane::platform {

namespace {

constexpr unsigned kPreferencesFilePermissions = 0600;
// Far more than settings take; a larger file is not settings.
constexpr std::uint64_t kMostFileBytes = 64ull << 20;
// Used both to name a kept copy and to find the copies again, so the two uses must stay the same.
constexpr std::string_view kSetAsideLabel = "unreadable";

std::string_view skipLeadingSpaces(std::string_view text) {
    while (!text.empty() && plist_detail::isAsciiWhitespace(text.front()))
        text.remove_prefix(1);
    return text;
}

// A string read as a flag: after spaces, an optional sign and zeros, true on Y, y, T, t
// or a digit 1-9.
bool stringAsBool(std::string_view text) {
    text = skipLeadingSpaces(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // Skipping zeros lets "007" count as true through its 7, while "0" runs out of text and is
    // false. "0.5" stops at the point and is false too.
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The leading decimal integer of a string, clamped to 64 bits; 0 when there is none.
std::int64_t stringAsInteger(std::string_view text) {
    text = skipLeadingSpaces(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. For "9223372036854775808"
        // the value is 922337203685477580 at the last digit, above (kMax - 8) / 10 =
        // 922337203685477579, so it clamps; with a minus sign the clamp is exactly the right
        // number.
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double stringAsDouble(std::string_view text) {
    text = skipLeadingSpaces(text);
    // std::from_chars takes a minus sign but no plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the number is ignored, so "12abc" gives 12. No number at all, or one out of range
    // such as "1e999", gives 0.
    return result.ec == std::errc() ? value : 0.0;
}

std::int64_t realAsInteger(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; anything at or past it clamps.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    // Drops the fraction towards zero, -2.7 to -2. The checks above matter because casting NaN or
    // an out-of-range double is undefined.
    return static_cast<std::int64_t>(value);
}

}  // namespace

UserDefaults::UserDefaults(std::string filePath) : filePath_(std::move(filePath)) {}

UserDefaults& UserDefaults::standard() {
    // Built once, even when several threads make the first call together; a home folder that
    // changes later does not move it.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

std::string UserDefaults::standardFilePath() {
    return homePath("Library/Preferences/com.brivane.mac.plist");
}

// Tries the read until it gets an answer about the file. A missing file, a good one and one that
// holds no settings all end with loaded_ set; other read failures return early with values_ and
// pending_ untouched.
void UserDefaults::loadIfNeeded() const {
    if (loaded_)
        return;
    using Reason = FileReadError::Reason;
    PlistDictionary read;
    try {
        PlistValue root =
            parsePropertyList(readFileContents(linkTargetPath(filePath_), kMostFileBytes));
        if (root.isDictionary())
            read = std::move(root.dictionary());
        else
            unreadable_ = true;
    } catch (const FileReadError& error) {
        // ENOENT from opening is the one failure that means there are no settings yet, so it goes
        // on as an empty dictionary.
        const bool missing = error.reason() == Reason::open && error.errorNumber() == ENOENT;
        if (error.reason() == Reason::tooLarge) {
            unreadable_ = true;
        } else if (!missing) {
            // Nothing is known of what the file holds: it stays, and is tried again.
            readFailure_ = error.description();
            return;
        }
    } catch (const PlistError&) {
        // Read whole and not settings (cut short, damaged): start empty and keep it.
        unreadable_ = true;
    }
    loaded_ = true;
    readFailure_.reset();
    // Changes made while the file could not be read go over what it holds.
    for (auto& [key, value] : pending_) {
        if (value)
            read.insert_or_assign(key, std::move(*value));
        else
            read.erase(key);
    }
    pending_.clear();
    // Replacing values_ whole loses nothing: a change made before the load also sits in pending_,
    // which was just laid over what was read.
    values_ = std::move(read);
}

// Clears the way for a write. True means nothing unreadable is at the path any more, or never was.
bool UserDefaults::setAsideUnreadable() const {
    if (!unreadable_)
        return true;
    try {
        kept_ = setAsideUnderDatedName(linkTargetPath(filePath_), kSetAsideLabel, wallNow());
    } catch (const Error& error) {
        writeFailure_ = error.description();
        return false;
    }
    // Cleared only after the move worked, so a failed move is tried again by the next write and
    // the file is not replaced meanwhile.
    unreadable_ = false;
    return true;
}

std::optional<std::string> UserDefaults::keepUnreadableFile() {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    if (!setAsideUnreadable())
        return std::nullopt;
    // Still empty when no file has needed moving; otherwise the place found now or by an earlier
    // write.
    return kept_;
}

std::optional<std::string> UserDefaults::keptUnreadableFile() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

// Takes no lock because it reads nothing but filePath_, which is const. If the link cannot be
// followed, it looks beside the link itself.
std::vector<std::string> UserDefaults::keptUnreadableCopies() const {
    std::string place = filePath_;
    try {
        place = linkTargetPath(filePath_);
    } catch (const FileReadError&) {
    }
    return keptCopiesOf(place, kSetAsideLabel);
}

std::optional<std::string> UserDefaults::readFailure() const {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return readFailure_;
}

std::optional<std::string> UserDefaults::writeFailure() const {
    std::lock_guard lock(mutex_);
    return writeFailure_;
}

bool UserDefaults::persist() const {
    // Without a load, values_ holds just this process's changes, and writing them would wipe out
    // the settings still in the file.
    if (!loaded_) {
        writeFailure_ = "The settings were not saved, and their file was left as it is: " +
                        readFailure_.value_or("it could not be read");
        return false;
    }
    // Must come before the write below, which replaces whatever is at the path.
    if (!setAsideUnreadable())
        return false;
    std::error_code ignored;
    // The error is dropped here because a folder that is still missing makes the write fail, and
    // that failure is the one reported.
    std::filesystem::create_directories(std::filesystem::path(filePath_).parent_path(), ignored);
    try {
        // Through a link to the file it leads to, so the link stays.
        writePropertyListFileAtomically(linkTargetPath(filePath_), PlistValue(values_),
                                        PlistFormat::binary, kPreferencesFilePermissions);
    } catch (const Error& error) {
        writeFailure_ = error.description();
        return false;
    }
    writeFailure_.reset();
    return true;
}

// The pointer leads into values_, so it is good only while the caller holds mutex_. The getters
// copy what they need before their lock goes.
const PlistValue* UserDefaults::lookup(std::string_view key) const {
    loadIfNeeded();
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool UserDefaults::hasValueForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return lookup(key) != nullptr;
}

std::optional<PlistValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PlistValue* value = lookup(key);
    if (value == nullptr)
        return std::nullopt;
    return *value;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PlistValue* value = lookup(key);
    if (value == nullptr)
        return false;
    switch (value->type()) {
        case PlistType::boolean:
            return value->boolean();
        case PlistType::integer:
            return value->integer() != PlistInteger::fromSigned(0);
        case PlistType::real:
            // NaN compares unequal to 0 and would read as true without its own check.
            return !std::isnan(value->real()) && value->real() != 0;
        case PlistType::string:
            return stringAsBool(value->string());
        default:
            return false;
    }
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PlistValue* value = lookup(key);
    if (value == nullptr)
        return 0;
    switch (value->type()) {
        case PlistType::boolean:
            return value->boolean() ? 1 : 0;
        case PlistType::integer:
            return value->integer().signedValue();
        case PlistType::real:
            return realAsInteger(value->real());
        case PlistType::string:
            return stringAsInteger(value->string());
        default:
            return 0;
    }
}

double UserDefaults::doubleForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PlistValue* value = lookup(key);
    if (value == nullptr)
        return 0;
    switch (value->type()) {
        case PlistType::boolean:
            return value->boolean() ? 1 : 0;
        case PlistType::integer: {
            const PlistInteger integer = value->integer();
            // Values above the signed range, such as 18446744073709551615, take the unsigned path
            // and come out as about 1.8e19 instead of a negative number.
            return integer.fitsSigned() ? static_cast<double>(integer.signedValue())
                                        : static_cast<double>(integer.unsignedValue());
        }
        case PlistType::real:
            return value->real();
        case PlistType::string:
            return stringAsDouble(value->string());
        default:
            return 0;
    }
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PlistValue* value = lookup(key);
    if (value == nullptr)
        return std::nullopt;
    switch (value->type()) {
        case PlistType::string:
            return value->string();
        case PlistType::boolean:
            // The same digits boolForKey() reads back from a string as true and false.
            return std::string(value->boolean() ? "1" : "0");
        case PlistType::integer:
            return value->integer().toString();
        case PlistType::real:
            return plist_detail::formatReal(value->real());
        default:
            return std::nullopt;
    }
}

std::optional<PlistData> UserDefaults::dataForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PlistValue* value = lookup(key);
    if (value == nullptr || !value->isData())
        return std::nullopt;
    return value->data();
}

// Like the other typed setters, takes no lock: setObject() locks mutex_ itself, and a std::mutex
// must not be locked twice by one thread.
bool UserDefaults::setBool(std::string_view key, bool value) {
    return setObject(key, PlistValue(value));
}

bool UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    return setObject(key, PlistValue(value));
}

bool UserDefaults::setDouble(std::string_view key, double value) {
    return setObject(key, PlistValue(value));
}

bool UserDefaults::setString(std::string_view key, std::string value) {
    return setObject(key, PlistValue(std::move(value)));
}

bool UserDefaults::setData(std::string_view key, PlistData value) {
    return setObject(key, PlistValue(std::move(value)));
}

bool UserDefaults::setObject(std::string_view key, PlistValue value) {
    // A value the file cannot hold (text that is not UTF-8) is refused, so it cannot
    // block every later write.
    try {
        // A trial run whose bytes are thrown away. A refused value reaches neither values_ nor
        // pending_, unlike one whose file write fails.
        writeBinaryPropertyList(value);
    } catch (const PlistError& error) {
        std::lock_guard lock(mutex_);
        writeFailure_ = error.description();
        return false;
    }
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return change(key, std::move(value));
}

bool UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // Removing what is known to be absent writes nothing.
    if (loaded_ && values_.find(key) == values_.end())
        return true;
    return change(key, std::nullopt);
}

bool UserDefaults::change(std::string_view key, std::optional<PlistValue> value) {
    // Copied, not moved, because the value is used again below for values_, which getters read
    // meanwhile. A later change to the same key replaces the earlier one.
    if (!loaded_)
        pending_.insert_or_assign(std::string(key), value);
    if (value)
        values_.insert_or_assign(std::string(key), std::move(*value));
    else if (const auto it = values_.find(key); it != values_.end())
        values_.erase(it);
    return persist();
}

}  // namespace brivane::platform
