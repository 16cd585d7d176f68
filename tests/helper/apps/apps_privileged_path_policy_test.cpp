#include "helper/apps/apps_privileged_path_policy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brivane {

void PrintTo(const AppsPrivilegedPathPolicy::ValidationOutcome& outcome, std::ostream* out) {
    *out << toString(outcome.kind) << "(original=" << outcome.originalPath
         << ", resolved=" << outcome.resolvedPath << ")";
}

namespace {

namespace fs = std::filesystem;
using Outcome = AppsPrivilegedPathPolicy::ValidationOutcome;

// A macOS-shaped tree under a test system root.
class AppsPrivilegedPathPolicyTest : public ::testing::Test {
  protected:
    AppsPrivilegedPathPolicyTest() {
        const auto& d = root_.dir();
        d.write("Library/Caches/com.example.app/data", "x");
        d.write("Library/CachesOld/x", "x");
        d.write("Library/Preferences/com.example.plist", "x");
        d.write("Library/Application Support/Apple/thing", "x");
        d.write("Library/Application Support/Vendor/file", "x");
        d.write("System/Library/Caches/com.apple.x", "x");
        d.write("System/Library/CachesX/y", "x");
        d.mkdir("System/Library/Fonts");
        d.write("usr/local/bin/tool", "x");
        d.write("private/etc/hosts", "x");
        d.mkdir("Users/u/Documents");
        d.write("Users/u/Library/Caches/x", "x");
        d.mkdir("tmp");
        fs::create_directory_symlink("private/etc", r("etc"));
        fs::create_directory_symlink(r("Users/u/Documents"), r("Library/Caches/link"));
        fs::create_directory_symlink(r("System/Library/Fonts"), r("Library/Caches/fontlink"));
        fs::create_symlink(r("Library/Caches/com.example.app/data"), r("tmp/link"));
        fs::create_directory_symlink(r("Library/Caches"), r("Library/Caches/loop"));
    }

    std::string r(std::string_view relative) const {
        return root_.path() + "/" + std::string(relative);
    }

    testing::ScopedSystemRoot root_;
};

TEST_F(AppsPrivilegedPathPolicyTest, ListsEndInASlash) {
    EXPECT_EQ(AppsPrivilegedPathPolicy::allowedRoots().size(), 11u);
    EXPECT_EQ(AppsPrivilegedPathPolicy::deniedPrefixes().size(), 9u);
    EXPECT_EQ(AppsPrivilegedPathPolicy::deniedPrefixes().back(),
              "/Library/Application Support/Apple/");
    EXPECT_EQ(AppsPrivilegedPathPolicy::readOnlyExtraAllowedRoots(),
              std::vector<std::string>{"/System/Library/Caches/"});
}

TEST_F(AppsPrivilegedPathPolicyTest, ValidateJudgesTheResolvedPath) {
    const std::string data = r("Library/Caches/com.example.app/data");
    const std::string missing = r("Library/Caches/none");
    const std::vector<std::pair<std::string, Outcome>> table = {
        {data, Outcome::allowed(data)},
        // The allowed roots themselves are never admitted.
        {r("Library/Caches"), Outcome::rejectedNotInAllowlist(r("Library/Caches"))},
        {r("Library/Caches/"), Outcome::rejectedNotInAllowlist(r("Library/Caches"))},
        // Named below a root as sent, but it is the root: refused as an escape.
        {r("Library/Caches/com.example.app/.."),
         Outcome::rejectedSymlinkEscape(r("Library/Caches/com.example.app/.."),
                                        r("Library/Caches"))},
        {r("Library/CachesOld/x"), Outcome::rejectedNotInAllowlist(r("Library/CachesOld/x"))},
        {r("Users/u/Library/Caches/x"),
         Outcome::rejectedNotInAllowlist(r("Users/u/Library/Caches/x"))},
        {missing, Outcome::rejectedFileMissing(missing)},
        {"", Outcome::rejectedFileMissing("")},
        {std::string(r("Library/Caches/com.example.app/data")) + std::string("\0x", 2),
         Outcome::rejectedFileMissing(data + std::string("\0x", 2))},
        {r("Library/Caches/loop/loop/com.example.app/data"), Outcome::allowed(data)},
        {r("etc/hosts"), Outcome::rejectedInDenylist(r("private/etc/hosts"))},
        {r("usr"), Outcome::rejectedInDenylist(r("usr"))},
        {r("usr/local/bin/tool"), Outcome::rejectedInDenylist(r("usr/local/bin/tool"))},
        {r("Library/Application Support/Apple/thing"),
         Outcome::rejectedInDenylist(r("Library/Application Support/Apple/thing"))},
        {r("Library/Application Support/Vendor/file"),
         Outcome::allowed(r("Library/Application Support/Vendor/file"))},
        {r("Library/Caches/link"),
         Outcome::rejectedSymlinkEscape(r("Library/Caches/link"), r("Users/u/Documents"))},
        {r("Library/Caches/fontlink"), Outcome::rejectedInDenylist(r("System/Library/Fonts"))},
        {r("tmp/link"), Outcome::allowed(data)},
        {r("Library/Caches/../Preferences/com.example.plist"),
         Outcome::allowed(r("Library/Preferences/com.example.plist"))},
        {r("Library/Caches/com.example.app/../../../etc/hosts"),
         Outcome::rejectedInDenylist(r("private/etc/hosts"))},
        {r("System/Library/Caches/com.apple.x"),
         Outcome::rejectedInDenylist(r("System/Library/Caches/com.apple.x"))},
    };
    for (const auto& [target, expected] : table)
        EXPECT_EQ(AppsPrivilegedPathPolicy::validate(target), expected) << target;
}

TEST_F(AppsPrivilegedPathPolicyTest, ValidateForReadAddsOnlyTheSystemCaches) {
    const std::vector<std::pair<std::string, Outcome>> table = {
        {r("System/Library/Caches/com.apple.x"),
         Outcome::allowed(r("System/Library/Caches/com.apple.x"))},
        {r("System/Library/Caches"), Outcome::rejectedInDenylist(r("System/Library/Caches"))},
        {r("System/Library/CachesX"), Outcome::rejectedInDenylist(r("System/Library/CachesX"))},
        {r("Library/Caches/com.example.app"),
         Outcome::allowed(r("Library/Caches/com.example.app"))},
        {r("Library/Caches/link"),
         Outcome::rejectedSymlinkEscape(r("Library/Caches/link"), r("Users/u/Documents"))},
        {r("Library/Caches/none"), Outcome::rejectedFileMissing(r("Library/Caches/none"))},
    };
    for (const auto& [target, expected] : table)
        EXPECT_EQ(AppsPrivilegedPathPolicy::validateForRead(target), expected) << target;
}

}  // namespace
}  // namespace brivane
