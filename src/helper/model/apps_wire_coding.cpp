/*
 * Converts between raw bytes and JSON values for the apps messages and gives their failures one
 * error type. parseObject and encode catch the platform's JsonError and rethrow its description as
 * AppsCodingError, while reader supplies the CodingErrors object that words the failures of single
 * members.
 */
#include "helper/model/apps_wire_coding.h"

namespace brivane::apps_wire {

namespace {

using Failure = platform::JsonReadFailure;

class CodingErrors final : public platform::JsonReadErrors {
  public:
    // Each branch must throw, since the function is declared noreturn. A missing member and a null
    // one share the same message.
    [[noreturn]] void fail(const Failure& failure) const override {
        const std::string key = "\"" + std::string(failure.key) + "\"";
        switch (failure.kind) {
            case Failure::Kind::notAnObject:
                throw AppsCodingError("The data is not a JSON object.");
            case Failure::Kind::missing:
            case Failure::Kind::null:
                throw AppsCodingError("No value for key " + key + ".");
            default:
                throw AppsCodingError("Key " + key + " does not hold " +
                                      std::string(fieldName(failure.expected)) + ".");
        }
    }

  private:
    static std::string_view fieldName(std::string_view expected) {
        if (expected == "Int64")
            return "a 64-bit integer";
        if (expected == "UUID")
            return "a UUID";
        return "a string";
    }
};

}  // namespace

platform::Json parseObject(const AppsWireBytes& bytes) {
    platform::Json value;
    try {
        value = platform::parseJson(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const platform::JsonError& error) {
        // The platform's text already says the data is not valid JSON.
        throw AppsCodingError(error.description());
    }
    // Valid JSON need not be an object: "[1]" parses without error and is refused here.
    if (!value.is_object())
        throw AppsCodingError("The data is not a JSON object.");
    return value;
}

platform::JsonObjectReader reader(const platform::Json& object) {
    // The object holds no state, so one instance can serve all readers, and being static it still
    // exists after this function returns.
    static const CodingErrors errors;
    return platform::JsonObjectReader(object, errors);
}

AppsWireBytes encode(const platform::Json& object) {
    try {
        const std::string text = platform::jsonText(object, platform::JsonStyle::compact,
                                                    platform::JsonSlashes::escaped);
        return AppsWireBytes(text.begin(), text.end());
    } catch (const platform::JsonError& error) {
        throw AppsCodingError(error.description());
    }
}

}  // namespace brivane::apps_wire
