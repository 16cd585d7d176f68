/*
 * Checks the values behind the applications screens: report totals, the list of manageable apps,
 * uninstall results with their reason texts, states, sidebar filters, titles and sort keys. The
 * tests build their input in memory, with makeApp for applications and outcome() for single
 * removal results, and put them into reports whose sums and counts are then read. Report totals
 * work on paths, so the same path in two lists is one item. The sort key tests tie three functions
 * together: localizedSortKeys must give the keys of localizedSortKey, and both must order as
 * localizedCompare does, so a change to one has to hold for the others.
 */
#include "applications/viewmodel/applications_vocabulary.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using Result = UninstallationOutcome::ResourceResult;
using Status = UninstallResultAppRow::Status;

// Sets only the path and the result; the other fields keep their defaults, so a test using them
// must fill them in itself.
UninstallationOutcome outcome(const std::string& path, Result result) {
    UninstallationOutcome o;
    o.resource.url = platform::FileURL(path);
    o.result = std::move(result);
    return o;
}

TEST(ApplicationsReportTest, EmptyReportHasNoTotalsAndNothingManageable) {
    const ApplicationsReport& empty = emptyApplicationsReport();
    EXPECT_EQ(empty.totalSize(), 0);
    EXPECT_EQ(empty.unusedAppsSize(), 0);
    EXPECT_TRUE(empty.manageableApps().empty());
    // The bound is 876,000 hours, a hundred years of 365 days, before now. An empty report is thus
    // older than any real one and cannot pass for a recent scan.
    EXPECT_LT(empty.generatedAt, platform::wallNow() - std::chrono::hours(24 * 365 * 100));
}

TEST(ApplicationsReportTest, ManageableAppsLeaveOutRestrictedNestedAndNonStoreSystemApps) {
    struct Case {
        const char* what;
        std::string path;
        bool restricted, system, fromStore, manageable;
    };
    // Coming from the store lifts the bar on a system app, but not the one on a restricted app.
    // Nesting is read from the path alone: D.app lies inside C.app, and no flag says so.
    const Case cases[] = {
        {"plain", "/Applications/A.app", false, false, false, true},
        {"restricted store app", "/Applications/B.app", true, false, true, false},
        {"nested bundle", "/Applications/C.app/Contents/Helpers/D.app", false, false, false, false},
        {"system app", "/Applications/E.app", false, true, false, false},
        {"system app from the store", "/Applications/F.app", false, true, true, true},
    };
    // All cases go into one report and are found again by path, so each row needs a path of its
    // own.
    ApplicationsReport report;
    for (const Case& c : cases) {
        ApplicationModel app = makeApp(c.what, c.path);
        app.isRestricted = c.restricted;
        app.isSystemApp = c.system;
        app.isFromAppStore = c.fromStore;
        report.applications.push_back(app);
    }
    const auto manageable = report.manageableApps();
    for (const Case& c : cases) {
        const bool found = std::any_of(manageable.begin(), manageable.end(),
                                       [&](const auto& app) { return app.url.path() == c.path; });
        EXPECT_EQ(found, c.manageable) << c.what;
    }
}

TEST(ApplicationsReportTest, TotalsCountEachPathOnce) {
    ApplicationsReport report;
    // This app goes into both lists of the report below, as an application and as an unused one.
    // Its bundle and cache must still count once, 107 in all.
    const ApplicationModel unused =
        makeApp("Old", "/Applications/Old.app", 100, {{"/home/u/Library/Caches/old", 7}});
    const ApplicationModel used =
        makeApp("New", "/Applications/New.app", 1000, {{"/home/u/Library/Caches/new", 5}});
    report.applications = {unused, used};
    // Bare is in the unused list but not among the applications, and its 40 count all the same.
    report.unusedApps = {unused, makeApp("Bare", "/Applications/Bare.app", 40)};
    OrphanLeftoverGroup group;
    group.id = "Gone";
    group.resourceURLs = {platform::FileURL("/home/u/Downloads/Gone.dmg"),
                          platform::FileURL("/home/u/Library/Gone")};
    // The group adds this figure as given; it is not summed from the two paths above. Together
    // with 107, 40, 5 and 11 the report comes to 463.
    group.totalSize = 300;
    report.orphanLeftovers = {group};
    // Shares its path with the group's first resource, so its 200 must not be added to the 300.
    // The second installer is in no group and adds its 11.
    InstallerArtifact inGroup;
    inGroup.url = platform::FileURL("/home/u/Downloads/Gone.dmg");
    inGroup.size = 200;
    InstallerArtifact alone;
    alone.url = platform::FileURL("/home/u/Downloads/Other.pkg");
    alone.size = 11;
    report.installers = {inGroup, alone};

    // An unused app without resources adds its bundle alone.
    EXPECT_EQ(report.unusedAppsSize(), 100 + 7 + 40);
    // The used app adds only its resources; the unused app's cache counts once; the
    // installer inside the group counts with the group.
    EXPECT_EQ(report.totalSize(), 100 + 7 + 40 + 5 + 300 + 11);
}

