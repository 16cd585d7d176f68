// The application's persistent store: one SQLite file holding the tables of the models
// in its schema. Opening it creates the file and the tables on first use and checks an
// existing file against the schema's version; a store already at that version is only
// read, so a full disk does not stop it from opening.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/error.h"

struct sqlite3;

namespace brivane {

// Why a store could not be opened, as far as start-up needs to tell.
enum class ModelStoreFailure {
    unreadable,    // the file is damaged, not a database, or of another schema
    newerVersion,  // a newer Brivane made it: kept as it is for that version
    noSpace,       // the disk (or the user's quota) is full
    other,         // anything else: permissions, a file where the folder belongs ...
};

class ModelContainerError : public Error {
  public:
    explicit ModelContainerError(const std::string& description,
                                 ModelStoreFailure failure = ModelStoreFailure::other)
        : Error(description), failure_(failure) {}
    ModelStoreFailure failure() const { return failure_; }

  private:
    ModelStoreFailure failure_;
};

enum class ModelPropertyType { uuid, text, integer, date };

struct ModelProperty {
    std::string name;
    ModelPropertyType type;
};

struct ModelEntity {
    std::string name;
    std::vector<ModelProperty> properties;
};

struct ModelSchema {
    std::vector<ModelEntity> entities;
    // "1.0.0"
    int majorVersion = 1;
    int minorVersion = 0;
    int patchVersion = 0;
};

// The schema of the one persisted model, the scan record, at version 1.0.0.
ModelSchema scanResultSchema();

// ~/Library/Application Support/Brivane/default.store
std::string defaultModelStorePath();

class ModelContainer {
  public:
    // Opens (or creates) the store; throws ModelContainerError saying what failed.
    ModelContainer(std::string path, ModelSchema schema);
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    const std::string& path() const { return path_; }
    const ModelSchema& schema() const { return schema_; }

  private:
    std::string path_;
    ModelSchema schema_;
    sqlite3* database_ = nullptr;
};

// The store for the scan record at the default path.
std::shared_ptr<ModelContainer> makeSharedModelContainer();

// What start-up made of the store. The application runs with or without it.
struct ScanRecordStore {
    // None when the store is unavailable for this run.
    std::shared_ptr<ModelContainer> container;
    // Where a store that could not be read was moved before a fresh one was made.
    std::optional<std::string> keptUnreadableStore;
    // Why there is no store.
    std::optional<ModelStoreFailure> failure;
    std::string failureDescription;
};

using ModelContainerOpener = std::function<std::shared_ptr<ModelContainer>(const std::string&)>;

// Opens the scan-record store at `path`. One that cannot be read is moved aside, with its
// journal files, under a dated name beside it (never over an earlier one) and a fresh one
// is made; any other failure, a store a newer version made among them, leaves the file
// alone and the store unavailable. `open` is the real opener when empty.
ScanRecordStore openScanRecordStore(const std::string& path, platform::WallTime now,
                                    const ModelContainerOpener& open = {});

}  // namespace brivane
