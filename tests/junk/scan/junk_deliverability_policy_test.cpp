/*
 * Checks which findings stay ticked once the deliverability policy has judged them, and which get
 * marked as needing privileged removal. The policy changes the items it is given, so the tests
 * compare both flags before and after. One test feeds it single findings with a replaced
 * deletability check, to pin each rule separately. The others use real files and links in a
 * temporary home, where judging a whole list folder by folder has to give what judging each
 * finding alone gives, and where a second call has to look at the disk afresh.
 */
#include "junk/scan/junk_deliverability_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "junk/scan/fake_scan_task.h"
#include "platform/fs/file_access.h"
#include "scan/deletion_safety_guard.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::fakeItem;

// The policy may take a tick away but never adds one, as the first row shows. Most rows break one
// rule and expect the tick gone; the last breaks none and keeps it.
TEST(JunkDeliverabilityPolicyTest, OnlyEverClearsASelection) {
    const testing::ScopedHome home;
    const std::string caches = home.path() + "/Library/Caches/";
    const std::string locked = caches + "locked";
    // The boundary check is the real one, while deletability is decided by comparing the path with
    // one string. No file has to exist, and only "locked" can fail that rule.
    const JunkDeliverabilityPolicy policy(
        [](const platform::FileURL& url) { return DeletionSafetyGuard::isWithinSafeBoundary(url); },
        [&](const std::string& path) { return path != locked; });
    struct Case {
        const char* title;
        ScanItem item;
        bool selectedAfter;
        bool privilegedAfter;
    };
    // Works on its own copy of the item, so a row can change one field without touching another
    // row.
    auto with = [](ScanItem item, auto&& change) {
        change(item);
        return item;
    };
    // The first row lacks a classification and lies outside the boundary as well, yet nothing
    // about it changes. "needs privilege" loses its tick and gains the privileged flag. The last
    // row comes in with that flag set and keeps it, so passing the rules does not reset it.
    const Case cases[] = {
        {"unselected stays as its task left it",
         with(fakeItem(home.path() + "/Documents/x", "C", false),
              [](ScanItem& i) { i.classification.reset(); }),
         false, false},
        {"no classification",
         with(fakeItem(caches + "a"), [](ScanItem& i) { i.classification.reset(); }), false, false},
        {"an excluded place", fakeItem(home.path() + "/Library/Mobile Documents/com~apple~Notes/x"),
         false, false},
        {"user content", fakeItem(caches + "Telegram Desktop/tdata/user_data/m"), false, false},
        {"outside the deletion boundary", fakeItem(home.path() + "/Documents/report"), false,
         false},
        {"needs privilege", fakeItem(locked), false, true},
        {"passes every rule",
         with(fakeItem(caches + "ok"), [](ScanItem& i) { i.requiresPrivilegedRemoval = true; }),
         true, true},
    };
    for (const Case& c : cases) {
        ScanItem item = c.item;
        policy.applyDeliverabilityPolicy(item);
        EXPECT_EQ(item.isDefaultSelected, c.selectedAfter) << c.title;
        EXPECT_EQ(item.requiresPrivilegedRemoval, c.privilegedAfter) << c.title;
    }
}

// Each finding judged alone, with the guard's and the platform's own checks.
JunkDeliverabilityPolicy eachAlone() {
    // The single-item call serves as the reference for the folder-wise one, so both checks are
    // passed in explicitly and ask the real disk.
    return JunkDeliverabilityPolicy(
        [](const platform::FileURL& url) { return DeletionSafetyGuard::isWithinSafeBoundary(url); },
        [](const std::string& path) { return platform::isDeletableFile(path); });
}

// One line per finding in list order, so two lists can be compared in one expectation and a
// difference names the path.
std::string verdicts(const std::vector<ScanItem>& items) {
    std::string text;
    for (const ScanItem& item : items) {
        text += item.url.path() + (item.isDefaultSelected ? " selected" : " cleared") +
                (item.requiresPrivilegedRemoval ? " privileged\n" : "\n");
    }
    return text;
}

