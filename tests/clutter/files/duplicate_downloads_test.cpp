/*
 * Checks how a task finds copies in a download folder, by name and then by content, and how it
 * lists installers and archives beside them. Files with chosen contents and ages are written to a
 * temporary folder, a scan runs over it, and the two lists it returns are compared by file name.
 * `copies` prepares the files, `run` does the scan and `Found` holds the lists as maps, so list
 * order plays no part in those comparisons. Within a group of equal files the newest one stays
 * unselected, which is why `copies` sets the times.
 */
#include "clutter/files/duplicate_downloads_task.h"

#include <gtest/gtest.h>

#include <map>

#include "clutter/clutter_test_files.h"
#include "clutter/model/cancellation_error.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::ScopedHome;
using testing::TempDir;

// Lower-case extensions without the dot. "txt" is not among them, so notes.txt in the installer
// test is in neither list even though its bytes equal those of tools.zip.
const std::set<std::string> kStandalone = {"dmg", "pkg", "zip", "7z", "rar", "iso"};

// Keyed by the last path component, so a test must not use one name in two folders: the later item
// would overwrite the earlier one and the map sizes would come out too small.
struct Found {
    std::map<std::string, bool> duplicates;        // name -> selected
    std::map<std::string, std::string> keys;       // name -> group key
    std::map<std::string, std::string> downloads;  // name -> category + " " + sub-category
};

Found run(const ClutterScanScope& scope, bool standalone = true,
          std::vector<std::string>* progress = nullptr) {
    // The token is fresh and nobody else holds it, so a scan started here cannot be cancelled.
    const DuplicateDownloadsTask task(scope, ClutterCancellationToken::make(), kStandalone);
    const auto result = task.scan(
        [&](const std::string& path) {
            if (progress)
                progress->push_back(path);
        },
        standalone);
    Found found;
    for (const ScanItem& item : result.duplicates) {
        found.duplicates[item.url.lastPathComponent()] = item.isDefaultSelected;
        found.keys[item.url.lastPathComponent()] = item.subCategory.value_or("");
    }
    // Downloads must carry a sub-category, because it is dereferenced unchecked; a duplicate
    // without one gets an empty key instead.
    for (const ScanItem& item : result.downloads)
        found.downloads[item.url.lastPathComponent()] = item.category + " " + *item.subCategory;
    return found;
}

// Writes files with one content under several names, the last one the newest.
void copies(const TempDir& dir, const std::string& folder, std::vector<std::string> names,
            std::uint32_t seed, std::size_t size = 5000) {
    // Taken once, so the ages within one call differ by whole days however long the writing takes.
    const auto now = platform::wallNow();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = testing::writePattern(dir / (folder + "/" + names[i]), size, seed);
        // Three names get ages of 3, 2 and 1 days. Both times are set, so the order is the same
        // whichever of them is compared.
        const auto when = testing::daysAgo(static_cast<double>(names.size() - i), now);
        testing::setFileTimes(path, when, when);
    }
}

