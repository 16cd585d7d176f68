/*
 * Runs the dispatcher with scripted and real fetchers and checks what each application ends up
 * with, what is measured and which trace lines are written. For an unrestricted application the
 * fetchers are asked in list order until its deadline passes, their resources are merged by path,
 * and the merged list goes to the sizer held by the context. The fixture puts a manual clock in
 * place of the monotonic one, so time passes when a scripted fetcher moves it. Fetcher and sizer
 * count their calls, which shows what was left undone.
 */
#include "applications/leftovers/fetcher_dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "applications/leftovers/default_app_resource_fetchers.h"
#include "applications/leftovers/leftover_fixture.h"
#include "applications/leftovers/login_items_fetcher.h"
#include "platform/core/clock.h"
#include "platform/core/trace.h"
#include "platform/fs/held_entry.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using platform::FileURL;

// Returns resources at fixed paths under the application's own folder name. For one
// application it takes `pause` on the test's clock, which moves only then.
class ScriptedFetcher final : public AppResourceFetcher {
  public:
    // Without slowFor or without a clock the fetcher takes no time on the test's clock. The clock
    // is borrowed and must outlive the fetcher.
    ScriptedFetcher(std::string identifier, std::vector<std::string> suffixes,
                    std::string slowFor = {}, std::chrono::milliseconds pause = 0ms,
                    platform::ManualClock* clock = nullptr)
        : AppResourceFetcher(std::move(identifier)),
          suffixes_(std::move(suffixes)),
          slowFor_(std::move(slowFor)),
          pause_(pause),
          clock_(clock) {}

    // Builds one resource of size 0 per suffix, so a later size of 42 comes from the sizer. The
    // suffix is joined as written, which lets a test pass "/folder/" or "/a/." to exercise the
    // merging by path. Nothing is read from disk.
    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext&) const override {
        calls_.fetch_add(1);
        // The clock moves before the resources are returned, so a fetcher that overruns the
        // deadline still hands over its results.
        if (application.bundleID == slowFor_ && clock_)
            clock_->advance(pause_);
        std::vector<AppResource> resources;
        for (const std::string& suffix : suffixes_) {
            resources.push_back(
                AppResource::make(FileURL("/leftovers/" + application.bundleID + suffix),
                                  AppResource::Kind::cache, ApplicationGroupType::cachesUser, 0,
                                  AppResource::Source::fts(), application.bundleID));
        }
        return resources;
    }

    int calls() const { return calls_.load(); }

  private:
    std::vector<std::string> suffixes_;
    std::string slowFor_;
    std::chrono::milliseconds pause_;
    platform::ManualClock* clock_;
    // Atomic because applications may be handled at the same time, mutable because fetch is const.
    mutable std::atomic<int> calls_{0};
};

// Gives every unmeasured resource 42 bytes and counts the lists it was handed.
class FortyTwoSizer final : public ResourceSizeProvider {
  public:
    // Works on a copy, keeping the order and any size of 1 or more. A resource still at 0 after a
    // run was therefore not measured.
    std::vector<AppResource> sizeResources(const std::vector<AppResource>& resources,
                                           const std::function<bool()>&) const override {
        calls.fetch_add(1);
        std::vector<AppResource> sized = resources;
        for (AppResource& resource : sized) {
            if (resource.size < 1)
                resource.size = 42;
        }
        return sized;
    }
    mutable std::atomic<int> calls{0};
};

// Keeps the order of the resources, since the order of merging is part of what the tests check.
std::vector<std::string> paths(const ApplicationModel& application) {
    std::vector<std::string> found;
    for (const AppResource& resource : application.resources)
        found.push_back(resource.url.path());
    return found;
}

// Gives a copy of the first match, so callers may pass the temporary list from traces.lines() and
// keep the result after that list is gone.
std::optional<std::string> lineStarting(const std::vector<std::string>& lines,
                                        std::string_view prefix) {
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(prefix);
    });
    return found == lines.end() ? std::nullopt : std::optional(*found);
}

