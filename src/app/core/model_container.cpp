#include "app/core/model_container.h"

#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "platform/core/locations.h"

namespace brivane {

namespace {

const char* columnType(ModelPropertyType type) {
    switch (type) {
        case ModelPropertyType::uuid:
        case ModelPropertyType::text:
            return "TEXT";
        case ModelPropertyType::integer:
            return "INTEGER";
        case ModelPropertyType::date:
            return "REAL";  // seconds since 1970
    }
    return "BLOB";
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

int versionNumber(const ModelSchema& schema) {
    return schema.majorVersion * 10000 + schema.minorVersion * 100 + schema.patchVersion;
}

std::string versionText(int number) {
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

class Statement {
  public:
    Statement(sqlite3* database, const std::string& sql) {
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            throw ModelContainerError(sqlite3_errmsg(database));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            throw ModelContainerError(sqlite3_errmsg(sqlite3_db_handle(statement_)));
        }
        return result == SQLITE_ROW;
    }
    int integer(int column) const { return sqlite3_column_int(statement_, column); }
    std::string text(int column) const {
        const auto* value = sqlite3_column_text(statement_, column);
        return value != nullptr ? reinterpret_cast<const char*>(value) : "";
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* database, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        throw ModelContainerError(text);
    }
}

std::set<std::string> tableColumns(sqlite3* database, const std::string& table) {
    std::set<std::string> columns;
    Statement info(database, "PRAGMA table_info(" + quoted(table) + ")");
    while (info.step()) {
        columns.insert(info.text(1));
    }
    return columns;
}

void prepareSchema(sqlite3* database, const ModelSchema& schema) {
    execute(database, "BEGIN IMMEDIATE");
    try {
        Statement version(database, "PRAGMA user_version");
        version.step();
        const int stored = version.integer(0);
        const int wanted = versionNumber(schema);
        if (stored != 0 && stored != wanted) {
            // No migration exists between versions; a store from another version is not
            // read as this one.
            throw ModelContainerError("its schema version is " + versionText(stored) + ", not " +
                                      versionText(wanted));
        }
        for (const auto& entity : schema.entities) {
            const auto existing = tableColumns(database, entity.name);
            if (existing.empty()) {
                std::string sql = "CREATE TABLE " + quoted(entity.name) + " (";
                for (std::size_t i = 0; i < entity.properties.size(); ++i) {
                    sql += (i > 0 ? ", " : "") + quoted(entity.properties[i].name) + " " +
                           columnType(entity.properties[i].type);
                }
                execute(database, sql + ")");
                continue;
            }
            for (const auto& property : entity.properties) {
                if (existing.count(property.name) == 0) {
                    throw ModelContainerError("its " + entity.name + " table has no column " +
                                              property.name);
                }
            }
        }
        execute(database, "PRAGMA user_version = " + std::to_string(wanted));
        execute(database, "COMMIT");
    } catch (...) {
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

ModelSchema scanResultSchema() {
    return {{{"ScanResult",
              {{"id", ModelPropertyType::uuid},
               {"path", ModelPropertyType::text},
               {"fileName", ModelPropertyType::text},
               {"fileSize", ModelPropertyType::integer},
               {"fileType", ModelPropertyType::text},
               {"discoveryDate", ModelPropertyType::date}}}},
            1,
            0,
            0};
}

std::string defaultModelStorePath() {
    return platform::homePath("Library/Application Support/Brivane/default.store");
}

ModelContainer::ModelContainer(std::string path, ModelSchema schema)
    : path_(std::move(path)), schema_(std::move(schema)) {
    const auto folder = std::filesystem::path(path_).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw ModelContainerError("cannot create " + folder.string() + ": " + error.message());
    }
    const int result = sqlite3_open_v2(
        path_.c_str(), &database_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (result != SQLITE_OK) {
        const std::string message =
            database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(result);
        sqlite3_close(database_);
        database_ = nullptr;
        throw ModelContainerError("cannot open " + path_ + ": " + message);
    }
    try {
        sqlite3_busy_timeout(database_, 2000);
        prepareSchema(database_, schema_);
    } catch (const ModelContainerError& failure) {
        sqlite3_close(database_);
        database_ = nullptr;
        throw ModelContainerError("cannot open " + path_ + ": " + failure.description());
    }
}

ModelContainer::~ModelContainer() {
    sqlite3_close(database_);
}

std::shared_ptr<ModelContainer> makeSharedModelContainer() {
    return std::make_shared<ModelContainer>(defaultModelStorePath(), scanResultSchema());
}

}  // namespace brivane
