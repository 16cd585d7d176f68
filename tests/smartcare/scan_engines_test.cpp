/*
 * Checks how the scan adapters for performance, applications and clutter turn raw findings into
 * the result a card shows, and what the default module list holds. Scripted callbacks and stubs
 * supply the findings, scan() runs on the test's own thread, and the returned items, summary lines
 * and total size are read. Cancelling goes through a token installed for the current scope: the
 * engines are not handed it, yet must stop with it. The clutter adapter is tried twice, once with
 * hand-made items through its static conversion and once with a real engine over files in a
 * temporary home.
 */
#include <gtest/gtest.h>

#include "smart_care_test_support.h"
#include "smartcare/scan_result_selection.h"
#include "smartcare/smart_care_modules.h"
#include "support/temp_dir.h"

#include <filesystem>

namespace brivane {
namespace {

using namespace std::chrono_literals;

using testing::makeItem;

// The availability defaults to available, so a test spells it out just for the tasks it expects to
// be filtered out.
PerformanceTask task(
    PerformanceTaskKind kind, std::string title, std::string target,
    PerformanceTaskAvailability availability = PerformanceTaskAvailability::available()) {
    return PerformanceTask(PerformanceTask::Parameters{.kind = kind,
                                                       .title = std::move(title),
                                                       .targetPath = std::move(target),
                                                       .availability = std::move(availability)});
}

// Five tasks go in and two come out. "Release RAM" is available but of the wrong kind; "Blocked
// purge" and "Optimised DNS" are of the right kinds but not available. Kind and availability must
// both fit, and the two that stay keep their order in the report.
TEST(PerformanceAdapterTest, KeepsOnlyTheAvailableDnsAndPurgeableTasksInReportOrder) {
    PerformanceOptimizationReport report;
    report.maintenanceTasks = {
        task(PerformanceTaskKind::releaseRAM, "Release RAM", "/ram"),
        task(PerformanceTaskKind::flushDNS, "Flush DNS Cache", ""),
        task(PerformanceTaskKind::releasePurgeableSpace, "Release Purgeable Space", "/"),
        task(PerformanceTaskKind::releasePurgeableSpace, "Blocked purge", "/b",
             PerformanceTaskAvailability::blocked("no")),
        task(PerformanceTaskKind::flushDNS, "Optimised DNS", "/d",
             PerformanceTaskAvailability::alreadyOptimized("fine")),
    };
    auto registry = std::make_shared<PerformanceTaskRegistry>();
    // The callback captures the report by reference, so the tasks erased further down are gone for
    // the second scan of this same engine.
    SmartCarePerformanceScanEngine engine(
        [&](const PerformanceCapabilityProgress&) { return report; }, registry);
    const ScanEngineResult r = engine.scan({});
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].category, "Flush DNS Cache");
    // This task has an empty target path, and the item's URL is made from its title. The expected
    // value goes through FileURL too, so the check holds whatever form FileURL gives a bare name.
    EXPECT_EQ(r.items[0].url.path(), platform::FileURL("Flush DNS Cache").path());
    EXPECT_EQ(r.items[0].size, 0);
    EXPECT_TRUE(r.items[0].isDefaultSelected);
    EXPECT_EQ(r.items[0].group, "Performance Optimization");
    EXPECT_EQ(r.items[1].category, "Release Purgeable Space");
    EXPECT_EQ(r.summaryLine1, "2 tasks");
    EXPECT_EQ(r.summaryLine2, "Ready to run");
    EXPECT_EQ(r.totalSize, 0);
    // The item carries a key, not the task. The engine must have stored the task under that key in
    // the registry it was given, or the task could not be found again from the item.
    EXPECT_TRUE(registry->find(*r.items[0].semanticValue));

    // The range is half open, so this removes indices 1 and 2, the two runnable tasks. Three tasks
    // remain in the report and none qualifies: the "looks good" text is reached by filtering, not
    // by an empty report.
    report.maintenanceTasks.erase(report.maintenanceTasks.begin() + 1,
                                  report.maintenanceTasks.begin() + 3);
    const ScanEngineResult empty = engine.scan({});
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.rootNodes.empty());
    EXPECT_EQ(empty.summaryLine1, "Performance looks good");
    EXPECT_EQ(empty.summaryLine2, "No tasks to run");
}

