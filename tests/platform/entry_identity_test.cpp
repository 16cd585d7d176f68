#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs/held_entry.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Deleted and made again, an entry often gets its inode number back; what it is made as
// (a file, a link, a folder) it never gets the old generation, nor, mostly, the old
// birth time. Each is read from the entry itself, and a link is never followed.
TEST(EntryIdentity, AnEntryMadeAgainIsToldFromTheOneExamined) {
    TempDir dir;
    const std::string path = dir / "f";
    const std::string other = dir.write("other", "other");
    struct Case {
        const char* name;
        std::function<void()> make;
        bool generation;  // whether one is read for what is made
    };
    const Case cases[] = {
        {"a file", [&] { dir.write("f", "new"); }, true},
        {"a link", [&] { fs::create_symlink(other, path); }, false},
        {"a folder", [&] { fs::create_directory(path); }, true},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int sameInode = 0;
        for (int round = 0; round < 20; ++round) {
            dir.write("f", "examined");
            const std::optional<EntryIdentity> examined = entryIdentityAt(path);
            ASSERT_TRUE(examined);
            if (!examined->isMarked())
                GTEST_SKIP() << "this file system gives neither a generation nor a birth time";
            EXPECT_EQ(matchEntry(*examined, *entryIdentityAt(path)), EntryMatch::same);
            fs::remove(path);
            c.make();
            const std::optional<EntryIdentity> made = entryIdentityAt(path);
            ASSERT_TRUE(made);
            EXPECT_EQ(made->generation.has_value(), c.generation && examined->generation);
            sameInode += made->file() == examined->file();
            EXPECT_EQ(matchEntry(*examined, *made), EntryMatch::different) << "round " << round;
            fs::remove(path);
        }
        RecordProperty(std::string(c.name) + " rounds with the old inode", sameInode);
    }
    EXPECT_EQ(entryIdentityAt(path), std::nullopt);
}

TEST(EntryIdentity, OnlyMarksBothCarryDecide) {
    const EntryIdentity both{1, 2, 7, 100};
    const struct {
        EntryIdentity found;
        EntryMatch match;
    } cases[] = {
        {{1, 2, 7, 100}, EntryMatch::same},
        {{1, 2, 8, 100}, EntryMatch::different},
        {{1, 2, 7, 101}, EntryMatch::different},
        {{1, 2, std::nullopt, 100}, EntryMatch::same},
        {{1, 2, 7, std::nullopt}, EntryMatch::same},
        {{1, 2, std::nullopt, std::nullopt}, EntryMatch::undecided},
        {{1, 3, 7, 100}, EntryMatch::different},
        {{9, 2, 7, 100}, EntryMatch::different},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchEntry(both, c.found), c.match);
    EXPECT_EQ(matchEntry({1, 2, 7, std::nullopt}, {1, 2, std::nullopt, 100}),
              EntryMatch::undecided);
}

}  // namespace
}  // namespace brivane::platform
