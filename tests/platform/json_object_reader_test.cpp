/*
 * Checks how JsonObjectReader turns members of a parsed object into typed values and how it
 * describes what it cannot read. The first test hands the reader an error sink that throws a copy
 * of each failure, so a table can compare kind, key, paths, expected type and found text in one
 * step. The second uses a lenient reader, where a mistyped optional member reads as no value. The
 * third uses the default errors and compares the finished sentences.
 */
#include "platform/text/json_object_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brivane::platform {
namespace {

using Kind = JsonReadFailure::Kind;

// A failure as the reader reported it, copied out of the view it came in.
struct Reported {
    Kind kind;
    std::string key;
    std::string objectPath;
    std::string valuePath;
    std::string expected;
    std::string found;  // the value's JSON text; empty when missing

    // Comparing all fields lets one EXPECT_EQ on two optionals cover a whole failure, paths
    // included.
    bool operator==(const Reported&) const = default;
};

// The reader relies on fail not returning, so this sink has to throw. The strings are copied
// because the exception leaves the call in which the views were handed over. A missing member has
// no value to dump, so a null found becomes an empty text.
class RecordingErrors final : public JsonReadErrors {
  public:
    [[noreturn]] void fail(const JsonReadFailure& f) const override {
        throw Reported{f.kind,
                       std::string(f.key),
                       std::string(f.objectPath),
                       std::string(f.valuePath),
                       std::string(f.expected),
                       f.found == nullptr ? std::string() : f.found->dump()};
    }
};

// Gives no value when the read finishes without reporting. Only Reported is caught here; another
// exception type passes through and fails the test.
std::optional<Reported> reported(const std::function<void()>& read) {
    try {
        read();
    } catch (const Reported& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(JsonObjectReaderTest, EachFailureSaysWhatWhereAndWhatWasFound) {
    const RecordingErrors errors;
    // The number in big is 2^32, one more than the largest UInt32, 4294967295. The member f is
    // written as 3.0 to show that a float with no fraction still counts as an integer.
    const Json object =
        parseJson(R"({"s":"text","n":null,"i":7,"f":3.0,"half":2.5,"big":4294967296,"neg":-1,)"
                  R"("id":"nope","list":["a",1],"b":true})");
    // The third argument is the path of the object itself. Reports prefix it to the key, so x is
    // reported at top.inner.x and the second element of list at top.inner.list[1].
    const JsonObjectReader reader(object, errors, "top.inner");
    const Json list = Json::array();

    // Rows that should succeed check their value inside the lambda and expect no report. With this
    // strict reader an optional read accepts null as absent, yet still reports a member of the
    // wrong type.
    const struct {
        const char* name;
        std::function<void()> read;
        std::optional<Reported> expected;
    } cases[] = {
        {"string", [&] { EXPECT_EQ(reader.string("s"), "text"); }, std::nullopt},
        {"integral float", [&] { EXPECT_EQ(reader.int32("f"), 3); }, std::nullopt},
        {"missing", [&] { reader.string("x"); },
         Reported{Kind::missing, "x", "top.inner", "top.inner.x", "String", ""}},
        {"null", [&] { reader.boolean("n"); },
         Reported{Kind::null, "n", "top.inner", "top.inner.n", "Bool", "null"}},
        {"wrong type", [&] { reader.string("i"); },
         Reported{Kind::wrongType, "i", "top.inner", "top.inner.i", "String", "7"}},
        {"fraction", [&] { reader.int64("half"); },
         Reported{Kind::outOfRange, "half", "top.inner", "top.inner.half", "Int64", "2.5"}},
        {"too large", [&] { reader.uint32("big"); },
         Reported{Kind::outOfRange, "big", "top.inner", "top.inner.big", "UInt32", "4294967296"}},
        {"negative unsigned", [&] { reader.uint32("neg"); },
         Reported{Kind::outOfRange, "neg", "top.inner", "top.inner.neg", "UInt32", "-1"}},
        {"not a UUID", [&] { reader.uuid("id"); },
         Reported{Kind::invalidText, "id", "top.inner", "top.inner.id", "UUID", "\"nope\""}},
        {"UUID of a number", [&] { reader.optionalUuid("i"); },
         Reported{Kind::wrongType, "i", "top.inner", "top.inner.i", "String", "7"}},
        {"array element", [&] { reader.stringArray("list"); },
         Reported{Kind::wrongType, "list", "top.inner", "top.inner.list[1]", "String", "1"}},
        {"optional mistyped", [&] { reader.optionalString("b"); },
         Reported{Kind::wrongType, "b", "top.inner", "top.inner.b", "String", "true"}},
        {"optional absent", [&] { EXPECT_FALSE(reader.optionalInt64("n")); }, std::nullopt},
        {"not an object", [&] { JsonObjectReader(list, errors, "a"); },
         Reported{Kind::notAnObject, "", "a", "a", "Dictionary<String, Any>", "[]"}},
    };
    for (const auto& c : cases) {
        // Names the row in failure messages, including those raised by an EXPECT inside the row's
        // own lambda.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reported(c.read), c.expected);
    }
}

TEST(JsonObjectReaderTest, ALenientReaderTakesWhatFitsAndNothingElse) {
    // Here big is 2^63, one more than the largest Int64, so it is a whole number that still does
    // not fit.
    const Json object =
        parseJson(R"({"s":"x","i":42,"f":3.0,"half":3.5,"big":9223372036854775808,"b":true,)"
                  R"("when":"2026-03-05T14:07:09Z","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
    const JsonObjectReader reader = JsonObjectReader::lenient(object);
    EXPECT_EQ(reader.optionalString("s"), "x");
    EXPECT_FALSE(reader.optionalString("i"));
    EXPECT_EQ(reader.optionalInt64("f"), 3);
    EXPECT_FALSE(reader.optionalInt64("half"));
    EXPECT_FALSE(reader.optionalInt64("big"));
    EXPECT_EQ(reader.optionalNumber("i"), 42.0);
    // Numbers are not converted to booleans, even though 42 is not zero.
    EXPECT_FALSE(reader.optionalBoolean("i"));
    EXPECT_TRUE(reader.optionalDate("when"));
    EXPECT_FALSE(reader.optionalDate("s"));
    // The input is in lower case and the text form comes back in upper case, so comparing raw
    // texts would not match.
    EXPECT_EQ(reader.optionalUuid("id")->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(reader.optionalUuid("s"));
    // A value that is no object reads as an empty one; a required member still fails.
    const Json list = Json::array({"s"});
    EXPECT_FALSE(JsonObjectReader::lenient(list).optionalString("s"));
    EXPECT_THROW(JsonObjectReader::lenient(list).string("s"), JsonError);
}

TEST(JsonObjectReaderTest, PlainTextsNameTheMember) {
    const Json object = parseJson(R"({"i":1})");
    const JsonObjectReader reader(object);
    // Returns "read" when nothing is thrown, so a read that wrongly succeeds shows up as a text
    // mismatch.
    const auto text = [&](const std::function<void()>& read) -> std::string {
        try {
            read();
        } catch (const JsonError& error) {
            return error.description();
        }
        return "read";
    };
    EXPECT_EQ(text([&] { reader.string("x"); }), "No value for key \"x\".");
    EXPECT_EQ(text([&] { reader.string("i"); }), "Key \"i\" does not hold a String.");
    const Json number = 1;
    // The braces matter: with parentheses this statement would declare a new variable called
    // number instead of building a reader from the existing one.
    EXPECT_EQ(text([&] { JsonObjectReader{number}; }), "The value is not a JSON object.");
}

}  // namespace
}  // namespace brivane::platform
