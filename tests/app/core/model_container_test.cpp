#include "app/core/model_container.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace brivane {
namespace {

std::string query(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::string out;
    sqlite3_exec(
        database, sql.c_str(),
        [](void* text, int columns, char** values, char**) {
            for (int i = 0; i < columns; ++i) {
                *static_cast<std::string*>(text) += std::string(values[i] ? values[i] : "") + ";";
            }
            return 0;
        },
        &out, nullptr);
    sqlite3_close(database);
    return out;
}

TEST(ModelContainer, CreatesTheScanRecordStoreUnderApplicationSupport) {
    testing::ScopedHome home;
    const auto container = makeSharedModelContainer();
    const std::string path = home.path() + "/Library/Application Support/Brivane/default.store";
    EXPECT_EQ(container->path(), path);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(query(path, "PRAGMA user_version"), "10000;");
    EXPECT_EQ(query(path, "SELECT name FROM pragma_table_info('ScanResult')"),
              "id;path;fileName;fileSize;fileType;discoveryDate;");
    EXPECT_EQ(query(path, "SELECT count(*) FROM ScanResult"), "0;");

    // The next launch opens the same store again.
    EXPECT_NO_THROW(makeSharedModelContainer());
}

TEST(ModelContainer, AStoreThatCannotBeOpenedSaysWhy) {
    testing::ScopedHome home;
    // Application Support/Brivane is a file, so no store can be made in it.
    home.dir().write("Library/Application Support/Brivane", "not a folder");
    try {
        makeSharedModelContainer();
        FAIL() << "opened";
    } catch (const ModelContainerError& error) {
        EXPECT_NE(error.description().find("Brivane"), std::string::npos) << error.description();
    }

    testing::TempDir dir;
    const std::string other = dir / "other.store";
    { ModelContainer create(other, scanResultSchema()); }
    query(other, "PRAGMA user_version = 20000");
    try {
        ModelContainer reopen(other, scanResultSchema());
        FAIL() << "opened";
    } catch (const ModelContainerError& error) {
        EXPECT_NE(error.description().find("schema version is 2.0.0, not 1.0.0"), std::string::npos)
            << error.description();
    }

    const std::string foreign = dir / "foreign.store";
    {
        sqlite3* database = nullptr;
        sqlite3_open(foreign.c_str(), &database);
        sqlite3_exec(database, "CREATE TABLE ScanResult (id TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }
    EXPECT_THROW(ModelContainer(foreign, scanResultSchema()), ModelContainerError);
    EXPECT_EQ(query(foreign, "PRAGMA user_version"), "0;");  // left as it was
}

}  // namespace
}  // namespace brivane