TEST(DuplicateDownloadsTask, ProvenCopyNamesIncludingNonLatinOnes) {
    TempDir dir;
    // The last name is the newest: "a (1).pdf" is kept, while the base file "a.pdf" and "a
    // copy.pdf" are selected. Being the base gives no protection.
    copies(dir, "d", {"a.pdf", "a copy.pdf", "a (1).pdf"}, 1);
    copies(dir, "d", {"报告.pdf", "报告 副本.pdf"}, 2);
    copies(dir, "d", {"Отчёт.docx", "Отчёт-2.docx"}, 3);
    copies(dir, "d", {"Report.txt", "Report COPY.txt"}, 4);
    copies(dir, "d", {"IMG 2024.jpg", "IMG 2024 3.jpg"}, 5);
    copies(dir, "d", {"b.pdf"}, 6);
    copies(dir, "d", {"b (1).pdf"}, 7);  // same size, other content
    copies(dir, "d", {"c (1).pdf"}, 8);  // no base file
    copies(dir, "d", {"e.pdf", "e (2).pdf"}, 9);
    // The same seed as the two "e" files but one byte longer, so a fitting name and a shared
    // beginning must not be enough to join the group.
    testing::writePattern(dir / "d/e (3).pdf", 5001, 9);  // other size
    dir.write("d/empty (1).pdf", "");
    dir.write("d/empty.pdf", "");

    const Found found = run({FileURL(dir / "d", true), true});
    // The whole map is compared, so a file that should be left out fails the test if it turns up.
    // The "b", "c" and empty files are checked through their absence here.
    const std::map<std::string, bool> expected = {
        {"a.pdf", true},         {"a copy.pdf", true},     {"a (1).pdf", false},
        {"报告.pdf", true},      {"报告 副本.pdf", false}, {"Отчёт.docx", true},
        {"Отчёт-2.docx", false}, {"Report.txt", true},     {"Report COPY.txt", false},
        {"e.pdf", true},         {"e (2).pdf", false},
    };
    EXPECT_EQ(found.duplicates, expected);
    // The group key is the full path of the base file, shared by the copies whatever style of copy
    // name they have.
    EXPECT_EQ(found.keys.at("a copy.pdf"), dir / "d/a.pdf");
    EXPECT_EQ(found.keys.at("a (1).pdf"), dir / "d/a.pdf");
    EXPECT_TRUE(found.downloads.empty());
}

TEST(DuplicateDownloadsTask, BaseFilesDifferingInCaseStaySeparateGroups) {
    TempDir dir;
    // Needs a file system that tells case apart; otherwise the second call would overwrite the
    // first pair and there could not be four files.
    copies(dir, "d", {"Report.pdf", "Report (1).pdf"}, 1);
    copies(dir, "d", {"report.pdf", "report (1).pdf"}, 2);
    const Found found = run({FileURL(dir / "d", true), true});
    ASSERT_EQ(found.duplicates.size(), 4u);
    EXPECT_NE(found.keys.at("Report.pdf"), found.keys.at("report.pdf"));
    // Each content keeps one copy.
    EXPECT_FALSE(found.duplicates.at("Report (1).pdf"));
    EXPECT_FALSE(found.duplicates.at("report (1).pdf"));
    EXPECT_TRUE(found.duplicates.at("Report.pdf"));
    EXPECT_TRUE(found.duplicates.at("report.pdf"));
}

TEST(DuplicateDownloadsTask, StandaloneInstallersAndArchives) {
    TempDir dir;
    // It has a copy-like name but no "Setup.dmg" beside it, so it counts as a standalone download
    // and not as a duplicate.
    copies(dir, "d", {"Setup (1).dmg"}, 1);
    // Equal bytes under unrelated names: content alone must not make these three duplicates.
    copies(dir, "d", {"tools.zip", "Installer.pkg", "notes.txt"}, 2);
    copies(dir, "d", {"Disk.dmg", "Disk (1).dmg"}, 3);
    const Found found = run({FileURL(dir / "d", true), true});
    // "Disk (1).dmg" is missing because it is already proven a copy of "Disk.dmg". The values join
    // category and sub-category, so "Installer (DMG) DMG" is "Installer (DMG)" plus "DMG".
    EXPECT_EQ(found.downloads,
              (std::map<std::string, std::string>{{"Setup (1).dmg", "Installer (DMG) DMG"},
                                                  {"tools.zip", "Downloaded File ZIP"},
                                                  {"Installer.pkg", "Downloaded File PKG"},
                                                  {"Disk.dmg", "Installer (DMG) DMG"}}));
    // A base DMG is both a download and a duplicate.
    EXPECT_EQ(found.duplicates.size(), 2u);

    // With the flag off the zip and the pkg go away, but the two DMG files remain.
    const Found dmgOnly = run({FileURL(dir / "d", true), true}, false);
    EXPECT_EQ(dmgOnly.downloads.size(), 2u);
    EXPECT_TRUE(dmgOnly.downloads.contains("Setup (1).dmg"));

    // The task interface: duplicates, then the DMG downloads.
    DuplicateDownloadsTask task({FileURL(dir / "d", true), true}, ClutterCancellationToken::make(),
                                kStandalone);
    // Two duplicates plus two DMG downloads. "Disk.dmg" is in both lists and is counted twice
    // here.
    EXPECT_EQ(task.scan(ScanProgress{}).size(), 4u);
}