TEST(UninstallResultTest, RowStatusFollowsTheOutcomes) {
    struct Case {
        const char* what;
        std::vector<Result> results;
        Status status;
    };
    // A failure outweighs everything, even a removal beside it. A removal beside a skip or a
    // missing privilege makes the row partial, in either order, and a row with no removal and no
    // failure, or with no outcomes at all, is skippedOnly.
    const Case cases[] = {
        {"no outcomes", {}, Status::skippedOnly},
        {"all removed", {Result::removed(), Result::removed()}, Status::succeeded},
        {"removed and privilege",
         {Result::removed(), Result::requiresPrivilege()},
         Status::partial},
        {"removed and failed", {Result::removed(), Result::failed("x")}, Status::failed},
        {"only failed", {Result::failed("x")}, Status::failed},
        {"only running", {Result::skippedRunning(), Result::skippedRunning()}, Status::skippedOnly},
        {"removed and shared", {Result::skippedShared(), Result::removed()}, Status::partial},
    };
    for (const Case& c : cases) {
        UninstallResultAppRow row;
        // The outcomes of a row share one path here, which is enough because the status depends on
        // the results.
        for (const Result& r : c.results)
            row.outcomes.push_back(outcome("/x", r));
        EXPECT_EQ(row.status(), c.status) << c.what;
    }
}

TEST(UninstallResultTest, CountsAddUpAndIdentifiersAndPathsComeOnce) {
    UninstallResultReport report;
    // Makes a row with one cache outcome of the given result. With bundleToo it adds a removed
    // outcome at the app's own path, which is what marks the bundle as gone.
    const auto row = [](const std::string& path, const std::string& id, Result result,
                        bool bundleToo) {
        UninstallResultAppRow r;
        r.app = makeApp("A", path);
        r.app.bundleID = id;
        r.outcomes.push_back(outcome("/cache" + path, result));
        if (bundleToo)
            r.outcomes.push_back(outcome(path, Result::removed()));
        return r;
    };
    // In order the rows are succeeded, partial, failed, skipped and succeeded, giving the counts
    // 2, 1, 1 and 1. The first two are copies of one app with the same bundle ID at different
    // paths, and the last loses its cache but not its bundle.
    report.apps = {row("/Applications/A.app", "com.a", Result::removed(), true),
                   row("/Volumes/B/A.app", "com.a", Result::requiresPrivilege(), true),
                   row("/Applications/C.app", "com.c", Result::failed("no"), false),
                   row("/Applications/D.app", "com.d", Result::skippedRunning(), false),
                   row("/Applications/E.app", "com.e", Result::removed(), false)};
    EXPECT_EQ(report.succeededCount(), 2);
    EXPECT_EQ(report.partialCount(), 1);
    EXPECT_EQ(report.failedCount(), 1);
    EXPECT_EQ(report.skippedOnlyCount(), 1);
    // Each row has one status, so the four counts must add up to the number of rows, five here.
    EXPECT_EQ(report.succeededCount() + report.partialCount() + report.failedCount() +
                  report.skippedOnlyCount(),
              static_cast<int>(report.apps.size()));
    // A set, so com.a appears once for its two copies. Paths are judged apart from this: the
    // partial copy under /Volumes is listed below, because its bundle was removed though its cache
    // was not.
    EXPECT_EQ(report.removedBundleIDs(), (std::set<std::string>{"com.a", "com.e"}));
    // E kept its bundle: it is still installed, so it does not leave the report.
    EXPECT_EQ(report.removedAppPaths(),
              (std::set<std::string>{"/Applications/A.app", "/Volumes/B/A.app"}));
}

