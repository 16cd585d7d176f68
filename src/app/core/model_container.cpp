/*
 * Opens a SQLite store, checks its pages and brings its tables to the given schema, or throws an
 * error classified by cause. The ModelContainer constructor creates the folder, opens the
 * connection and runs prepareSchema, which writes only when the store is not already in place.
 * openScanRecordStore builds on that: it moves an unreadable store and its companion files aside
 * and opens the path again, which creates a fresh store. Other container errors are reported in
 * the returned ScanRecordStore, without a container.
 */
#include "app/core/model_container.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/core/locations.h"
#include "platform/fs/set_aside.h"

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

// Doubles embedded quotes so that a name stays one SQL identifier: a"b becomes "a""b".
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

// Version 1.2.3 gives 10203. Comparing these numbers matches comparing versions as long as minor
// and patch stay below 100.
int versionNumber(const ModelSchema& schema) {
    return schema.majorVersion * 10000 + schema.minorVersion * 100 + schema.patchVersion;
}

// Undoes versionNumber: 10203 splits into 1, 2 and 3 and gives "1.2.3".
std::string versionText(int number) {
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

// The low byte of an extended result code is its primary code. The system error counts only when
// that code does not settle the matter: a failed write, 778, reduces to 10, a general I/O error,
// and becomes noSpace only with ENOSPC or EDQUOT.
ModelStoreFailure failureOf(int code, int systemError) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ModelStoreFailure::unreadable;
        case SQLITE_FULL:
            return ModelStoreFailure::noSpace;
        default:
            return systemError == ENOSPC || systemError == EDQUOT ? ModelStoreFailure::noSpace
                                                                  : ModelStoreFailure::other;
    }
}

// Call it right after the failing call, since SQLite keeps only the latest error of a connection.
[[noreturn]] void throwDatabaseError(sqlite3* database) {
    throw ModelContainerError(
        sqlite3_errmsg(database),
        failureOf(sqlite3_extended_errcode(database), sqlite3_system_errno(database)));
}

class Statement {
  public:
    Statement(sqlite3* database, const std::string& sql) {
        // A failed prepare leaves no statement behind, so nothing leaks although the destructor
        // does not run when the constructor throws.
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            throwDatabaseError(database);
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // True while there is a row to read, false at the end; any other result throws, a lock still
    // busy after the timeout included.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            throwDatabaseError(sqlite3_db_handle(statement_));
        }
        return result == SQLITE_ROW;
    }
    int integer(int column) const { return sqlite3_column_int(statement_, column); }
    std::string text(int column) const {
        const auto* value = sqlite3_column_text(statement_, column);
        // An SQL NULL reads as an empty string.
        return value != nullptr ? reinterpret_cast<const char*>(value) : "";
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* database, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the free below, because SQLite owns the message buffer.
        const std::string text = message != nullptr ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        throw ModelContainerError(
            text, failureOf(sqlite3_extended_errcode(database), sqlite3_system_errno(database)));
    }
}

// Column 1 of table_info is the column's name. A table that does not exist gives no rows, so an
// empty set means it is missing.
std::set<std::string> tableColumns(sqlite3* database, const std::string& table) {
    std::set<std::string> columns;
    Statement info(database, "PRAGMA table_info(" + quoted(table) + ")");
    while (info.step()) {
        columns.insert(info.text(1));
    }
    return columns;
}

// SQLite reports 0 for a database whose user_version was never set.
int storedVersion(sqlite3* database) {
    Statement version(database, "PRAGMA user_version");
    version.step();
    return version.integer(0);
}

// A store at the schema's version with every table and column: read, not written.
bool schemaInPlace(sqlite3* database, const ModelSchema& schema) {
    if (storedVersion(database) != versionNumber(schema)) {
        return false;
    }
    for (const auto& entity : schema.entities) {
        const auto existing = tableColumns(database, entity.name);
        for (const auto& property : entity.properties) {
            if (existing.count(property.name) == 0) {
                return false;
            }
        }
    }
    return true;
}

// A file cut short or overwritten in part opens and even answers the first queries; the
// store is small (nothing fills it yet), so its pages are read through once.
void checkIntegrity(sqlite3* database) {
    // The argument 1 stops the check at the first problem; a sound database answers with the
    // single row "ok".
    Statement check(database, "PRAGMA quick_check(1)");
    if (check.step() && check.text(0) != "ok") {
        throw ModelContainerError("database disk image is malformed (" + check.text(0) + ")",
                                  ModelStoreFailure::unreadable);
    }
}

