#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "junk/scan/application_cache_scan_tasks.h"
#include "junk/scan/darwin_cache_scan_tasks.h"
#include "junk/scan/developer_cache_scan_tasks.h"
#include "junk/scan/junk_directory_candidate_scan.h"
#include "junk/scan/junk_scan_fixture.h"
#include "junk/scan/junk_scan_support.h"
#include "platform/fs/glob.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_predicates.h"

namespace brivane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::itemPaths;
using ::testing::UnorderedElementsAre;

// Answers every measurement with the same count, cut short by the budget.
class CutShortAdapter : public FilesystemAdapter {
  public:
    // Ignores path and deadline, so the partial result does not depend on how fast the machine is.
    DirectoryMeasurement measureSize(const std::string&, ScanOptions, ScanDeadline,
                                     const ScanProgress&) override {
        // The size has to be above zero: a folder that measures nothing is left out, and there
        // would be no item whose partial mark could be checked.
        return {4096,
                1,
                MeasurementStrategy::ftsPartial,
                true,
                {platform::FolderTreeWalkEnd::pastDeadline, 0}};
    }
    std::vector<FilesystemFileSnapshot> listFiles(const std::string&, ScanOptions, ScanDeadline,
                                                  const ScanProgress&) override {
        return {};
    }
};

// Gives the chosen verdict to items whose path contains the fragment and accepts the rest. The
// match covers the whole path, so the fragment must not occur in a parent folder's name either.
class VerdictPredicate : public ScanPredicate {
  public:
    VerdictPredicate(std::string fragment, PredicateResult verdict)
        : fragment_(std::move(fragment)), verdict_(verdict) {}
    PredicateResult evaluate(const ScanItem& item) const override {
        return item.url.path().find(fragment_) != std::string::npos ? verdict_
                                                                    : PredicateResult::accept;
    }

  private:
    std::string fragment_;
    PredicateResult verdict_;
};

class CandidateScanTest : public testing::JunkScanTest {
  protected:
    // The values are matched to the struct's fields by position, so a change in field order has to
    // be followed here. The path may hold a tilde or wildcards. No container is named and the
    // knowledge base is not bypassed; tests that need otherwise set those fields afterwards.
    JunkDirectoryCandidate candidate(std::string path, std::string displayName = "Cache") {
        return {std::move(path), "Category",      std::nullopt, std::move(displayName),
                std::nullopt,    ScanOptions(41), false};
    }
    std::vector<ScanItem> run(const std::vector<JunkDirectoryCandidate>& candidates,
                              const ScanProgress& progress = {}) {
        return scanJunkDirectoryCandidates(candidates, progress, kJunkDirectoryTimeBudget, adapter);
    }
};

TEST_F(CandidateScanTest, ExpandsChecksMeasuresAndDescribesEachFolder) {
    homeTree.file("cache/a.bin").size(8192);
    homeTree.file("glob/one/x/data").size(4096);
    homeTree.file("glob/two/x/data").size(4096);
    homeTree.file("glob/three/y/data").size(4096);
    homeTree.file("plain-file").size(4096);
    homeTree.folder("empty");
    // The folder holds a file, but of zero length; it is dropped just like one with nothing in it.
    homeTree.file("empty-files/zero");
    homeTree.file("owner/elsewhere/z").size(4096);

    auto withContainer = candidate("~/owner/elsewhere", "Elsewhere");
    withContainer.containerPath = "~/owner";
    // Eight candidates give four items: one for ~/cache, two for the glob and one for
    // ~/owner/elsewhere. The second cache candidate names a folder already reported, and the plain
    // file, the two folders without data and the missing path give nothing.
    const auto items = run({candidate("~/cache"), candidate("~/glob/*/x", "Globbed"),
                            candidate(homePath("cache"), "Second"), candidate("~/plain-file"),
                            candidate("~/empty"), candidate("~/empty-files"),
                            candidate("~/missing"), withContainer});

    // Candidate order; the glob's own order is the file system's.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].url.path(), homePath("cache"));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_THAT((std::vector<std::string>{items[1].url.path(), items[2].url.path()}),
                UnorderedElementsAre(homePath("glob/one/x"), homePath("glob/two/x")));
    EXPECT_EQ(items[3].url.path(), homePath("owner/elsewhere"));

    EXPECT_EQ(items[0].size, homeTree.allocatedSize("cache/a.bin"));
    EXPECT_EQ(items[0].displayName, "Cache");  // the first of two candidates for one folder
    // With no container named, the folder's parent is used.
    EXPECT_EQ(items[0].containerURL->path(), home.path());
    EXPECT_EQ(items[0].group, "System Junk");
    EXPECT_EQ(items[0].classification,
              regenerableJunkClassification(RemovalReason::qvxAdditionalJunk));
    EXPECT_TRUE(items[0].isDefaultSelected);
    EXPECT_FALSE(items[0].isSizePartial);
    EXPECT_EQ(items[1].displayName, "Globbed");
    EXPECT_EQ(items[2].displayName, "Globbed");
    // The tilde is expanded in the container path as well.
    EXPECT_EQ(items[3].containerURL->path(), homePath("owner"));
}