TEST(UninstallResultTest, ReasonTexts) {
    EXPECT_FALSE(reasonText(Result::removed()).has_value());
    // An empty failure message is still a reason, unlike a removal, which has none. Callers must
    // ask whether there is a value, not whether the text is empty.
    EXPECT_EQ(reasonText(Result::failed("")), std::optional<std::string>(""));
    EXPECT_EQ(reasonText(Result::failed("Disk full")), std::optional<std::string>("Disk full"));
    EXPECT_EQ(reasonText(Result::skippedRunning()), std::optional<std::string>("App is running"));
    EXPECT_EQ(reasonText(Result::skippedSoftReject()),
              std::optional<std::string>("Skipped by safety policy"));
    EXPECT_EQ(reasonText(Result::skippedShared()),
              std::optional<std::string>("Still used by another app"));
    EXPECT_EQ(reasonText(Result::skippedProtected()),
              std::optional<std::string>("System-protected file"));
    EXPECT_EQ(reasonText(Result::requiresPrivilege()),
              std::optional<std::string>("Administrator privileges required"));
}

TEST(ApplicationsVocabularyTest, StateEqualityComparesTheTextOnlyWhereItMatters) {
    EXPECT_EQ(ApplicationsState::scanning("/a"), ApplicationsState::scanning("/a"));
    EXPECT_NE(ApplicationsState::scanning("/a"), ApplicationsState::scanning("/b"));
    EXPECT_NE(ApplicationsState::failed("x"), ApplicationsState::failed("y"));
    ApplicationsState review = ApplicationsState::review();
    // The text field exists in each state but carries meaning for scanning and failed. Left over
    // text in a review state must not make two equal states differ.
    review.text = "ignored";
    EXPECT_EQ(review, ApplicationsState::review());
}

TEST(ApplicationsVocabularyTest, SidebarFiltersCompareAndHashByCaseAndPayload) {
    using Store = ApplicationModel::Store;
    // Two of these differ only in the store and two only in the vendor, so equality has to look at
    // the payload as well as the case.
    const UninstallSidebarFilter filters[] = {UninstallSidebarFilter::all(),
                                              UninstallSidebarFilter::unused(),
                                              UninstallSidebarFilter::suspect(),
                                              UninstallSidebarFilter::selectedOnly(),
                                              UninstallSidebarFilter::byStore(Store::macAppStore),
                                              UninstallSidebarFilter::byStore(Store::developerID),
                                              UninstallSidebarFilter::byVendor("Acme"),
                                              UninstallSidebarFilter::byVendor("Other")};
    std::unordered_set<UninstallSidebarFilter> set(std::begin(filters), std::end(filters));
    // The set keeps one of any equal filters, so a full size of eight shows that no two were taken
    // as equal.
    EXPECT_EQ(set.size(), std::size(filters));
    EXPECT_EQ(UninstallSidebarFilter::byVendor("Acme"), UninstallSidebarFilter::byVendor("Acme"));
    // The lookup uses a newly made filter, which is found only if equal filters also have equal
    // hashes.
    EXPECT_EQ(set.count(UninstallSidebarFilter::byStore(Store::macAppStore)), 1u);
}

TEST(ApplicationsVocabularyTest, TitlesAndRawValues) {
    EXPECT_EQ(title(ApplicationsManagerCategory::uninstall), "Uninstaller");
    EXPECT_EQ(title(ApplicationsManagerCategory::updates), "Updater");
    EXPECT_EQ(subtitle(ApplicationsManagerCategory::updates),
              "Keep your apps on their latest and most reliable versions.");
    EXPECT_EQ(title(UninstallSortOrder::lastUsed), "Last Used");
    // The raw value is a separate text from the title "Last Used", so rewording a title must leave
    // it alone.
    EXPECT_EQ(rawValue(UninstallSortOrder::lastUsed), "lastUsed");
    EXPECT_EQ(title(LeftoverSortKey::size), "Size");
    EXPECT_EQ(title(ExtensionKind::audioUnit), "Audio Components");
    EXPECT_EQ(rawValue(ApplicationsScreen::uninstalling), "uninstalling");
}