// Answers with whatever its two lists hold at the time of the call. The counters tell a test
// whether the engine got as far as the update check, and with how many applications.
class ScriptedUpdates final : public ApplicationUpdateChecker {
  public:
    SmartCareUpdateCheck check(const std::vector<ApplicationModel>& apps,
                               const ScanProgress&) override {
        ++calls;
        seen = apps.size();
        return {updates, unchecked};
    }
    std::vector<SmartCareApplicationUpdate> updates;
    std::vector<std::pair<std::string, std::string>> unchecked;
    int calls = 0;
    std::size_t seen = 0;
};

TEST(AppsAdapterTest, UpdatesBecomeItemsWithVersionsSizesAndMetadata) {
    auto checker = std::make_shared<ScriptedUpdates>();
    checker->updates = {
        {platform::FileURL("/Applications/A.app"),
         "A",
         "1.2",
         "1.3",
         1000,
         {SmartCareUpdateSource::Kind::sparkle, "https://a/appcast.xml"},
         std::nullopt,
         std::nullopt},
        {platform::FileURL("/Applications/B.app"),
         "B",
         "5",
         "6",
         std::nullopt,
         {SmartCareUpdateSource::Kind::macAppStore, ""},
         std::nullopt,
         std::nullopt},
    };
    std::vector<std::string> progress;
    // The three models are default-made; just their number matters, as it must arrive unchanged in
    // the checker's seen.
    SmartCareAppsScanEngine engine(
        [](const ScanProgress&) { return std::vector<ApplicationModel>(3); }, checker);
    const ScanEngineResult r = engine.scan([&](const std::string& p) { progress.push_back(p); });
    EXPECT_EQ(checker->seen, 3u);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].subCategory, "1.2 \u2192 1.3");
    EXPECT_EQ(r.items[0].group, "Updaters");
    // B has no known size. It counts as 0 instead of dropping the item, so the total is 1000 + 0.
    EXPECT_EQ(r.items[1].size, 0);
    EXPECT_EQ(r.totalSize, 1000);
    // displayName holds the encoded update, not a plain name. Decoding must give back the source
    // kind, which tells a Sparkle update from one in the Mac App Store.
    EXPECT_EQ(decodeUpdateMetadata(r.items[0].displayName).source.kind,
              SmartCareUpdateSource::Kind::sparkle);
    EXPECT_EQ(r.summaryLine1, "2 important updates");
    EXPECT_EQ(r.summaryLine2, "Manual update required");
    EXPECT_EQ(progress, (std::vector<std::string>{"Finding installed applications...",
                                                  "Checking important updates..."}));
}