// The same folder is scanned twice and only the flag differs. Its com.brivane name is what the
// knowledge base protects.
TEST_F(CandidateScanTest, TheKnowledgeBaseProtectsUnlessTheCandidateBypassesIt) {
    homeTree.file("com.brivane.cache/a").size(4096);
    auto bypassing = candidate("~/com.brivane.cache");
    bypassing.bypassWhitelist = true;
    EXPECT_THAT(run({candidate("~/com.brivane.cache")}), IsEmpty());
    EXPECT_THAT(itemPaths(run({bypassing})), ElementsAre(homePath("com.brivane.cache")));
}

TEST_F(CandidateScanTest, ASizeCutShortByTheBudgetIsMarkedPartial) {
    homeTree.file("slow/a").size(4096);
    CutShortAdapter cutShort;
    // Calls the scan directly, because run() is tied to the fixture's adapter and the normal
    // budget.
    const auto items = scanJunkDirectoryCandidates({candidate("~/slow")}, {},
                                                   std::chrono::milliseconds(1), cutShort);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].size, 4096);
    EXPECT_TRUE(items[0].isSizePartial);
}

TEST_F(CandidateScanTest, CancellationDropsWhatWasFound) {
    homeTree.file("first/a").size(4096);
    homeTree.file("second/a").size(4096);
    auto token = ScanCancellationToken::make();
    // The token is not passed to the scan; installing it for this scope is what lets the scan see
    // the cancellation.
    const ScopedScanCancellationToken installed(token);
    // The progress callback cancels on reaching the second folder, after the first has had its
    // turn. The scan must then throw rather than return a shorter list, which a caller could take
    // for a complete one.
    EXPECT_THROW(run({candidate("~/first"), candidate("~/second")},
                     [&](const std::string& path) {
                         if (path == homePath("second"))
                             token->cancel();
                     }),
                 CancellationError);
}

TEST_F(CandidateScanTest, FolderNamesInTheHomeNeverActAsWildcards) {
    // Read as a pattern, this name would match weirdXhome, since [i] stands for the letter i and *
    // for X, and it would not match the folder itself, whose name has a real bracket. Dropbox-C is
    // there to catch that mix-up.
    const std::string oddHome = homeTree.folder("we[i]rd*home").path();
    homeTree.file("we[i]rd*home/Library/CloudStorage/Dropbox-A/.dropbox.cache/f").size(4096);
    homeTree.file("we[i]rd*home/Library/CloudStorage/Dropbox-B/.dropbox.cache/f").size(4096);
    homeTree.file("weirdXhome/Library/CloudStorage/Dropbox-C/.dropbox.cache/f").size(4096);
    ::setenv("HOME", oddHome.c_str(), 1);

    DropboxCacheScanTask task(oddHome, adapter);
    const auto items = task.scan({});

    // The wildcard after the home still works: both accounts are found, while the brackets and
    // star in the home's name are taken literally.
    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(oddHome + "/Library/CloudStorage/Dropbox-A/.dropbox.cache",
                                     oddHome + "/Library/CloudStorage/Dropbox-B/.dropbox.cache"));
    for (const auto& item : items)
        EXPECT_EQ(item.displayName, ".dropbox.cache");
    // This call gets no home path, so the tilde has to be resolved from the HOME variable set
    // above.
    EXPECT_EQ(expandGlobPattern("~/Library/CloudStorage").front(),
              oddHome + "/Library/CloudStorage");
}