void prepareSchema(sqlite3* database, const ModelSchema& schema) {
    // Runs before the version is read, so a damaged file is reported as unreadable and not judged
    // by a number it may have garbled.
    checkIntegrity(database);
    if (schemaInPlace(database, schema)) {
        return;
    }
    // A newer version's store is its own: this one neither reads nor changes it.
    if (const int stored = storedVersion(database); stored > versionNumber(schema)) {
        // A failure of its own kind, so openScanRecordStore leaves the file where it is. A stored
        // 10100 against 10000 is reported as schema 1.1.0 against 1.0.0.
        throw ModelContainerError("it was made by a newer version of Brivane (schema " +
                                      versionText(stored) + "; this version reads " +
                                      versionText(versionNumber(schema)) + ")",
                                  ModelStoreFailure::newerVersion);
    }
    // Takes the write lock at once, so no other connection can change the store between the checks
    // below and the commit.
    execute(database, "BEGIN IMMEDIATE");
    try {
        // Read again under the lock, as another process may have prepared the store since the
        // first read.
        const int stored = storedVersion(database);
        const int wanted = versionNumber(schema);
        if (stored != 0 && stored != wanted) {
            // No migration exists between versions; a store from another version is not
            // read as this one.
            throw ModelContainerError(
                "its schema version is " + versionText(stored) + ", not " + versionText(wanted),
                ModelStoreFailure::unreadable);
        }
        for (const auto& entity : schema.entities) {
            const auto existing = tableColumns(database, entity.name);
            // Only a missing table is created; an existing one is checked for its columns and not
            // altered.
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
                    throw ModelContainerError(
                        "its " + entity.name + " table has no column " + property.name,
                        ModelStoreFailure::unreadable);
                }
            }
        }
        // Set inside the transaction, so the version and the tables are committed together or not
        // at all.
        execute(database, "PRAGMA user_version = " + std::to_string(wanted));
        execute(database, "COMMIT");
    } catch (...) {
        // Calls SQLite directly because execute() would throw if the rollback failed, and that
        // error would replace the one being rethrown.
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

// Version 1.0.0 is stored as 10000. A change to these properties makes existing stores fail the
// column check unless they are migrated.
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
        // SQLITE_CANTOPEN settles nothing in failureOf, so the system error decides: a full disk
        // gives noSpace, a refused permission gives other.
        throw ModelContainerError("cannot create " + folder.string() + ": " + error.message(),
                                  failureOf(SQLITE_CANTOPEN, error.value()));
    }
    // NOFOLLOW refuses a path that is a symbolic link; FULLMUTEX makes SQLite serialize calls on
    // the connection from several threads.
    const int result = sqlite3_open_v2(
        path_.c_str(), &database_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (result != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the error details and has to be
        // closed. Both details are read before the close below.
        const std::string message =
            database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(result);
        const ModelStoreFailure failure =
            failureOf(result, database_ != nullptr ? sqlite3_system_errno(database_) : 0);
        sqlite3_close(database_);
        database_ = nullptr;
        throw ModelContainerError("cannot open " + path_ + ": " + message, failure);
    }
    try {
        // A locked database is retried for up to 2 seconds before a call fails as busy.
        sqlite3_busy_timeout(database_, 2000);
        prepareSchema(database_, schema_);
    } catch (const ModelContainerError& failure) {
        // The destructor does not run for a constructor that throws, so the connection is closed
        // here.
        sqlite3_close(database_);
        database_ = nullptr;
        throw ModelContainerError("cannot open " + path_ + ": " + failure.description(),
                                  failure.failure());
    }
}

ModelContainer::~ModelContainer() {
    sqlite3_close(database_);
}

std::shared_ptr<ModelContainer> makeSharedModelContainer() {
    return std::make_shared<ModelContainer>(defaultModelStorePath(), scanResultSchema());
}

ScanRecordStore openScanRecordStore(const std::string& path, platform::WallTime now,
                                    const ModelContainerOpener& open) {
    const ModelContainerOpener opener = open ? open : [](const std::string& at) {
        return std::make_shared<ModelContainer>(at, scanResultSchema());
    };
    ScanRecordStore store;
    // Returns a copy of the store as filled so far, so a kept store's name recorded earlier still
    // reaches the caller.
    const auto unavailable = [&store](const Error& error, ModelStoreFailure failure) {
        store.container = nullptr;
        store.failure = failure;
        store.failureDescription = error.description();
        return store;
    };
    try {
        store.container = opener(path);
        return store;
    } catch (const ModelContainerError& error) {
        // Only an unreadable store goes on to be set aside; one that is newer, out of space or
        // failing otherwise stays in place.
        if (error.failure() != ModelStoreFailure::unreadable) {
            return unavailable(error, error.failure());
        }
    }
    try {
        const std::string kept = platform::setAsideUnderDatedName(path, "unreadable", now);
        // Recorded before the companions move, so the caller learns the name even if one of those
        // moves fails.
        store.keptUnreadableStore = kept;
        // A journal left beside a fresh store would be played into it: when one cannot
        // go with its store, no fresh store is made.
        for (const char* companion : {"-journal", "-wal", "-shm"}) {
            // Keeps the suffix on the new name, since SQLite looks for a journal at the database's
            // own path plus that suffix.
            platform::moveWithoutReplacing(path + companion, kept + companion);
        }
    } catch (const platform::SetAsideError& error) {
        return unavailable(error, ModelStoreFailure::other);
    }
    try {
        store.container = opener(path);
    } catch (const ModelContainerError& error) {
        // There is no third attempt; the result then carries both the failure and the name of the
        // kept store.
        return unavailable(error, error.failure());
    }
    return store;
}

}  // namespace brivane