class FetcherDispatcherTest : public testing::LeftoverFixture {
  protected:
    // The applications go both into this context and into run, and the tests hand the same list to
    // both. Passing false for fda gives a run without Full Disk Access.
    FetcherContext sizedContext(std::vector<ApplicationModel> apps, bool fda = true) {
        return FetcherContext(kb_, std::move(apps), fda, sizer_, {});
    }

    std::shared_ptr<FortyTwoSizer> sizer_ = std::make_shared<FortyTwoSizer>();
    // Deadlines run on this clock: it stands still while the real fetchers work.
    platform::ManualClock clock_;
    // Declared after clock_, so it is removed before the clock its lambda reads is destroyed.
    const platform::ClockOverride useClock_{nullptr, [this] { return clock_.monotonic(); }};
};

TEST_F(FetcherDispatcherTest, EmptyRunsGiveEmptyResults) {
    const platform::ScopedTraceCapture traces;
    FetcherDispatcher dispatcher{
        {std::make_shared<ScriptedFetcher>("a", std::vector<std::string>{})}};
    // Without applications the run still writes its finish line, with empty totals.
    EXPECT_TRUE(dispatcher.run({}, sizedContext({})).empty());
    const std::optional<std::string> finish =
        lineStarting(traces.lines(), "apps.dispatcher.finish");
    ASSERT_TRUE(finish);
    EXPECT_TRUE(finish->ends_with(" totalHits=0 summary=[] skipped=[]")) << *finish;

    // No fetchers: every unrestricted application loses what it had, and is not sized.
    ApplicationModel had = app("com.example.had", "Had");
    // Size 0 would make this resource one for the sizer to fill in, if it were kept.
    had.resources = {AppResource::make(FileURL("/old"), AppResource::Kind::cache,
                                       ApplicationGroupType::cachesUser, 0,
                                       AppResource::Source::fts(), "com.example.had")};
    const auto result = FetcherDispatcher{}.run({had}, sizedContext({had}));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].resources.empty());
    EXPECT_EQ(sizer_->calls.load(), 0);
}

TEST_F(FetcherDispatcherTest, MergesByPathInFetcherOrderAndSizesInInputOrder) {
    const auto first =
        std::make_shared<ScriptedFetcher>("first", std::vector<std::string>{"/folder/", "/a"});
    // "/folder/" and "/folder" are one path, as are "/a" and "/a/.". Of the five resources per
    // application three remain, in the order first seen: folder, a, b.
    const auto second = std::make_shared<ScriptedFetcher>(
        "second", std::vector<std::string>{"/folder", "/b", "/a/."});
    // Finds nothing, so it counts towards fetchers=3 but does not appear in the summary.
    const auto restrictedCalls =
        std::make_shared<ScriptedFetcher>("third", std::vector<std::string>{});
    std::vector<ApplicationModel> apps;
    for (int i = 0; i < 30; ++i)
        apps.push_back(app("com.example.app" + std::to_string(i), "App" + std::to_string(i)));
    ApplicationModel restricted = app("com.apple.restricted", "Restricted");
    restricted.isRestricted = true;
    restricted.resources = {AppResource::make(FileURL("/kept"), AppResource::Kind::cache,
                                              ApplicationGroupType::cachesUser, 0,
                                              AppResource::Source::fts(), {})};
    // Index 7 puts it among the others, 31 in all, so a run that dropped or moved it would shift
    // the results behind it.
    apps.insert(apps.begin() + 7, restricted);

    const platform::ScopedTraceCapture traces;
    FetcherDispatcher dispatcher{{first, second, restrictedCalls}};
    // Up to three applications are in work at once and may finish in a different order; the
    // results must still line up with the input.
    dispatcher.maxConcurrentApplications = 3;
    const auto result = dispatcher.run(apps, sizedContext(apps));
    ASSERT_EQ(result.size(), apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i) {
        EXPECT_EQ(result[i].url, apps[i].url);
        if (apps[i].isRestricted)
            continue;
        const std::string base = "/leftovers/" + apps[i].bundleID;
        EXPECT_EQ(paths(result[i]),
                  (std::vector<std::string>{base + "/folder", base + "/a", base + "/b"}));
        for (const AppResource& resource : result[i].resources)
            EXPECT_EQ(resource.size, 42);
    }
    // The restricted application as it came, unsized, and no fetcher asked about it.
    ASSERT_EQ(result[7].resources.size(), 1u);
    EXPECT_EQ(result[7].resources[0].id, restricted.resources[0].id);
    EXPECT_EQ(result[7].resources[0].size, 0);
    EXPECT_EQ(first->calls(), 30);
    // The sizer gets one list for each of the 30 unrestricted applications, after merging, so a
    // path found twice is measured once.
    EXPECT_EQ(sizer_->calls.load(), 30);

    const auto lines = traces.lines();
    EXPECT_TRUE(lineStarting(lines, "apps.dispatcher.start apps=31 fetchers=3"));
    // Progress is written at 25 processed applications and again at the end. The restricted one
    // counts as processed, which makes 31.
    EXPECT_TRUE(lineStarting(lines, "apps.dispatcher.progress processed=25/31"));
    EXPECT_TRUE(lineStarting(lines, "apps.dispatcher.progress processed=31/31"));
    const std::optional<std::string> finish = lineStarting(lines, "apps.dispatcher.finish");
    ASSERT_TRUE(finish);
    // Hits are counted before merging: 30 applications times 3 and times 2 give 90 and 60,
    // together 150. The larger count comes first, and the sizes are 0 B because measuring comes
    // later.
    EXPECT_NE(finish->find("totalHits=150 summary=[second=90/0 B first=60/0 B]"), std::string::npos)
        << *finish;
    const std::optional<std::string> sizing = lineStarting(lines, "apps.dispatcher.sizing.finish");
    ASSERT_TRUE(sizing);
    // After merging, 30 times 3 resources are left, and 90 times 42 bytes is 3780, shown rounded
    // as 4 KB.
    EXPECT_NE(sizing->find("sizedRes=90 totalBytes=4 KB"), std::string::npos) << *sizing;
}