TEST(DuplicateDownloadsTask, HomeScopeExaminesDownloadsAndDesktopOnly) {
    ScopedHome home;
    copies(home.dir(), "Downloads", {"x.pdf", "x (1).pdf"}, 1);
    copies(home.dir(), "Desktop", {"y.pdf", "y (1).pdf"}, 2);
    // One level too deep: "z" lies below Downloads and "w" directly in the home folder, so neither
    // may show up in the categories.
    copies(home.dir(), "Downloads/sub", {"z.pdf", "z (1).pdf"}, 3);
    copies(home.dir(), ".", {"w.pdf", "w (1).pdf"}, 4);
    home.dir().write("Downloads/.hidden.dmg", "x");
    std::vector<std::string> progress;
    const DuplicateDownloadsTask task(ClutterScanScope::home(), ClutterCancellationToken::make(),
                                      kStandalone);
    const auto result = task.scan([&](const std::string& path) { progress.push_back(path); }, true);
    std::map<std::string, std::string> categories;
    for (const ScanItem& item : result.duplicates)
        categories[item.url.lastPathComponent()] = item.category;
    EXPECT_EQ(categories,
              (std::map<std::string, std::string>{{"x.pdf", "Duplicate Downloads"},
                                                  {"x (1).pdf", "Duplicate Downloads"},
                                                  {"y.pdf", "Desktop Duplicates"},
                                                  {"y (1).pdf", "Desktop Duplicates"}}));
    for (const std::string& path : progress)
        EXPECT_EQ(path.find(".hidden"), std::string::npos);

    copies(home.dir(), "Documents/Projects", {"p.pdf", "p (1).pdf"}, 5);
    // The folder is given relative to the home folder, and its last component, "Projects", becomes
    // the first word of the category.
    const auto custom = DuplicateDownloadsTask(ClutterScanScope::userFolder("Documents/Projects"),
                                               ClutterCancellationToken::make(), kStandalone)
                            .scan({}, true);
    ASSERT_EQ(custom.duplicates.size(), 2u);
    EXPECT_EQ(custom.duplicates[0].category, "Projects Duplicates");

    auto token = ClutterCancellationToken::make();
    // Cancelled before the scan starts, so it has to throw; an empty result would look like a
    // folder without duplicates.
    token->cancel();
    EXPECT_THROW(DuplicateDownloadsTask(ClutterScanScope::home(), token).scan({}, true),
                 CancellationError);
}

TEST(DuplicateDownloadsTask, NameMatches) {
    // The files under /d are not created: matching works on the name alone.
    const auto match = [](const std::string& name) {
        return DuplicateDownloadsTask::matchDuplicateName(FileURL("/d/" + name));
    };
    using Kind = DuplicateDownloadsTask::DuplicateNameKind;
    EXPECT_EQ(match("Setup (1).dmg")->kind, Kind::parenthesizedNumber);
    EXPECT_EQ(match("Setup (1).dmg")->originalURL.path(), "/d/Setup.dmg");
    EXPECT_EQ(match("Setup 2.dmg")->kind, Kind::spacedNumber);
    EXPECT_EQ(match("Setup-2.dmg")->kind, Kind::hyphenNumber);
    EXPECT_EQ(match("Setup 副本.dmg")->kind, Kind::chineseCopy);
    EXPECT_EQ(match("Setup copy.dmg")->kind, Kind::englishCopy);
    // Just the last number is taken off, so the year stays part of the base name.
    EXPECT_EQ(match("IMG 2024 3.jpg")->baseStem, "IMG 2024");
    // The same suffix matches in "Setup (1).dmg"; without an extension it does not.
    EXPECT_FALSE(match("Setup (1)"));
    EXPECT_FALSE(match("Setup.dmg"));
}

}  // namespace
}  // namespace brivane
