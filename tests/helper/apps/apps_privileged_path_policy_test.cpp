/*
 * Runs tables of paths through the privileged path policy and compares whole outcomes, so a
 * refusal must also carry the right kind, paths and reason. A fixture builds a folder tree under a
 * test system root, and r() turns a relative name into an absolute path inside it. The two checks
 * differ at both ends of a path: validate refuses an allowed root itself but admits a link named
 * as the last component, while validateForRead admits the root and refuses the link. Where
 * validate admits an entry, locate is expected to hand out the entry together with its open
 * folder.
 */
#include "helper/apps/apps_privileged_path_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace brivane {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace that
// encloses the outcome's class. Inside the unnamed namespace below it would not be found, and a
// failing row would no longer print these fields.
void PrintTo(const AppsPrivilegedPathPolicy::ValidationOutcome& outcome, std::ostream* out) {
    *out << toString(outcome.kind) << "(original=" << outcome.originalPath
         << ", resolved=" << outcome.resolvedPath << ", reason=" << outcome.reason << ")";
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
        // CachesOld, like CachesX below, shares its first letters with an allowed folder, so a
        // match by bare prefix instead of by whole component would show up in the tables.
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
        // The target is relative and is read from the link's own folder, so it leads to
        // private/etc inside the test root and not to the machine's own.
        fs::create_directory_symlink("private/etc", r("etc"));
        fs::create_directory_symlink(r("Users/u/Documents"), r("Library/Caches/link"));
        fs::create_directory_symlink(r("System/Library/Fonts"), r("Library/Caches/fontlink"));
        fs::create_symlink(r("Library/Caches/com.example.app/data"), r("tmp/link"));
        // This link points at the folder that holds it, so
        // Library/Caches/loop/loop/com.example.app leads back to the real com.example.app. A walk
        // that followed links would therefore find the file.
        fs::create_directory_symlink(r("Library/Caches"), r("Library/Caches/loop"));
        // Creating a link does not need its target, so l1 can name l2 before that exists. Together
        // they form a cycle that cannot be resolved, yet each is still an entry that can be named.
        fs::create_symlink(r("Library/Caches/l2"), r("Library/Caches/l1"));
        fs::create_symlink(r("Library/Caches/l1"), r("Library/Caches/l2"));
        // This system's own folders, which are no links into /private.
        d.write("var/db/brivane/record", "x");
        d.write("Library/Caches/com.example.app/caf\xE9", "x");  // Latin-1, not UTF-8
        // The link's own name is plain ASCII and only its target is not UTF-8, which shows that
        // just the name given is judged, not what the link holds.
        fs::create_symlink(r("Library/Caches/com.example.app/caf\xE9"), r("Library/Caches/latin1"));
    }

    // Joins text without normalizing it, so doubled slashes, ".." and trailing slashes reach the
    // policy exactly as a row spells them. The argument must not begin with a slash.
    std::string r(std::string_view relative) const {
        return root_.path() + "/" + std::string(relative);
    }

    // As a member it exists before the constructor body writes into it, and GoogleTest makes a new
    // fixture, hence a new tree, for each test.
    testing::ScopedSystemRoot root_;
};

TEST_F(AppsPrivilegedPathPolicyTest, ListsEndInASlash) {
    // The lists hold paths without the test root. Their sizes are pinned, so adding or dropping an
    // entry means changing this test as well.
    EXPECT_EQ(AppsPrivilegedPathPolicy::allowedRoots().size(), 11u);
    const auto& denied = AppsPrivilegedPathPolicy::deniedPrefixes();
    EXPECT_EQ(denied.size(), 11u);
    EXPECT_NE(std::find(denied.begin(), denied.end(), "/Library/Application Support/Apple/"),
              denied.end());
    // Compared by position: an entry appended after "/var/db/" fails here even if the size above
    // is updated.
    EXPECT_EQ(std::vector<std::string>(denied.end() - 2, denied.end()),
              (std::vector<std::string>{"/etc/", "/var/db/"}));
    EXPECT_EQ(AppsPrivilegedPathPolicy::readOnlyExtraAllowedRoots(),
              std::vector<std::string>{"/System/Library/Caches/"});
}