TEST_F(FetcherDispatcherTest, RegistrationsAreNotMeasuredAgainBesideTheirBundle) {
    // A login item's path is its bundle: measured, the estimate would count the bundle twice.
    ApplicationModel calendar = app("com.example.calendar", "Calendar");
    calendar.isInLoginItems = true;
    calendar.bundleSize = 315'000;
    FetcherDispatcher dispatcher{
        {std::make_shared<LoginItemsFetcher>("loginItems"),
         std::make_shared<ScriptedFetcher>("caches", std::vector<std::string>{"/cache"})}};
    const auto result = dispatcher.run({calendar}, sizedContext({calendar}));
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(result[0].resources.size(), 2u);
    EXPECT_EQ(result[0].resources[0].kind, AppResource::Kind::loginItem);
    EXPECT_EQ(result[0].resources[0].url.path(), calendar.url.path());
    // The sizer turns a size of 0 into 42, so 0 here means the login item was not measured.
    EXPECT_EQ(result[0].resources[0].size, 0);
    EXPECT_EQ(result[0].resources[1].size, 42);
    // 315000 for the bundle, 0 for the login item and 42 for the cache.
    EXPECT_EQ(result[0].totalSize(), 315'042);
}

// Each file a scan finds is taken as it was found (with the marks that tell a file made
// in its place later), so its removal moves only that file; a registration, a record in
// another file, and a path with nothing there carry none.
TEST_F(FetcherDispatcherTest, EachFoundFileIsKeptAsItWasFound) {
    ApplicationModel calendar = app("com.example.calendar", "Calendar");
    calendar.isInLoginItems = true;
    // Real entries on disk, since an identity is read from the entry itself. The third path the
    // fetcher reports, /gone, is not created.
    const std::string cache =
        user_.file("leftovers/com.example.calendar/cache").contents("x").path();
    user_.file("leftovers/com.example.calendar/folder/f").contents("y");
    const auto here = [this](std::vector<std::string> suffixes) {
        // A class local to a function cannot use what the enclosing lambda captured, so the home
        // path goes in through the constructor.
        class Here final : public AppResourceFetcher {
          public:
            Here(std::string home, std::vector<std::string> suffixes)
                : AppResourceFetcher("here"),
                  home_(std::move(home)),
                  suffixes_(std::move(suffixes)) {}
            std::vector<AppResource> fetch(const ApplicationModel& application,
                                           const FetcherContext&) const override {
                std::vector<AppResource> found;
                for (const std::string& suffix : suffixes_)
                    found.push_back(AppResource::make(
                        FileURL(home_ + "/leftovers/" + application.bundleID + suffix),
                        AppResource::Kind::cache, ApplicationGroupType::cachesUser, 0,
                        AppResource::Source::fts(), application.bundleID));
                return found;
            }

          private:
            std::string home_;
            std::vector<std::string> suffixes_;
        };
        return std::make_shared<Here>(home_.path(), std::move(suffixes));
    };
    // The results keep this order: the login item at index 0, then cache, folder and gone at 1 to
    // 3.
    FetcherDispatcher dispatcher{
        {std::make_shared<LoginItemsFetcher>("loginItems"), here({"/cache", "/folder", "/gone"})}};
    const auto result = dispatcher.run({calendar}, sizedContext({calendar}));
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(result[0].resources.size(), 4u);
    EXPECT_EQ(result[0].resources[0].kind, AppResource::Kind::loginItem);
    EXPECT_EQ(result[0].resources[0].scannedIdentity, std::nullopt);
    // The expected identity is read after the run and matches because the test does not touch the
    // entry in between.
    EXPECT_EQ(result[0].resources[1].scannedIdentity, platform::entryIdentityAt(cache));
    EXPECT_EQ(result[0].resources[2].scannedIdentity,
              platform::entryIdentityAt(home_.path() + "/leftovers/com.example.calendar/folder"));
    // Two empty optionals would also compare equal above, so the presence of an identity is
    // checked on its own before it is used.
    ASSERT_TRUE(result[0].resources[1].scannedIdentity);
    EXPECT_TRUE(result[0].resources[1].scannedIdentity->isMarked());
    // A path with nothing there is still listed as a resource.
    EXPECT_EQ(result[0].resources[3].scannedIdentity, std::nullopt);
}

TEST_F(FetcherDispatcherTest, ASlowFetcherHitsOnlyItsApplicationsDeadline) {
    const auto fast = std::make_shared<ScriptedFetcher>("fast", std::vector<std::string>{"/fast"});
    // Moves the clock by 150 ms, past the deadline of 100 ms, and does so for com.example.slow
    // alone.
    const auto slow = std::make_shared<ScriptedFetcher>("slow", std::vector<std::string>{"/slow"},
                                                        "com.example.slow", 150ms, &clock_);
    const auto after1 = std::make_shared<ScriptedFetcher>("after1", std::vector<std::string>{"/1"});
    const auto after2 = std::make_shared<ScriptedFetcher>("after2", std::vector<std::string>{"/2"});
    const std::vector<ApplicationModel> apps = {app("com.example.slow", "Slow"),
                                                app("com.example.quick", "Quick")};
    FetcherDispatcher dispatcher{{fast, slow, after1, after2}};
    dispatcher.perApplicationDeadline = 100ms;
    // One at a time, so the slow application's time has passed when the quick one starts.
    dispatcher.maxConcurrentApplications = 1;
    const platform::ScopedTraceCapture traces;
    const auto result = dispatcher.run(apps, sizedContext(apps));
    ASSERT_EQ(result.size(), 2u);
    // What came before the deadline stays; the fetchers after it never ran.
    EXPECT_EQ(paths(result[0]), (std::vector<std::string>{"/leftovers/com.example.slow/fast",
                                                          "/leftovers/com.example.slow/slow"}));
    // The deadline counts from each application's own start: the quick one begins with the clock
    // at 150 ms and still gets its four fetchers.
    EXPECT_EQ(paths(result[1]).size(), 4u);
    // The one call is for the quick application. For the slow one the deadline had passed by the
    // time its second fetcher returned.
    EXPECT_EQ(after1->calls(), 1);
    const std::optional<std::string> deadline =
        lineStarting(traces.lines(), "apps.dispatcher.app.deadline");
    ASSERT_TRUE(deadline);
    EXPECT_EQ(*deadline,
              "apps.dispatcher.app.deadline bundleID=com.example.slow skipped=[after1,after2]");
}

TEST_F(FetcherDispatcherTest, TheDefaultListStopsAtTheDeadlineWithTheRestNamed) {
    // Replacing one entry keeps the other real fetchers in their places. The index 8 and the names
    // expected below both depend on the order of the default list and must change with it.
    AppResourceFetchers fetchers = defaultAppResourceFetchers();
    // The ninth fetcher, saved state, overruns the whole deadline.
    fetchers[8] = std::make_shared<ScriptedFetcher>("savedState", std::vector<std::string>{},
                                                    "com.example.foo", 60ms, &clock_);
    FetcherDispatcher dispatcher{fetchers};
    // The scripted fetcher takes 60 ms on the manual clock against these 50 ms. The real fetchers
    // leave that clock alone, so their actual speed cannot change where the run stops.
    dispatcher.perApplicationDeadline = 50ms;
    const ApplicationModel foo = app("com.example.foo", "Foo");
    const platform::ScopedTraceCapture traces;
    dispatcher.run({foo}, sizedContext({foo}));
    const std::optional<std::string> deadline =
        lineStarting(traces.lines(), "apps.dispatcher.app.deadline");
    ASSERT_TRUE(deadline);
    // The twelve fetchers behind the ninth are named in list order, whether or not they would have
    // applied: receipts is among them, though the next test counts it as a skip for the same
    // bundle identifier.
    EXPECT_EQ(*deadline,
              "apps.dispatcher.app.deadline bundleID=com.example.foo skipped=[help,launchAgents,"
              "loginItems,dockIcon,downloads,pdfServices,tempFiles,libraryPaths,receipts,plugins,"
              "pluginResources,knowledgeBase]");
}

TEST_F(FetcherDispatcherTest, FetchersThatDoNotApplyAreCountedAsSkips) {
    // A report named after Foo, so the empty result for Foo comes from the missing access and not
    // from a lack of files.
    user_.file("Library/Logs/DiagnosticReports/Foo_1.crash").size(10);
    std::vector<ApplicationModel> apps = {app("com.example.foo", "Foo"),
                                          app("com.example.bar", "Bar")};
    const platform::ScopedTraceCapture traces;
    const auto result =
        FetcherDispatcher{defaultAppResourceFetchers()}.run(apps, sizedContext(apps, false));
    EXPECT_TRUE(result[0].resources.empty());
    const std::optional<std::string> finish =
        lineStarting(traces.lines(), "apps.dispatcher.finish");
    // A skip is counted once per application, so two applications give 2 for each of the four
    // names.
    ASSERT_TRUE(finish);
    // Without Full Disk Access, and with no Dock, both skip both applications; only an
    // App Store application would have its receipts looked for.
    for (const char* skip : {"crashLogs=2", "dockIcon=2", "receipts=2", "pluginResources=2"})
        EXPECT_NE(finish->find(skip), std::string::npos) << skip << " in " << *finish;
}

TEST_F(FetcherDispatcherTest, ACancelledCallerGetsItsApplicationsBackUntouched) {
    const auto fetcher = std::make_shared<ScriptedFetcher>("a", std::vector<std::string>{"/x"});
    const std::vector<ApplicationModel> apps = {app("com.example.foo", "Foo")};
    const auto token = ScanCancellationToken::make();
    token->cancel();
    // The token reaches the run through this scope object and not as an argument, so it has to be
    // alive when run is called.
    const ScopedScanCancellationToken installed(token);
    const auto result = FetcherDispatcher{{fetcher}}.run(apps, sizedContext(apps));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].resources.empty());
    // Zero calls shows that the cancellation was seen before the first fetcher, not just that a
    // fetched result was dropped.
    EXPECT_EQ(fetcher->calls(), 0);
}

}  // namespace
}  // namespace brivane