TEST_F(CandidateScanTest, DeveloperCacheTablesNameEachFolder) {
    homeTree.file(".gradle/caches/modules/a.jar").size(4096);
    homeTree.file(".cargo/registry/index/x").size(4096);
    homeTree.file(".cargo/git/db/y").size(4096);
    homeTree.folder(".npm/_cacache");  // empty

    // Takes the Gradle folder itself, whereas the developer task below takes the home and adds its
    // own subpaths.
    const auto gradle = GradleCacheScanTask("~/.gradle", adapter).scan({});
    ASSERT_EQ(gradle.size(), 1u);
    EXPECT_EQ(gradle[0].displayName, "Caches");
    EXPECT_EQ(gradle[0].category, "Gradle Cache");
    EXPECT_EQ(gradle[0].containerURL->path(), homePath(".gradle"));

    const auto developer = DeveloperCachesScanTask(home.path(), adapter).scan({});
    // Cargo registry and Cargo git are the two findings: the npm folder is empty, and the Gradle
    // cache is not repeated by this task.
    ASSERT_EQ(developer.size(), 2u);
    EXPECT_EQ(developer[0].displayName, "Cargo registry");
    EXPECT_EQ(developer[1].displayName, "Cargo git");
    EXPECT_EQ(developer[1].category, "Developer Caches");

    testing::ScopedHome emptyHome;
    EXPECT_THAT(DeveloperCachesScanTask(emptyHome.path(), adapter).scan({}), IsEmpty());
}

TEST_F(CandidateScanTest, SpotifyListsItsPersistentCacheButNotStorage) {
    const std::string persistent = "Library/Application Support/Spotify/PersistentCache";
    homeTree.file(persistent + "/Storage/s").size(4096);
    homeTree.file(persistent + "/Browser/b").size(4096);
    homeTree.file(persistent + "/Users/u").size(4096);
    homeTree.file(persistent + "/loose-file").size(4096);

    SpotifyCacheScanTask task(home.path(), adapter);
    std::vector<std::string> displayNames;
    // Looks at the candidates before the scan, since the list also holds rows with nothing on disk
    // and the loose file, which the scan then drops.
    for (const auto& candidate : task.candidates())
        displayNames.push_back(candidate.displayName);
    EXPECT_EQ(displayNames.size(), 7u);  // four fixed rows, Browser, Users, the loose file
    EXPECT_EQ(std::count(displayNames.begin(), displayNames.end(), "PersistentCache/Storage"), 0);

    std::vector<std::string> found;
    for (const auto& item : task.scan({}))
        found.push_back(*item.displayName);
    EXPECT_THAT(found, UnorderedElementsAre("PersistentCache/Browser", "PersistentCache/Users"));
}

TEST_F(CandidateScanTest, AppStoreCachesSkipTheKnowledgeBaseButNotTheOtherPredicates) {
    // The name carries the com.brivane prefix that the knowledge base protects, so the items below
    // it can survive only if that predicate is skipped.
    const std::string darwin = homeTree.folder("com.brivane.darwin/C").path();
    homeTree.file("com.brivane.darwin/C/com.apple.appstore.kept/a").size(4096);
    homeTree.file("com.brivane.darwin/C/com.apple.appstore.dropped/a").size(4096);
    homeTree.file("com.brivane.darwin/C/com.apple.appstore.soft/a").size(4096);
    homeTree.file("Library/Caches/com.apple.commerce/a").size(4096);

    AppStoreDownloadsCacheScanTask task(home.path(), darwin, adapter);
    // The knowledge base should have no effect here, while the other two must: reject removes an
    // item, softReject keeps it but leaves it unselected.
    const ScanPredicates predicates = {
        KnowledgeBasePredicate::defaultInstance(),
        std::make_shared<VerdictPredicate>("dropped", PredicateResult::reject),
        std::make_shared<VerdictPredicate>("soft", PredicateResult::softReject),
    };
    const auto items = task.scanApplyingPredicates({}, predicates);

    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(homePath("Library/Caches/com.apple.commerce"),
                                     darwin + "/com.apple.appstore.kept",
                                     darwin + "/com.apple.appstore.soft"));
    for (const auto& item : items) {
        const bool soft = item.url.path().ends_with("soft");
        EXPECT_EQ(item.isDefaultSelected, !soft) << item.url.path();
        // The verdict stays on the item, so a later reader can tell why it is not selected.
        EXPECT_EQ(item.predicateResult,
                  soft ? PredicateResult::softReject : PredicateResult::accept);
    }
}