TEST_F(AppsPrivilegedPathPolicyTest, ValidateJudgesThePathAsWrittenAndWalksItWithoutLinks) {
    const std::string data = r("Library/Caches/com.example.app/data");
    const std::string missing = r("Library/Caches/none");
    const auto written = [](const std::string& path) {
        return Outcome::rejectedNotInAllowlist(path);
    };
    // The path is passed twice because the outcome is expected to repeat the path as asked for,
    // not to tell where the link leads.
    const auto escape = [](const std::string& path) {
        return Outcome::rejectedSymlinkEscape(path, path);
    };
    // The text is judged before the disk: CachesOld/x exists but is refused, while a missing name
    // is reported missing only below an allowed root. The denylist wins inside an allowed root, so
    // Application Support/Apple is refused and its neighbour Vendor admitted. The NUL row needs
    // the explicit length 2, since a string built from the bare literal would stop at the NUL and
    // be empty. In the Latin-1 row the expected path holds the four characters \xE9 in place of
    // the single byte.
    const std::vector<std::pair<std::string, Outcome>> table = {
        {data, Outcome::allowed(data)},
        {r("Library/Caches//com.example.app/./data/"), Outcome::allowed(data)},
        // The allowed roots themselves are never admitted.
        {r("Library/Caches"), written(r("Library/Caches"))},
        {r("Library/Caches/"), written(r("Library/Caches/"))},
        // What ".." names depends on the links on the way: never taken.
        {r("Library/Caches/com.example.app/.."), written(r("Library/Caches/com.example.app/.."))},
        {r("Library/Caches/../Preferences/com.example.plist"),
         written(r("Library/Caches/../Preferences/com.example.plist"))},
        {r("Library/Caches/com.example.app/../../../etc/hosts"),
         written(r("Library/Caches/com.example.app/../../../etc/hosts"))},
        {r("Library/CachesOld/x"), written(r("Library/CachesOld/x"))},
        {r("Users/u/Library/Caches/x"), written(r("Users/u/Library/Caches/x"))},
        {"relative/Library/Caches/x", written("relative/Library/Caches/x")},
        {"/" + std::string(1100, 'a'), written("/" + std::string(1100, 'a'))},
        // Not followed: a link outside the roots into one names no allowed entry.
        {r("tmp/link"), written(r("tmp/link"))},
        {missing, Outcome::rejectedFileMissing(missing)},
        {r("Library/Caches/none/x"), Outcome::rejectedFileMissing(r("Library/Caches/none/x"))},
        {"", Outcome::rejectedFileMissing("")},
        // A NUL would cut the path short: no path of an allowed entry.
        {data + std::string("\0x", 2),
         Outcome::rejectedNotInAllowlist(data + std::string("\0x", 2))},
        // A walk that fails for another reason than a missing entry says so.
        {r("Library/Caches/com.example.app/data/x"),
         Outcome::rejectedUnresolvable(r("Library/Caches/com.example.app/data/x"),
                                       "Not a directory")},
        {r("Library/Caches/" + std::string(300, 'n')),
         Outcome::rejectedUnresolvable(r("Library/Caches/" + std::string(300, 'n')),
                                       "File name too long")},
        // A link on the way is refused, whatever it leads to, a loop included.
        {r("Library/Caches/link/x"), escape(r("Library/Caches/link/x"))},
        {r("Library/Caches/l1/x"), escape(r("Library/Caches/l1/x"))},
        {r("Library/Caches/loop/loop/com.example.app/data"),
         escape(r("Library/Caches/loop/loop/com.example.app/data"))},
        // A link named for itself is the entry: it is the link that moves.
        {r("Library/Caches/link"), Outcome::allowed(r("Library/Caches/link"))},
        {r("Library/Caches/fontlink"), Outcome::allowed(r("Library/Caches/fontlink"))},
        {r("Library/Caches/l1"), Outcome::allowed(r("Library/Caches/l1"))},
        {r("Library/Caches/latin1"), Outcome::allowed(r("Library/Caches/latin1"))},
        // A name that is not UTF-8 is never acted on, and is reported spelt out.
        {r("Library/Caches/com.example.app/caf\xE9"),
         written(r("Library/Caches/com.example.app/caf\\xE9"))},
        {r("etc/hosts"), Outcome::rejectedInDenylist(r("etc/hosts"))},
        {r("private/etc/hosts"), Outcome::rejectedInDenylist(r("private/etc/hosts"))},
        {r("var/db/brivane/record"), Outcome::rejectedInDenylist(r("var/db/brivane/record"))},
        {r("var/db"), Outcome::rejectedInDenylist(r("var/db"))},
        {r("usr"), Outcome::rejectedInDenylist(r("usr"))},
        {r("usr/local/bin/tool"), Outcome::rejectedInDenylist(r("usr/local/bin/tool"))},
        {r("Library/Application Support/Apple/thing"),
         Outcome::rejectedInDenylist(r("Library/Application Support/Apple/thing"))},
        {r("Library/Application Support/Vendor/file"),
         Outcome::allowed(r("Library/Application Support/Vendor/file"))},
        {r("System/Library/Caches/com.apple.x"),
         Outcome::rejectedInDenylist(r("System/Library/Caches/com.apple.x"))},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed target tells which row
    // failed.
    for (const auto& [target, expected] : table)
        EXPECT_EQ(AppsPrivilegedPathPolicy::validate(target), expected) << target;

    // The entry found is the entry itself, and its folder stays open to act in.
    const auto located = AppsPrivilegedPathPolicy::locate(r("Library/Caches/link"));
    // ASSERT stops the test here, because the lines below dereference the entry.
    ASSERT_TRUE(located.entry);
    // The link leads to a folder, so a status taken through it would show a directory instead of a
    // link.
    EXPECT_TRUE(S_ISLNK(located.entry->status().st_mode));
    EXPECT_EQ(located.entry->name, "link");
    EXPECT_EQ(located.entry->folder.path(), r("Library/Caches"));
}

TEST_F(AppsPrivilegedPathPolicyTest, ValidateForReadAddsOnlyTheSystemCachesAndNeverALink) {
    // The last component is held to the same rule as those before it: link and latin1, which
    // validate admits, are escapes here. A trailing slash is dropped from the admitted path, as
    // Library/Caches/ shows. The extra root opens only that one folder, so System/Library/CachesX
    // stays on the denylist.
    const std::vector<std::pair<std::string, Outcome>> table = {
        {r("System/Library/Caches/com.apple.x"),
         Outcome::allowed(r("System/Library/Caches/com.apple.x"))},
        // The folders themselves may be measured, not only what lies below them.
        {r("System/Library/Caches"), Outcome::allowed(r("System/Library/Caches"))},
        {r("Library/Caches"), Outcome::allowed(r("Library/Caches"))},
        {r("Library/Caches/"), Outcome::allowed(r("Library/Caches"))},
        {r("Library/CachesOld"), Outcome::rejectedNotInAllowlist(r("Library/CachesOld"))},
        {r("Library/Application Support/Apple"),
         Outcome::rejectedInDenylist(r("Library/Application Support/Apple"))},
        {r("System/Library/CachesX"), Outcome::rejectedInDenylist(r("System/Library/CachesX"))},
        {r("Library/Caches/com.example.app"),
         Outcome::allowed(r("Library/Caches/com.example.app"))},
        {r("Library/Caches/link"),
         Outcome::rejectedSymlinkEscape(r("Library/Caches/link"), r("Library/Caches/link"))},
        {r("Library/Caches/latin1"),
         Outcome::rejectedSymlinkEscape(r("Library/Caches/latin1"), r("Library/Caches/latin1"))},
        {r("Library/Caches/none"), Outcome::rejectedFileMissing(r("Library/Caches/none"))},
        {r("Library/Caches/l1/x"),
         Outcome::rejectedSymlinkEscape(r("Library/Caches/l1/x"), r("Library/Caches/l1/x"))},
    };
    for (const auto& [target, expected] : table)
        EXPECT_EQ(AppsPrivilegedPathPolicy::validateForRead(target), expected) << target;
}

}  // namespace
}  // namespace brivane