// The default policy looks at each folder once for all its findings; what it decides is
// what judging each finding alone decides, whatever lies at the finding's place, and over
// more folders than it holds open at once.
TEST(JunkDeliverabilityPolicyTest, JudgingByFolderAgreesWithJudgingEachAlone) {
    namespace fs = std::filesystem;
    const testing::ScopedHome home;
    const std::string h = home.path();
    const std::string caches = h + "/Library/Caches";
    home.dir().write("Library/Caches/com.app/file", "x");
    home.dir().write("Library/Caches/com.app/folder/inner", "x");
    home.dir().write("Documents/report", "r");
    // Links that lead out of the caches, stay inside them, lead nowhere, or stand in the middle of
    // a path. Judging by folder must not miss what such a link resolves to.
    fs::create_symlink(h + "/Documents", caches + "/com.app/to-documents");
    fs::create_symlink(caches + "/com.app/file", caches + "/com.app/to-file");
    fs::create_symlink(h + "/nowhere", caches + "/com.app/dangling");
    fs::create_symlink(h, caches + "/home-link");
    fs::create_symlink(caches + "/com.app", h + "/Documents/to-app");
    std::vector<ScanItem> items = {
        fakeItem(caches + "/com.app/file"),
        fakeItem(caches + "/com.app/folder"),
        fakeItem(caches + "/com.app/to-documents"),
        fakeItem(caches + "/com.app/to-file"),
        fakeItem(caches + "/com.app/dangling"),
        fakeItem(caches + "/com.app/missing"),
        fakeItem(caches + "/home-link/Documents/report"),
        fakeItem(caches + "/home-link/Library/Caches/com.app/file"),
        fakeItem(h + "/Documents/to-app/file"),
        fakeItem(h + "/Documents/report"),
        fakeItem(caches + "/missing-folder/file"),
        fakeItem(caches + "/com.app/file/below-a-file"),
        fakeItem(caches + "/com.app/unselected", "C", false),
        fakeItem(h + "/Library/Mobile Documents/com~apple~Notes/x"),
    };
    // Its parent, com.app/folder, is a finding in the list too, and this one has lost its
    // classification.
    items.push_back(fakeItem(caches + "/com.app/folder/inner"));
    items.back().classification.reset();
    // More folders than are held open at once, so they are judged in turns; a folder of
    // one finding is judged as the finding alone, one of two is opened.
    for (int i = 0; i < 300; ++i) {
        // Both files are always written, but when i is a multiple of 3 only "/data" becomes a
        // finding. That gives 100 folders with one finding and 200 with two, 500 findings in all.
        for (const char* file : {"/data", "/more"}) {
            const std::string name = "Library/Caches/app" + std::to_string(i) + file;
            home.dir().write(name, "d");
            if (i % 3 != 0 || std::string(file) == "/data")
                items.push_back(fakeItem(h + "/" + name));
        }
    }
    // Both copies are taken from the untouched list. Judging one list twice would start the second
    // pass from ticks already cleared.
    std::vector<ScanItem> alone = items;
    for (ScanItem& item : alone)
        eachAlone().applyDeliverabilityPolicy(item);
    std::vector<ScanItem> byFolder = items;
    JunkDeliverabilityPolicy().applyDeliverabilityPolicy(byFolder);
    EXPECT_EQ(verdicts(byFolder), verdicts(alone));
    // The cases that matter most, said outright.
    const auto verdictOf = [&](const std::string& path) {
        // The paths in the list are distinct, so the first match is the one meant.
        for (const ScanItem& item : byFolder) {
            if (item.url.path() == path)
                return std::string(item.isDefaultSelected ? "selected" : "cleared") +
                       (item.requiresPrivilegedRemoval ? " privileged" : "");
        }
        return std::string("absent");
    };
    // Equal verdicts could still both be wrong, so a few are fixed here. The file in the caches
    // stays ticked, while the two paths that reach Documents through a link are cleared. The
    // missing file cannot be deleted as it stands, so it is also marked privileged.
    EXPECT_EQ(verdictOf(caches + "/com.app/file"), "selected");
    EXPECT_EQ(verdictOf(caches + "/com.app/to-documents"), "cleared");
    EXPECT_EQ(verdictOf(caches + "/home-link/Documents/report"), "cleared");
    EXPECT_EQ(verdictOf(caches + "/com.app/missing"), "cleared privileged");
    // The last folder made, and since 299 leaves 2 when divided by 3 it holds two findings.
    EXPECT_EQ(verdictOf(caches + "/app299/data"), "selected");
}

// Nothing of one call is kept for the next: a folder swapped for a link in between is
// seen.
TEST(JunkDeliverabilityPolicyTest, AFolderSwappedForALinkBetweenTwoCallsIsSeen) {
    namespace fs = std::filesystem;
    const testing::ScopedHome home;
    const std::string swapped = home.path() + "/Library/Caches/com.swap";
    home.dir().write("Library/Caches/com.swap/a.cache", "x");
    // The same file name exists in Documents, so after the swap the path still leads to a real
    // file. The tick is then lost because of where the path leads, not because the file is gone.
    home.dir().write("Documents/a.cache", "s");
    // One policy object serves both calls; a new one for the second call could not show anything
    // being kept.
    const JunkDeliverabilityPolicy policy;
    std::vector<ScanItem> first = {fakeItem(swapped + "/a.cache")};
    policy.applyDeliverabilityPolicy(first);
    EXPECT_TRUE(first.front().isDefaultSelected);
    // The folder has to go first, since a link cannot be created under a name that is taken.
    fs::remove_all(swapped);
    fs::create_directory_symlink(home.path() + "/Documents", swapped);
    std::vector<ScanItem> second = {fakeItem(swapped + "/a.cache")};
    policy.applyDeliverabilityPolicy(second);
    EXPECT_FALSE(second.front().isDefaultSelected);
}

}  // namespace
}  // namespace brivane
