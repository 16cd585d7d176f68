/*
 * Turns JSON reading failures into PerformanceDecodingErrors and picks the case of a tagged
 * object. An ObjectReader is given the one shared error object from decodingErrors(), whose fail()
 * throws the error that fits the reported failure. typeMismatch builds the message for a value of
 * the wrong type and serves both fail() and singleCaseIndex. Text that does not parse is handled
 * apart, in parse(), before a reader exists.
 */
#include "helper/model/strict_json_reader.h"

namespace brivane::strict_json {

namespace {

using Kind = PerformanceDecodingError::Kind;
using Failure = platform::JsonReadFailure;

class DecodingErrors final : public platform::JsonReadErrors {
  public:
    [[noreturn]] void fail(const Failure& failure) const override {
        const std::string valuePath(failure.valuePath);
        const std::string expected(failure.expected);
        switch (failure.kind) {
            case Failure::Kind::missing:
                // There is no value to point at, so the path is that of the enclosing object and
                // the key stands in the message.
                throw PerformanceDecodingError(
                    Kind::keyNotFound, std::string(failure.objectPath),
                    "No value associated with key \"" + std::string(failure.key) + "\".");
            case Failure::Kind::null:
                throw PerformanceDecodingError(
                    Kind::valueNotFound, valuePath,
                    "Expected " + expected + " value but found null instead.");
            case Failure::Kind::outOfRange:
                // A number outside the target's range, such as 4294967296 for a uint32, counts as
                // corrupt data, not as a type mismatch.
                throw PerformanceDecodingError(Kind::dataCorrupted, valuePath,
                                               "Parsed JSON number <" + failure.found->dump() +
                                                   "> does not fit in " + expected + ".");
            case Failure::Kind::invalidText:
                throw PerformanceDecodingError(
                    Kind::dataCorrupted, valuePath,
                    "Attempted to decode " + expected + " from invalid " + expected + " string.");
            // Both leave the switch for the shared throw below, which dereferences found, so the
            // reader must set it for these kinds.
            case Failure::Kind::notAnObject:
            case Failure::Kind::wrongType:
                break;
        }
        typeMismatch(valuePath, expected, *failure.found);
    }
};

}  // namespace

std::string_view foundDescription(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "a dictionary";
        default:
            return "a number";
    }
}

void typeMismatch(const std::string& path, std::string_view expected, const Json& found) {
    throw PerformanceDecodingError(Kind::typeMismatch, path,
                                   "Expected to decode " + std::string(expected) + " but found " +
                                       std::string(foundDescription(found)) + " instead.");
}

Json parse(std::string_view bytes) {
    try {
        return platform::parseJson(bytes);
    } catch (const platform::JsonError& e) {
        throw PerformanceDecodingError(Kind::dataCorrupted, {},
                                       "The given data was not valid JSON. " + e.description());
    }
}

const platform::JsonReadErrors& decodingErrors() {
    // Built once on first use and kept until exit, so readers can hold the reference.
    static const DecodingErrors errors;
    return errors;
}

std::size_t singleCaseIndex(const Json& object, std::span<const std::string_view> caseNames,
                            const std::string& path) {
    if (!object.is_object())
        typeMismatch(path, "Dictionary<String, Any>", object);
    std::optional<std::size_t> found;
    std::size_t count = 0;
    // Runs through all names instead of stopping at the first, so a second case is counted: one
    // known name among unknown ones gives 1, two known names give 2 and throw.
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (object.contains(std::string(caseNames[i]))) {
            found = i;
            ++count;
        }
    }
    if (count != 1) {
        throw PerformanceDecodingError(Kind::typeMismatch, path,
                                       "Invalid number of keys found, expected one.");
    }
    return *found;
}

}  // namespace brivane::strict_json
