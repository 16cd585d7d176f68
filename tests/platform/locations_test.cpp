/*
 * Checks how well-known folders are derived from the environment, and how the clocks can be
 * replaced in tests. Paths come from HOME, TMPDIR and a system root that a test can move. The
 * results are compared as exact strings, so doubled or trailing slashes count as errors. The clock
 * test advances a manual clock and expects the global time functions to follow until the override
 * ends.
 */
#include "platform/core/locations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/clock.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(Locations, SystemPathIsUnchangedUnderTheRealRootAndPrefixedUnderATestRoot) {
    EXPECT_EQ(systemPath("/Library/Caches"), "/Library/Caches");
    testing::ScopedSystemRoot root;
    EXPECT_EQ(systemPath("/Library/Caches"), root.path() + "/Library/Caches");
    // The root itself maps to the test root with no slash added, so joining a further path does
    // not double it.
    EXPECT_EQ(systemPath("/"), root.path());
}

TEST(Locations, HomeComesFromTheEnvironment) {
    testing::ScopedHome home;
    EXPECT_EQ(homeDirectory(), home.path());
    EXPECT_EQ(homePath("Library/Caches"), home.path() + "/Library/Caches");
    // A leading slash does not make the argument absolute; it is still taken below the home.
    EXPECT_EQ(homePath("/Library"), home.path() + "/Library");
    EXPECT_EQ(homePath(""), home.path());
}

TEST(Locations, HomeIsStandardisedAndResolved) {
    testing::ScopedHome home;
    const std::string real = home.dir().mkdir("real");
    std::filesystem::create_directory_symlink(real, home.path() + "/link");
    // Reached through a link, spelt with "//", "." or a trailing slash: the one folder.
    for (const std::string& written :
         {home.path() + "/link", home.path() + "//link/", home.path() + "/./real//"}) {
        // The home is read from the environment at each call, so a change takes effect at once.
        setenv("HOME", written.c_str(), 1);
        EXPECT_EQ(homeDirectory(), real) << written;
        EXPECT_EQ(homePath("Library"), real + "/Library") << written;
    }
    // A home that is not there yet is standardised only.
    setenv("HOME", (home.path() + "//not/yet/").c_str(), 1);
    // A missing folder has no links to resolve, so only the doubled and trailing slashes are
    // removed.
    EXPECT_EQ(homeDirectory(), home.path() + "/not/yet");
}

TEST(Locations, TildeNamesTheHomeOrAnotherUsersHome) {
    testing::ScopedHome home;
    // Only a tilde at the very start is expanded, up to the first slash. A name with no such user
    // leaves the path as it was, so callers can still receive a path beginning with a tilde.
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"~", home.path()},
        {"~/", home.path()},
        {"~/Library/Caches", home.path() + "/Library/Caches"},
        {"~root/x", "/root/x"},
        {"~no-such-user-here/x", "~no-such-user-here/x"},
        {"/abs/~/x", "/abs/~/x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandingTilde(c.path), c.expected) << c.path;
}

TEST(Locations, TemporaryFolderHasNoTrailingSlash) {
    const char* previous = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell whether the variable was set.
    std::string saved = previous ? previous : "";
    setenv("TMPDIR", "/var/tmp/x/", 1);
    EXPECT_EQ(temporaryDirectory(), "/var/tmp/x");
    unsetenv("TMPDIR");
    EXPECT_EQ(temporaryDirectory(), "/tmp");
    if (previous)
        setenv("TMPDIR", saved.c_str(), 1);
}

TEST(Clock, OverrideReplacesBothClocksUntilDestroyed) {
    ManualClock manual(WallTime{} + std::chrono::hours(1));
    {
        // Both functions refer to the manual clock, so it has to outlive the override. One advance
        // of 1500 ms moves both, which gives 1.5 seconds on one and the same step on the other.
        ClockOverride override([&] { return manual.wall(); }, [&] { return manual.monotonic(); });
        const auto start = monotonicNow();
        manual.advance(std::chrono::milliseconds(1500));
        EXPECT_DOUBLE_EQ(secondsSince(start), 1.5);
        EXPECT_EQ(wallNow(), WallTime{} + std::chrono::hours(1) + std::chrono::milliseconds(1500));
    }
    // The manual clock stood just past one hour after the epoch, so a time over fifty years later
    // can only come from the real clock.
    EXPECT_GT(wallNow(), WallTime{} + std::chrono::hours(24 * 365 * 50));
}

TEST(Locations, PerUserTemporaryFolderOnlyWhenTheUserOwnsItAndItsParent) {
    testing::TempDir dir;
    const std::string parent = dir.mkdir("folders/xy");
    const std::string own = dir.mkdir("folders/xy/T");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(parent.c_str(), 0755);
    ::chmod(own.c_str(), 0700);
    {
        // The folder starts at mode 0700 under a parent at 0755, which is accepted. Each later
        // step opens one of the two to everyone and is refused. The folder is closed again before
        // the parent is opened, so the parent alone causes the second refusal.
        testing::ScopedEnvironmentVariable tmp("TMPDIR", own + "/");
        EXPECT_EQ(perUserTemporaryDirectory(), own);
        ::chmod(own.c_str(), 0777);
        EXPECT_EQ(perUserTemporaryDirectory(), std::nullopt);
        ::chmod(own.c_str(), 0700);
        ::chmod(parent.c_str(), 0777);
        EXPECT_EQ(perUserTemporaryDirectory(), std::nullopt);
        ::chmod(parent.c_str(), 0755);
    }
    {
        // Nothing exists at this path, so there is no owner or mode to check.
        testing::ScopedEnvironmentVariable tmp("TMPDIR", own + "/missing");
        EXPECT_EQ(perUserTemporaryDirectory(), std::nullopt);
    }
    for (const char* shared : {"/tmp", "/"}) {
        testing::ScopedEnvironmentVariable tmp("TMPDIR", std::string(shared));
        EXPECT_EQ(perUserTemporaryDirectory(), std::nullopt) << shared;
    }
}

}  // namespace
}  // namespace brivane::platform
