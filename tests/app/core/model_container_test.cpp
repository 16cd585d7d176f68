#include "app/core/model_container.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/fs/set_aside.h"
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
    query(other, "PRAGMA user_version = 900");
    try {
        ModelContainer reopen(other, scanResultSchema());
        FAIL() << "opened";
    } catch (const ModelContainerError& error) {
        EXPECT_NE(error.description().find("schema version is 0.9.0, not 1.0.0"), std::string::npos)
            << error.description();
        EXPECT_EQ(error.failure(), ModelStoreFailure::unreadable);
    }
    query(other, "PRAGMA user_version = 20000");
    try {
        ModelContainer reopen(other, scanResultSchema());
        FAIL() << "opened";
    } catch (const ModelContainerError& error) {
        EXPECT_NE(error.description().find("made by a newer version of Brivane (schema 2.0.0; "
                                           "this version reads 1.0.0)"),
                  std::string::npos)
            << error.description();
        EXPECT_EQ(error.failure(), ModelStoreFailure::newerVersion);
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

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 17 December 2026, 09:30:00 UTC.
const platform::WallTime kNow = std::chrono::system_clock::from_time_t(1797499800);
const std::string kStamp = "20261217-093000";

// A store with rows on several pages, so that cutting it short loses some of them.
void writeFilledStore(const std::string& path) {
    { ModelContainer create(path, scanResultSchema()); }
    std::string rows = "BEGIN;";
    for (int i = 0; i < 400; ++i) {
        rows += "INSERT INTO ScanResult VALUES ('id" + std::to_string(i) + "', '/a/long/path/" +
                std::string(60, 'x') + "', 'name', 1, 'TXT', 0);";
    }
    query(path, rows + "COMMIT;");
}

// A small tmpfs the test mounts (it needs the right to mount), removed with the test.
class ScopedSmallFileSystem {
  public:
    explicit ScopedSmallFileSystem(const std::string& at, const char* size = "size=256k")
        : path_(at) {
        std::filesystem::create_directories(at);
        if (::mount("brivane-test", at.c_str(), "tmpfs", 0, size) != 0) {
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~ScopedSmallFileSystem() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    // Writes one file until no block is left.
    void fill() const {
        std::ofstream out(path_ + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

  private:
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

TEST(ScanRecordStore, AStoreThatCannotBeReadIsKeptAndAFreshOneMade) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> damage;
    } cases[] = {
        {"garbage", [](const std::string& path) { writeBytes(path, std::string(8192, '\x5a')); }},
        {"a text file", [](const std::string& path) { writeBytes(path, "not a database\n"); }},
        {"cut short",
         [](const std::string& path) {
             writeFilledStore(path);
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"cut inside its first page",
         [](const std::string& path) {
             writeFilledStore(path);
             std::filesystem::resize_file(path, 1000);
         }},
        {"of an older schema",
         [](const std::string& path) {
             { ModelContainer create(path, scanResultSchema()); }
             query(path, "PRAGMA user_version = 900");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir / "Brivane/default.store";
        c.damage(path);
        const std::string damaged = contents(path);

        const ScanRecordStore store = openScanRecordStore(path, kNow);
        ASSERT_NE(store.container, nullptr) << store.failureDescription;
        EXPECT_FALSE(store.failure);
        const std::string kept = dir / ("Brivane/default.unreadable-" + kStamp + ".store");
        EXPECT_EQ(store.keptUnreadableStore, kept);
        EXPECT_EQ(contents(kept), damaged);
        EXPECT_EQ(query(path, "PRAGMA user_version"), "10000;");
        EXPECT_EQ(query(path, "SELECT count(*) FROM ScanResult"), "0;");
    }
}

TEST(ScanRecordStore, AStoreANewerVersionMadeIsLeftAsItIsAndTheApplicationRunsWithoutIt) {
    for (const int version : {10001, 10100, 20000}) {
        SCOPED_TRACE(version);
        testing::TempDir dir;
        const std::string path = dir / "Brivane/default.store";
        writeFilledStore(path);
        query(path, "PRAGMA user_version = " + std::to_string(version));
        const std::string before = contents(path);
        const auto past = std::filesystem::last_write_time(path) - std::chrono::hours(1);
        std::filesystem::last_write_time(path, past);

        for (int start = 0; start < 2; ++start) {
            const ScanRecordStore store = openScanRecordStore(path, kNow);
            EXPECT_EQ(store.container, nullptr);
            EXPECT_EQ(store.failure, ModelStoreFailure::newerVersion);
            EXPECT_NE(store.failureDescription.find("made by a newer version of Brivane"),
                      std::string::npos)
                << store.failureDescription;
            EXPECT_FALSE(store.keptUnreadableStore);
        }
        EXPECT_EQ(contents(path), before);
        EXPECT_EQ(std::filesystem::last_write_time(path), past);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Brivane"),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(ScanRecordStore, ItsJournalFilesGoWithIt) {
    testing::TempDir dir;
    const std::string path = dir.write("default.store", "damaged");
    // A journal left beside the fresh store would be played into it.
    dir.write("default.store-journal", "its journal");
    dir.write("default.store-wal", "its log");
    int opens = 0;
    const ScanRecordStore store = openScanRecordStore(path, kNow, [&](const std::string& at) {
        if (++opens == 1) {
            throw ModelContainerError("file is not a database", ModelStoreFailure::unreadable);
        }
        return std::make_shared<ModelContainer>(at, scanResultSchema());
    });
    ASSERT_NE(store.container, nullptr);
    const std::string kept = dir / ("default.unreadable-" + kStamp + ".store");
    EXPECT_EQ(store.keptUnreadableStore, kept);
    EXPECT_EQ(contents(kept + "-journal"), "its journal");
    EXPECT_EQ(contents(kept + "-wal"), "its log");
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST(ScanRecordStore, AnEarlierKeptCopyIsNeverReplaced) {
    testing::TempDir dir;
    const std::string path = dir / "default.store";
    const std::string first = dir / ("default.unreadable-" + kStamp + ".store");
    writeBytes(first, "kept before");
    writeBytes(path, "damaged again");
    const ScanRecordStore store = openScanRecordStore(path, kNow);
    ASSERT_NE(store.container, nullptr);
    EXPECT_EQ(store.keptUnreadableStore, dir / ("default.unreadable-" + kStamp + "-2.store"));
    EXPECT_EQ(contents(first), "kept before");
    EXPECT_EQ(contents(*store.keptUnreadableStore), "damaged again");
}

TEST(ScanRecordStore, AStoreThatCannotBeMadeLeavesTheApplicationWithoutOne) {
    testing::TempDir dir;
    const std::string good = dir / "good/default.store";
    { ModelContainer create(good, scanResultSchema()); }
    const std::string goodBytes = contents(good);
    const struct {
        const char* name;
        std::string path;
        ModelContainerOpener open;
        ModelStoreFailure failure;
        std::string says;
    } cases[] = {
        // The opener stands in for a disk that filled up between the checks.
        {"full disk, through the opener", good,
         [](const std::string&) -> std::shared_ptr<ModelContainer> {
             throw ModelContainerError("database or disk is full", ModelStoreFailure::noSpace);
         },
         ModelStoreFailure::noSpace, "database or disk is full"},
        {"a file where its folder belongs",
         dir.write("file", "x") + "/default.store",
         {},
         ModelStoreFailure::other,
         "cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanRecordStore store = openScanRecordStore(c.path, kNow, c.open);
        EXPECT_EQ(store.container, nullptr);
        EXPECT_EQ(store.failure, c.failure);
        EXPECT_NE(store.failureDescription.find(c.says), std::string::npos)
            << store.failureDescription;
        EXPECT_FALSE(store.keptUnreadableStore);
    }
    // Nothing was moved or changed.
    EXPECT_EQ(contents(good), goodBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "good"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ScanRecordStore, OnAFullDiskAStoreAtItsVersionOpensAndANewOneIsUnavailable) {
    testing::TempDir dir;
    const std::string mount = dir / "small";
    ScopedSmallFileSystem disk(mount);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    const std::string existing = mount + "/existing/default.store";
    { ModelContainer create(existing, scanResultSchema()); }
    std::filesystem::create_directories(mount + "/new");
    disk.fill();
    const std::string before = contents(existing);

    // Opening writes nothing, so the full disk does not matter.
    const ScanRecordStore opened = openScanRecordStore(existing, kNow);
    EXPECT_NE(opened.container, nullptr) << opened.failureDescription;
    EXPECT_FALSE(opened.failure);
    EXPECT_EQ(contents(existing), before);

    // A store that has to be made cannot be: the application runs without it.
    const ScanRecordStore made = openScanRecordStore(mount + "/new/default.store", kNow);
    EXPECT_EQ(made.container, nullptr);
    EXPECT_EQ(made.failure, ModelStoreFailure::noSpace) << made.failureDescription;
    EXPECT_NE(made.failureDescription.find("database or disk is full"), std::string::npos)
        << made.failureDescription;
    EXPECT_FALSE(made.keptUnreadableStore);
}

TEST(ModelContainer, AStoreAtItsVersionIsOnlyRead) {
    testing::TempDir dir;
    const std::string path = dir / "default.store";
    { ModelContainer create(path, scanResultSchema()); }
    const std::string before = contents(path);
    // An hour back: any write would move it to now.
    const auto past = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, past);

    { ModelContainer reopen(path, scanResultSchema()); }
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), past);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

}  // namespace
}  // namespace brivane
