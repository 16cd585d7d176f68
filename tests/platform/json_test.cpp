/*
 * Checks the JSON helpers in both directions: writing values as text and reading typed members
 * back. Writing covers key order, nulls for empty optionals, slash escaping and the text forms of
 * dates and UUIDs. Reading covers the free optional functions, which answer with no value when a
 * member does not fit, and parseJson, which throws JsonError for malformed text.
 */
#include "platform/text/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace brivane::platform {
namespace {

using namespace std::chrono;

TEST(Json, PrettyAndCompactTextHaveSortedKeysAndNullForAbsentOptionals) {
    Json record;
    record["phase"] = "done";
    // An empty optional keeps its key and is written as null, so a consumer sees the same set of
    // keys for each record.
    record["appBundleID"] = optionalToJson(std::optional<std::string>{});
    record["count"] = 2;
    record["auditID"] = optionalToJson(std::optional<Uuid>{});
    // A braced list of key and value pairs becomes an object, not an array of arrays.
    record["nested"] = {{"z", 1}, {"a", true}};

    EXPECT_EQ(jsonText(record, JsonStyle::pretty),
              "{\n"
              "  \"appBundleID\": null,\n"
              "  \"auditID\": null,\n"
              "  \"count\": 2,\n"
              "  \"nested\": {\n"
              "    \"a\": true,\n"
              "    \"z\": 1\n"
              "  },\n"
              "  \"phase\": \"done\"\n"
              "}");
    EXPECT_EQ(jsonText(record, JsonStyle::compact),
              R"({"appBundleID":null,"auditID":null,"count":2,"nested":{"a":true,"z":1},)"
              R"("phase":"done"})");
}

TEST(Json, SlashesAreEscapedLikeThePlatformEncoderAndReadBackEitherWay) {
    const Json value = {{"path", "/Library/Caches"}, {"text", "café"}};
    EXPECT_EQ(jsonText(value, JsonStyle::compact), R"({"path":"\/Library\/Caches","text":"café"})");
    EXPECT_EQ(jsonText(value, JsonStyle::compact, JsonSlashes::plain),
              R"({"path":"/Library/Caches","text":"café"})");
    // Escaping changes only the text: parsing turns the escaped slash back into a plain one, so
    // the values compare equal.
    EXPECT_EQ(parseJson(jsonText(value)), value);
    // In a raw literal the escape reaches the JSON parser undecoded, so this also tests that the
    // parser resolves it.
    EXPECT_EQ(parseJson(R"({"path":"/Library/Caches","text":"caf\u00e9"})"), value);
}

TEST(Json, DatesAndUuidsUseTheirTextForms) {
    // The 42 milliseconds show that the fraction survives: it is written as .042 and read back
    // exactly.
    const auto when =
        sys_days(year(2026) / 3 / 5) + hours(14) + minutes(7) + seconds(9) + milliseconds(42);
    const Uuid id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const Json value = {{"generatedAt", when},
                        {"id", id},
                        {"old", "2026-03-05T14:07:09Z"},
                        {"later", optionalToJson(std::optional<system_clock::time_point>(when))}};
    EXPECT_EQ(value["generatedAt"], "2026-03-05T14:07:09.042Z");
    EXPECT_EQ(value["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(optionalDate(value, "generatedAt"), when);
    EXPECT_EQ(optionalDate(value, "later"), when);
    // This text has no fraction, so it reads as exactly 42 milliseconds before when.
    EXPECT_EQ(optionalDate(value, "old"), when - milliseconds(42));
    EXPECT_EQ(optionalUuid(value, "id"), id);
    EXPECT_FALSE(optionalUuid(value, "old"));
    EXPECT_FALSE(optionalDate(value, "id"));
}

TEST(Json, OptionalReadersGiveNoValueForMissingNullOrWrongType) {
    // The number in big is 2^64 - 1, which fits an unsigned 64-bit integer but not Int64.
    const Json value = parseJson(R"({"s": "x", "n": null, "i": 42, "neg": -7, "f": 3.0,
        "half": 3.5, "big": 18446744073709551615, "b": true, "d": 0.25})");
    EXPECT_EQ(optionalString(value, "s"), "x");
    EXPECT_FALSE(optionalString(value, "i"));
    EXPECT_FALSE(optionalString(value, "n"));
    EXPECT_FALSE(optionalString(value, "missing"));
    EXPECT_EQ(optionalInt64(value, "i"), 42);
    EXPECT_EQ(optionalInt64(value, "neg"), -7);
    EXPECT_EQ(optionalInt64(value, "f"), 3);
    EXPECT_FALSE(optionalInt64(value, "half"));
    EXPECT_FALSE(optionalInt64(value, "big"));
    EXPECT_FALSE(optionalInt64(value, "s"));
    EXPECT_EQ(optionalDouble(value, "d"), 0.25);
    EXPECT_EQ(optionalDouble(value, "i"), 42.0);
    EXPECT_FALSE(optionalDouble(value, "b"));
    EXPECT_EQ(optionalBool(value, "b"), true);
    EXPECT_FALSE(optionalBool(value, "i"));
    EXPECT_FALSE(optionalString(Json::array({"s"}), "s"));  // not an object
}

TEST(Json, InvalidTextThrowsAClearError) {
    // The last text nests 600 arrays and is well formed, so it is refused for its depth alone. The
    // 500 levels accepted further down put the limit between the two.
    for (const std::string& bad :
         std::vector<std::string>{"", "{", "{\"a\": }", "[1, 2,]", "nul", "{\"a\": 1} x",
                                  "\"\xFF\"", std::string(600, '[') + std::string(600, ']')}) {
        try {
            parseJson(bad);
            // Without this, a text that parses would pass the test unnoticed. The message is cut
            // to 20 characters because one input is 1200 long.
            ADD_FAILURE() << "accepted: " << bad.substr(0, 20);
        } catch (const JsonError& e) {
            EXPECT_TRUE(e.description().starts_with("The data is not valid JSON: "))
                << e.description();
            // The JSON library's own message prefix must not reach the description.
            EXPECT_EQ(e.description().find("[json.exception"), std::string::npos);
        }
    }
    EXPECT_NO_THROW(parseJson(std::string(500, '[') + std::string(500, ']')));
    // A lone 0xFF byte is not valid UTF-8. Building the value succeeds, and the error comes when
    // it is written.
    EXPECT_THROW(jsonText(Json("\xFF")), JsonError);
}

}  // namespace
}  // namespace brivane::platform