// The name sort orders by keys made once per row: they must order exactly as comparing
// the names does, short or long, in any script (a long name's key outgrows a first guess).
TEST(LocalizedSortKeyTest, KeysOrderAsTheNamesCompare) {
    const std::string longLatin(400, 'z');
    std::string longHan;
    // Each round adds three bytes, so this name is 900 bytes long for 300 characters.
    for (int i = 0; i < 300; ++i)
        longHan += "\xe6\xbc\xa2";  // U+6F22
    // The literal for the accented name is split after its two bytes because a hex escape runs on
    // over hex digits and would swallow the "c" of "clair". The pairs that differ only in a last
    // "a" show whether a long key was cut short.
    const std::vector<std::string> names = {"",
                                            "a",
                                            "A",
                                            "alpha",
                                            "Alpha",
                                            "\xc3\xa9"
                                            "clair",
                                            "eclair",
                                            "Zeta",
                                            "zeta 2",
                                            "zeta 10",
                                            longLatin,
                                            longLatin + "a",
                                            longHan,
                                            longHan + "a",
                                            "\xe5\xad\x97"};
    // Fifteen names give 225 pairs. Each pair is met in both orders, and each name meets itself,
    // where both sides must say 0.
    for (const std::string& a : names)
        for (const std::string& b : names) {
            const std::string ka = localizedSortKey(a);
            const std::string kb = localizedSortKey(b);
            // Strings compare byte by byte as unsigned values, which is the order the keys are
            // made for. The result is exactly -1, 0 or 1, so localizedCompare must return these
            // and not just any number of the right sign.
            const int byKeys = ka < kb ? -1 : (kb < ka ? 1 : 0);
            // Prints lengths in place of the names, which run to hundreds of bytes.
            EXPECT_EQ(byKeys, localizedCompare(a, b)) << a.size() << " against " << b.size();
        }
}

// Keys made many at once, on several threads, are the keys made one by one, ASCII names
// (through the short path) and others alike, and order as the comparison does.
TEST(LocalizedSortKeyTest, ManyAtOnceAreTheKeysOneByOne) {
    const std::vector<std::string> names = {"Installer 10.dmg",
                                            "installer 2.dmg",
                                            "a-b",
                                            "a_b",
                                            "a b",
                                            "A.B",
                                            "~tmp",
                                            "(1)",
                                            "Zeta",
                                            "\xc3\xa9t\xc3\xa9",
                                            ""};
    constexpr std::size_t kCount = 9001;  // more than one thread's share
    // May be called from several threads at once. That works because it only reads names, which
    // must not change while the keys are being made.
    const auto nameAt = [&](std::size_t i) {
        // The digit makes repeated names differ, and it turns the empty name into "0" to "6", so
        // no text here is empty.
        return names[i % names.size()] + std::to_string(i % 7);
    };
    const std::vector<std::string> keys = localizedSortKeys(kCount, nameAt);
    ASSERT_EQ(keys.size(), kCount);
    // Uses ASSERT so that the first wrong key ends the test, where EXPECT could print up to 9001
    // failures.
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(keys[i], localizedSortKey(nameAt(i))) << nameAt(i);
    // There are 11 names and 7 digits with no common factor, so the first 77 indexes give each
    // name with each digit once. If the number of names became a multiple of 7, some combinations
    // would no longer be compared.
    for (std::size_t a = 0; a < names.size() * 7; ++a)
        for (std::size_t b = 0; b < names.size() * 7; ++b) {
            const int byKeys = keys[a] < keys[b] ? -1 : (keys[b] < keys[a] ? 1 : 0);
            EXPECT_EQ(byKeys, localizedCompare(nameAt(a), nameAt(b)))
                << nameAt(a) << " against " << nameAt(b);
        }
    // A count of zero must give an empty list, with no thread's share to hand out.
    EXPECT_TRUE(localizedSortKeys(0, nameAt).empty());
}

}  // namespace
}  // namespace brivane