TEST_F(CandidateScanTest, SymbolicationCachesAreReportedThoughTheKnowledgeBaseNamesThem) {
    systemTree.file("Library/Caches/com.apple.coresymbolicationd/a").size(4096);
    systemTree.file("private/var/folders/ab/xyz/C/com.apple.coresymbolicationd/b").size(4096);

    // Without a per-user temporary folder no pattern is added for it, which leaves the four fixed
    // ones.
    CoreSymbolicationdCacheScanTask task(std::nullopt, adapter);
    EXPECT_EQ(task.patterns.size(), 4u);  // no per-user temporary folder here
    // The knowledge base is passed in on purpose: the items must come through although it would
    // otherwise protect them.
    const auto items = task.scanApplyingPredicates({}, {KnowledgeBasePredicate::defaultInstance()});

    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(
                    systemPath("Library/Caches/com.apple.coresymbolicationd"),
                    systemPath("private/var/folders/ab/xyz/C/com.apple.coresymbolicationd")));
    for (const auto& item : items) {
        EXPECT_EQ(item.displayName, "com.apple.coresymbolicationd");
        EXPECT_EQ(item.category, "CoreSymbolication Cache");
        EXPECT_TRUE(item.isDefaultSelected);
    }
}

// Each direct subfolder with data becomes its own item, its name used as the subcategory.
TEST_F(CandidateScanTest, DarwinUserCachesReportEachNonEmptySubfolder) {
    homeTree.file("C/com.apple.Safari/a").size(4096);
    // Holds as much data as the Safari folder but is left out here; the symbolication task tested
    // above reports folders of this name.
    homeTree.file("C/com.apple.coresymbolicationd/a").size(4096);
    homeTree.folder("C/empty");
    homeTree.file("C/loose").size(4096);

    const auto items = DarwinUserCachesScanTask(homePath("C"), adapter).scan({});

    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].url.path(), homePath("C/com.apple.Safari"));
    EXPECT_EQ(items[0].subCategory, "com.apple.Safari");
    EXPECT_EQ(items[0].displayName, "Darwin Cache");
    EXPECT_EQ(items[0].containerURL->path(), homePath("C"));
    EXPECT_EQ(items[0].classification->reason, RemovalReason::darwinUserCache);
    // With no cache folder known, the task returns an empty list instead of failing.
    EXPECT_THAT(DarwinUserCachesScanTask(std::nullopt, adapter).scan({}), IsEmpty());
}

// The last component T is replaced by C, with or without a trailing slash. A path that does not
// end in T, such as /tmp, or one where T is followed by a further folder, gives no result.
TEST(DarwinUserCacheFolderTest, IsTheSiblingOfAPerUserTemporaryFolder) {
    EXPECT_EQ(darwinUserCacheFolder("/var/folders/ab/xyz/T/"), "/var/folders/ab/xyz/C");
    EXPECT_EQ(darwinUserCacheFolder("/var/folders/ab/xyz/T"), "/var/folders/ab/xyz/C");
    EXPECT_EQ(darwinUserCacheFolder("/tmp"), std::nullopt);
    EXPECT_EQ(darwinUserCacheFolder("/var/folders/ab/T/x"), std::nullopt);
}

}  // namespace
}  // namespace brivane
