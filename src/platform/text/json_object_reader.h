// Reading a JSON object member by member, the one way every wire message, store and
// record here is read: a required member must be there with its JSON type, an optional
// one may be missing or null, an integer must be integral and fit its field. What a
// failure says is the format's own: each format hands in its JsonReadErrors, since
// peers and stored files rely on those texts. Includes nlohmann/json: for .cpp files
// only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/uuid.h"
#include "platform/text/json.h"

namespace brivane::platform {

// Why one value could not be read, for the format's errors to put into words.
struct JsonReadFailure {
    enum class Kind {
        notAnObject,  // the value read from is no object
        missing,      // a required member is not there
        null,         // a required member is null
        wrongType,    // a value of another JSON type
        outOfRange,   // a number that is not integral, or does not fit the field
        invalidText,  // a string that does not parse as the field (a UUID, a date)
    };

    Kind kind;
    std::string_view key;         // the member; empty for notAnObject
    std::string_view objectPath;  // where the object lies: member names joined by "."
    std::string_view valuePath;   // where the value lies: "a.b.key", "a.key[3]"
    // The field as asked for: "String", "Bool", "Double", "Int64", "Int32", "UInt32",
    // "UUID", "Date", "Array<String>", "Dictionary<String, Any>", or the caller's own.
    std::string_view expected;
    const Json* found;  // the value as found; nullptr when missing
};

class JsonReadErrors {
  public:
    virtual ~JsonReadErrors() = default;
    // Throws the format's error for the failure.
    [[noreturn]] virtual void fail(const JsonReadFailure& failure) const = 0;
};

// Plain texts thrown as JsonError: "No value for key "k".", "Key "k" does not hold a
// String.", "The value is not a JSON object.".
const JsonReadErrors& plainJsonReadErrors();

// "a" + "b" -> "a.b"; "" + "b" -> "b".
std::string joinJsonPath(std::string_view path, std::string_view key);

class JsonObjectReader {
  public:
    enum class Optionals {
        strict,          // an optional member of another type is an error
        mistypedAbsent,  // it reads as absent, and a value that is no object as {}
    };

    // Fails with notAnObject (strict optionals only) when `object` is no object. The
    // reader refers to `object` and `errors`, which must outlive it.
    explicit JsonObjectReader(const Json& object,
                              const JsonReadErrors& errors = plainJsonReadErrors(),
                              std::string path = {}, Optionals optionals = Optionals::strict);
    JsonObjectReader(const Json&& object, const JsonReadErrors& errors = plainJsonReadErrors(),
                     std::string path = {}, Optionals optionals = Optionals::strict) = delete;

    // Optional members missing, null or mistyped read as absent; a required member that
    // is not there fails with the plain texts.
    static JsonObjectReader lenient(const Json& object);
    static JsonObjectReader lenient(const Json&& object) = delete;

    const Json& object() const { return *object_; }
    const std::string& path() const { return path_; }
    std::string memberPath(std::string_view key) const { return joinJsonPath(path_, key); }

    // The member, or nullptr when it is missing or null.
    const Json* optionalMember(std::string_view key) const;
    // The member; fails with missing or null. `expected` names the field for the error.
    const Json& requiredMember(std::string_view key, std::string_view expected) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    // Integral numbers only: 3 and 3.0, not 3.5, nothing outside the field's range.
    std::int64_t int64(std::string_view key) const;
    std::optional<std::int64_t> optionalInt64(std::string_view key) const;
    std::int32_t int32(std::string_view key) const;
    std::uint32_t uint32(std::string_view key) const;
    // A string first ("String" while it is missing, null or mistyped), then a UUID.
    Uuid uuid(std::string_view key) const;
    std::optional<Uuid> optionalUuid(std::string_view key) const;
    // ISO-8601, with or without fractional seconds.
    std::optional<std::chrono::system_clock::time_point> optionalDate(std::string_view key) const;
    std::vector<std::string> stringArray(std::string_view key) const;

  private:
    [[noreturn]] void fail(JsonReadFailure::Kind kind, std::string_view key,
                           std::string_view valuePath, std::string_view expected,
                           const Json* found) const;
    template <typename T, typename Convert>
    T required(std::string_view key, std::string_view expected, Convert convert) const;
    template <typename T, typename Convert>
    std::optional<T> optional(std::string_view key, std::string_view expected,
                              Convert convert) const;

    const Json* object_;
    const JsonReadErrors* errors_;
    std::string path_;
    Optionals optionals_;
};

}  // namespace brivane::platform