// The card never reads "up to date" when an application could not be checked.
TEST(AppsAdapterTest, ApplicationsThatCouldNotBeCheckedAreNotUpToDate) {
    const SmartCareApplicationUpdate update{platform::FileURL("/Applications/A.app"),
                                            "A",
                                            "1.2",
                                            "1.3",
                                            1000,
                                            {SmartCareUpdateSource::Kind::sparkle, "https://a/x"},
                                            std::nullopt,
                                            std::nullopt};
    const std::pair<std::string, std::string> editor{"Editor",
                                                     "Its update feed did not answer in time."};
    const std::pair<std::string, std::string> pad{"Pad",
                                                  "The update server answered with status 404."};
    struct Case {
        const char* name;
        std::vector<SmartCareApplicationUpdate> updates;
        std::vector<std::pair<std::string, std::string>> unchecked;
        std::string line1, line2;
    };
    // Each row gives the checker's answer and the two lines expected for it. Failed checks fill
    // the first line when there are no updates, with the reasons joined by "; " below. Once an
    // update exists it takes the first line, and the failures shrink to a count after the dot on
    // the second.
    const Case cases[] = {
        {"all checked, none found", {}, {}, "Applications are up to date", "No updates needed"},
        {"one could not be checked",
         {},
         {editor},
         "1 app could not be checked",
         "Editor: Its update feed did not answer in time."},
        {"two could not be checked",
         {},
         {editor, pad},
         "2 apps could not be checked",
         "Editor: Its update feed did not answer in time.; Pad: The update server answered with "
         "status 404."},
        {"an update, and one could not be checked",
         {update},
         {editor},
         "1 important update",
         "Manual update required \u00B7 1 app could not be checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto checker = std::make_shared<ScriptedUpdates>();
        checker->updates = c.updates;
        checker->unchecked = c.unchecked;
        SmartCareAppsScanEngine engine(
            [](const ScanProgress&) { return std::vector<ApplicationModel>(1); }, checker);
        const ScanEngineResult r = engine.scan({});
        EXPECT_EQ(r.summaryLine1, c.line1);
        EXPECT_EQ(r.summaryLine2, c.line2);
        // An application that could not be checked makes no item, so the summary lines are what
        // tells the user about it.
        EXPECT_EQ(r.items.size(), c.updates.size());
    }
}

// The token is cancelled from inside discovery, which still returns normally with one application.
// The engine therefore has to look at the token between discovery and the update check: calls
// staying at 0 shows that it did not go on.
TEST(AppsAdapterTest, ACancelDuringDiscoveryEndsTheScanWithoutCheckingUpdates) {
    auto checker = std::make_shared<ScriptedUpdates>();
    auto token = ScanCancellationToken::make();
    ScopedScanCancellationToken installed(token);
    SmartCareAppsScanEngine engine(
        [&](const ScanProgress&) {
            token->cancel();
            return std::vector<ApplicationModel>(1);
        },
        checker);
    EXPECT_THROW(engine.scan({}), CancellationError);
    EXPECT_EQ(checker->calls, 0);
}

// The application list is empty as well, so a checker that quietly returned nothing would lead to
// "Applications are up to date". The missing sources must surface as an Error before that text can
// be built.
TEST(AppsAdapterTest, WithoutUpdateSourcesTheScanFailsInsteadOfSayingUpToDate) {
    SmartCareAppsScanEngine engine(
        [](const ScanProgress&) { return std::vector<ApplicationModel>(); },
        std::make_shared<UnavailableApplicationUpdateChecker>());
    EXPECT_THROW(engine.scan({}), Error);
}

// Builds one copy of a duplicate group, with the key naming the group. rfind with position 0 is a
// starts-with test, so "s_0000aaaa" marks the item suspicious and "1234abcd" does not. A missing
// key is tested first and gives false.
ClutterFileItem duplicate(const std::string& path, std::int64_t size, bool selected,
                          std::optional<std::string> key) {
    ClutterFileItem item;
    item.id = item.url = platform::FileURL(path);
    item.size = size;
    item.category = "Downloads";
    item.kind = ClutterFileKind::duplicate;
    item.isDefaultSelected = selected;
    item.subCategory = key;
    item.isSuspicious = key && key->rfind("s_", 0) == 0;
    return item;
}

TEST(ClutterAdapterTest, SummaryCountsOrdinaryGroupsAndSelectedBytes) {
    const ScanEngineResult suspicious = SmartCareClutterScanEngine::resultFromDuplicates(
        {duplicate("/d/a", 10, true, "s_0000aaaa"), duplicate("/d/b", 10, false, "s_0000aaaa")});
    EXPECT_EQ(suspicious.items.size(), 2u);
    // Both items share a suspicious key, which the group count leaves out, hence 0 groups. Their
    // bytes still count: one of the two copies is selected, so the total is 10 and not 20.
    EXPECT_EQ(suspicious.summaryLine1, "0 duplicate download groups");
    EXPECT_EQ(suspicious.summaryLine2, "Removable");
    EXPECT_EQ(suspicious.totalSize, 10);

    const ScanEngineResult groups = SmartCareClutterScanEngine::resultFromDuplicates(
        {duplicate("/d/a", 10, false, "1234abcd"), duplicate("/d/b", 10, true, "1234abcd"),
         duplicate("/d/c", 7, true, "9999ffff")});
    // Groups are counted by distinct key, so "9999ffff" counts with a single item. The total takes
    // the selected copies, 10 + 7.
    EXPECT_EQ(groups.summaryLine1, "2 duplicate download groups");
    EXPECT_EQ(groups.totalSize, 17);

    // A copy whose file keeps another name frees nothing when it goes.
    ClutterFileItem linked = duplicate("/d/e", 30, true, "1234abcd");
    linked.linkCount = 2;
    const ScanEngineResult withLinks = SmartCareClutterScanEngine::resultFromDuplicates(
        {duplicate("/d/a", 30, false, "1234abcd"), duplicate("/d/b", 30, true, "1234abcd"),
         linked});
    // /d/b and /d/e are selected, 60 bytes by size. The linked copy adds nothing, which leaves 30.
    // selectedSize works the figure out from the result again and must agree with totalSize.
    EXPECT_EQ(withLinks.totalSize, 30);
    EXPECT_EQ(withLinks.items[2].linkCount, 2u);
    EXPECT_EQ(selectedSize(withLinks), 30);

    const ScanEngineResult none = SmartCareClutterScanEngine::resultFromDuplicates({});
    EXPECT_EQ(none.summaryLine1, "No duplicate downloads");
    EXPECT_EQ(none.summaryLine2, "Nothing to remove");
}

TEST(ClutterAdapterTest, RunsTheClutterEngineOverDownloadsAndStopsWithTheScanToken) {
    testing::ScopedHome home;
    // The same bytes go into both files, which makes them duplicates whatever their names.
    const std::string content(20000, 'x');
    home.dir().write("Downloads/report.pdf", content);
    home.dir().write("Downloads/report (1).pdf", content);
    SmartCareClutterScanEngine engine(std::make_shared<ClutterScanEngine>());
    auto token = ScanCancellationToken::make();
    ScopedScanCancellationToken installed(token);
    const ScanEngineResult r = engine.scan({});
    ASSERT_EQ(r.items.size(), 2u);
    for (const auto& item : r.items) {
        // The item keeps the identity its file had at the scan. The file has not changed since, so
        // working it out again must give the same value.
        EXPECT_EQ(item.semanticValue, clutterFileIdentity(item.url.path()));
    }
    EXPECT_EQ(r.summaryLine2, "Removable");
    // The token is still the installed one, so a second scan by the same engine must throw
    // although the files are unchanged.
    token->cancel();
    EXPECT_THROW(engine.scan({}), CancellationError);
}

// The engines in parts are left unset; a scheduler and services are enough to build the four
// modules. The expected lists run in parallel by index, so a module added or moved needs its id,
// name and timeout changed at the same place in each.
TEST(ModuleListTest, FourFreshModulesInOrder) {
    platform::VirtualScheduler scheduler;
    SmartCareModuleParts parts;
    parts.scheduler = &scheduler;
    parts.services = std::make_shared<SmartCareActionServices>();
    const auto modules = defaultModules(parts);
    ASSERT_EQ(modules.size(), 4u);
    const std::vector<std::string> ids = {"junk", "performance", "apps", "clutter"};
    const std::vector<std::string> names = {"Clean", "Performance Optimization", "Applications",
                                            "Clutter"};
    const std::vector<std::chrono::seconds> timeouts = {300s, 45s, 25s, 300s};
    for (std::size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(modules[i]->id(), ids[i]);
        EXPECT_EQ(modules[i]->name(), names[i]);
        EXPECT_EQ(modules[i]->module()->scanTimeout(), timeouts[i]);
        EXPECT_EQ(modules[i]->status(), ModuleStatus::pending());
        EXPECT_TRUE(modules[i]->isSelectedForClean());
        EXPECT_FALSE(modules[i]->scanResult());
        EXPECT_EQ(modules[i]->cleaningProgress(), CleaningProgress::idle());
        EXPECT_TRUE(modules[i]->cleaningLog().empty());
    }
    EXPECT_EQ(modules[0]->iconName(), "Trash_Can");
    EXPECT_EQ(modules[3]->themeColor(), (SmartCareColor{0.7, 0.2, 0.9}));
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// The home is a temporary one, so the file cannot be left over from elsewhere. Asking for the path
// must not create it.
TEST(ModuleListTest, TheLogPathIsUnderTheHomeAndNeverWritten) {
    testing::ScopedHome home;
    EXPECT_EQ(smartCareLogPath(), home.path() + "/Library/Logs/Brivane/smartcare.log");
    EXPECT_FALSE(std::filesystem::exists(smartCareLogPath()));
}

}  // namespace
}  // namespace brivane
