// The application's persistent store: one SQLite file holding the tables of the models
// in its schema. Opening it creates the file and the tables on first use and checks an
// existing file against the schema's version.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/error.h"

struct sqlite3;

namespace brivane {

class ModelContainerError : public Error {
  public:
    using Error::Error;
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

}  // namespace brivane
