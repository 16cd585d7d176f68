#include "platform/text/json.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace std::chrono;

TEST(Json, PrettyAndCompactTextHaveSortedKeysAndNullForAbsentOptionals) {
    Json record;
    record["phase"] = "done";
    record["appBundleID"] = optionalToJson(std::optional<std::string>{});
    record["count"] = 2;
    record["auditID"] = optionalToJson(std::optional<Uuid>{});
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
    EXPECT_EQ(parseJson(jsonText(value)), value);
    EXPECT_EQ(parseJson(R"({"path":"/Library/Caches","text":"caf\u00e9"})"), value);
}

TEST(Json, DatesAndUuidsUseTheirTextForms) {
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
    EXPECT_EQ(optionalDate(value, "old"), when - milliseconds(42));
    EXPECT_EQ(optionalUuid(value, "id"), id);
    EXPECT_FALSE(optionalUuid(value, "old"));
    EXPECT_FALSE(optionalDate(value, "id"));
}

TEST(Json, OptionalReadersGiveNoValueForMissingNullOrWrongType) {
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
    for (const std::string& bad :
         std::vector<std::string>{"", "{", "{\"a\": }", "[1, 2,]", "nul", "{\"a\": 1} x",
                                  "\"\xFF\"", std::string(600, '[') + std::string(600, ']')}) {
        try {
            parseJson(bad);
            ADD_FAILURE() << "accepted: " << bad.substr(0, 20);
        } catch (const JsonError& e) {
            EXPECT_EQ(e.description().rfind("The data is not valid JSON: ", 0), 0u)
                << e.description();
            EXPECT_EQ(e.description().find("[json.exception"), std::string::npos);
        }
    }
    EXPECT_NO_THROW(parseJson(std::string(500, '[') + std::string(500, ']')));
    EXPECT_THROW(jsonText(Json("\xFF")), JsonError);
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
    testing::TempDir dir;
    const std::string path = dir.write("store.json", "old");
    writeFileAtomically(path, std::string_view("new contents"));
    EXPECT_EQ(testing::readFile(path), "new contents");
    writeFileAtomically(dir / "fresh.bin", std::vector<std::uint8_t>{0, 1, 2}, 0600);
    EXPECT_EQ(testing::readFile(dir / "fresh.bin"), std::string("\0\1\2", 3));
    struct stat info {};
    ASSERT_EQ(stat((dir / "fresh.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

TEST(AtomicFile, FailureThrowsWithTheReasonAndKeepsTheOldFile) {
    testing::TempDir dir;
    const std::string folder = dir.mkdir("taken");
    try {
        writeFileAtomically(folder, std::string_view("x"));  // a folder cannot be replaced
        ADD_FAILURE() << "replaced a folder";
    } catch (const FileWriteError& e) {
        EXPECT_NE(e.description().find(folder), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("directory"), std::string::npos) << e.description();
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // the temporary file was removed

    EXPECT_THROW(writeFileAtomically(dir / "missing/file.json", std::string_view("x")),
                 FileWriteError);
}

}  // namespace
}  // namespace brivane::platform
