/*
 * Runs a whole updater scan against scripted feeds, store, code host and vendor checkers, and
 * checks which source each application is sent to, what each answer turns into, and how the scan
 * ends on timeouts and cancellation. The fixture wires one task to those sources. A test registers
 * feeds with serveFeed(), builds bundles on disk with app(), scans through scanCollecting(), then
 * reads lastReport() and lastFailures() from the task. Feeds must be registered before the scan,
 * since a feed with no entry answers 404.
 */
#include "applications/updates/updater_scan_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "applications/updates/update_test_support.h"
#include "platform/core/trace.h"
#include "scan/byte_count_format.h"
#include "scan/cancellation_error.h"
#include "scan/knowledge_base.h"
#include "support/app_bundle_fixture.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::jsonReply;
using testing::makeApp;
using testing::ScriptedReply;
using testing::ScriptedTransport;
using testing::webURL;

// The item carries only a build version, with no short version string, so that one value is both
// compared and shown. The length of 77 is what the first test expects back as the item's size.
std::string feedWith(const std::string& version) {
    return "<rss><channel><item><sparkle:version>" + version +
           "</sparkle:version><enclosure url=\"https://feeds.example/x.zip\" length=\"77\"/>"
           "</item></channel></rss>";
}

// A vendor checker that records its candidates and answers every one with "9.0".
class RecordingVendorChecker final : public VendorUpdateChecker {
  public:
    explicit RecordingVendorChecker(std::string name, std::string handled)
        : name_(std::move(name)), handled_(std::move(handled)) {}

    std::string vendorName() const override { return name_; }
    bool handles(const std::string& bundleID) const override { return bundleID == handled_; }
    std::vector<ApplicationUpdate> checkForUpdates(const std::vector<ApplicationModel>& candidates,
                                                   const UpdateProgress&) const override {
        std::vector<ApplicationUpdate> updates;
        {
            std::lock_guard guard(lock_);
            ++calls_;
            for (const auto& app : candidates)
                seen_.push_back(app.bundleID);
        }
        // The call is already counted and the lock released, but no update is built yet, which
        // lets a test cancel the scan in the middle of the vendor check.
        if (onCall)
            onCall();
        for (const auto& app : candidates)
            if (auto update = evaluateVendorCandidate(app, "9.0", webURL("https://vendor.example/"),
                                                      std::nullopt))
                updates.push_back(*update);
        return updates;
    }
    int calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::vector<std::string> seen() const {
        std::lock_guard guard(lock_);
        return seen_;
    }
    std::function<void()> onCall;

  private:
    std::string name_;
    std::string handled_;
    mutable std::mutex lock_;
    mutable int calls_ = 0;
    mutable std::vector<std::string> seen_;
};

class UpdaterScanTaskTest : public ::testing::Test {
  protected:
    UpdaterScanTaskTest() {
        // The script runs on whichever thread starts the request, so the table is locked and the
        // reply copied out before the lock is released. An unregistered path gives a 404 at once,
        // not a hang.
        feeds = std::make_shared<ScriptedTransport>([this](const platform::HttpRequest& request) {
            std::lock_guard guard(lock);
            const auto found = feedReplies.find(request.url.path());
            return found != feedReplies.end() ? found->second : jsonReply("", 404);
        });
        store = std::make_shared<ScriptedTransport>([](const platform::HttpRequest&) {
            return jsonReply(R"({"results":[{"version":"3.0","fileSizeBytes":500}]})");
        });
        codeHost = std::make_shared<ScriptedTransport>([](const platform::HttpRequest&) {
            return jsonReply(R"({"tag_name":"v4.0","html_url":"https://code.example/r"})");
        });
        vendor = std::make_shared<RecordingVendorChecker>("Zoom", "us.zoom.xos");
        unused = std::make_shared<RecordingVendorChecker>("Other", "com.example.never");

        task.feedFetcher = SparkleFeedFetcher{0.3, false, feeds};
        task.masChecker.perRequestTimeout = 0.3;
        task.masChecker.aggregateTimeout = 3;
        task.masChecker.session = store;
        task.masChecker.endpoint = webURL("https://store.example/lookup");
        task.githubChecker = std::make_shared<GitHubReleasesUpdateChecker>();
        task.githubChecker->perRequestTimeout = 0.3;
        task.githubChecker->session = codeHost;
        task.githubChecker->apiBase = webURL("https://api.code.example");
        task.vendorRegistry.checkers = {vendor, unused};
        task.aggregateTimeout = 3;
    }

    // An application at a bundle in the temporary root, with the updater framework and a
    // feed at https://feeds.example/<name>.xml when `withFeed`.
    ApplicationModel app(const std::string& bundleID, const std::string& version, bool withFeed,
                         const std::string& feedName = {}) {
        // The counter gives each bundle a directory of its own, so two applications with the same
        // identifier still have different URLs.
        const std::string name = "App" + std::to_string(++count) + ".app";
        platform::PlistDictionary info{{"CFBundleIdentifier", bundleID}};
        if (withFeed)
            info["SUFeedURL"] =
                "https://feeds.example/" + (feedName.empty() ? bundleID : feedName) + ".xml";
        const std::string path = testing::writeAppBundle(root.path(), name, info);
        if (withFeed)
            std::filesystem::create_directories(path + "/Contents/Frameworks/Sparkle.framework");
        ApplicationModel model = makeApp(bundleID, version);
        // Replaces the /Applications path from makeApp(), because the feed address exists only in
        // the Info.plist of the bundle just written.
        model.url = platform::FileURL(path, true);
        model.displayName = bundleID;
        return model;
    }

    void serveFeed(const std::string& name, ScriptedReply reply) {
        std::lock_guard guard(lock);
        // The key is the URL path of the feed: the name a becomes /a.xml, the same path app()
        // writes into SUFeedURL. A second call for a name replaces its reply.
        feedReplies["/" + name + ".xml"] = std::move(reply);
    }

    // Runs one scan and returns its progress texts in the order they arrived. The callback locks,
    // so texts can come from several threads; items are handed over only when the caller passes a
    // place for them.
    std::vector<std::string> scanCollecting(std::vector<ApplicationModel> apps,
                                            std::vector<ScanItem>* items = nullptr) {
        task.installedApplications = std::move(apps);
        std::mutex progressLock;
        std::vector<std::string> progress;
        auto found = task.scan([&](const std::string& text) {
            std::lock_guard guard(progressLock);
            progress.push_back(text);
        });
        if (items)
            *items = std::move(found);
        return progress;
    }

    testing::TempDir root;
    int count = 0;
    std::mutex lock;
    std::map<std::string, ScriptedReply> feedReplies;
    std::shared_ptr<ScriptedTransport> feeds;
    std::shared_ptr<ScriptedTransport> store;
    std::shared_ptr<ScriptedTransport> codeHost;
    std::shared_ptr<RecordingVendorChecker> vendor;
    std::shared_ptr<RecordingVendorChecker> unused;
    // Declared last and so destroyed first: the task is gone before the reply table and the lock
    // that the feed script reaches through the fixture.
    UpdaterScanTask task;
};

// Twelve applications are sorted: four protected, one system, one with a managed updater and one
// with neither a feed nor another source are skipped, which leaves two for feeds and one each for
// the store, the code host and a vendor (7 + 5 = 12).
TEST_F(UpdaterScanTaskTest, EachApplicationGoesToAtMostOneSource) {
    // This application qualifies for both a feed and the code host. The feed wins, so it must not
    // appear in the code host's requests.
    serveFeed("io.github.owner.both", jsonReply(feedWith("2.0")));
    serveFeed("com.example.editor", jsonReply(feedWith("2.0")));
    serveFeed("com.apple.Safari", jsonReply(feedWith("99")));
    ApplicationModel storeZoom = app("us.zoom.xos", "1.0", true);
    // Same identifier as the Zoom copy below, which differs only in this flag: the store copy goes
    // to the store and the other to the vendor checker.
    storeZoom.isFromAppStore = true;
    ApplicationModel system = app("com.example.system", "1.0", true);
    system.isSystemApp = true;
    const std::string protectedID = *KnowledgeBase::builtInProtectedBundleIDs().begin();
    const std::vector<ApplicationModel> apps{
        app("com.apple.Safari", "1.0", true),
        app("com.brivane.mac", "1.0", true),
        app("com.tarnwick.tool", "1.0", true),
        app(protectedID, "1.0", true),
        system,
        storeZoom,
        app("us.zoom.xos", "1.0", true),
        app("com.microsoft.Word", "1.0", true),
        app("io.github.owner.both", "1.0", true),
        app("io.github.owner.tool", "1.0", false),
        app("com.example.editor", "1.0", true),
        app("com.example.plain", "1.0", false),
    };
    std::vector<ScanItem> items;
    platform::ScopedTraceCapture traces;
    const auto progress = scanCollecting(apps, &items);

    ASSERT_FALSE(traces.lines().empty());
    const std::string partition = traces.lines().front();
    EXPECT_EQ(partition.rfind("apps.updater.partition apps=12 sparkleCandidates=2 masCandidates=1 "
                              "githubCandidates=1 vendorTotal=1 skipped=[protected=4 system=1 "
                              "managedUpdater=1 noSparkle=1]",
                              0),
              0u)
        << partition;
    EXPECT_NE(
        partition.find("managedUpdaterByVendor=[Microsoft AutoUpdate=1] vendorCandidates=[Zoom=1]"),
        std::string::npos)
        << partition;
    EXPECT_EQ(progress.front(), localizedFoundUpdateCandidatesProgress(2, 1, 1, 1));
    EXPECT_EQ(progress.front(),
              "Found 2 Sparkle apps, 1 App Store apps, 1 GitHub apps, and 1 Vendor Channel apps to "
              "check...");
    // The feed of each appcast candidate, and no other feed, was asked.
    auto feedURLs = feeds->requestedURLs();
    // Feeds are fetched concurrently, so their order of arrival is not fixed.
    std::sort(feedURLs.begin(), feedURLs.end());
    EXPECT_EQ(feedURLs,
              (std::vector<std::string>{"https://feeds.example/com.example.editor.xml",
                                        "https://feeds.example/io.github.owner.both.xml"}));
    ASSERT_EQ(store->requests().size(), 1u);
    EXPECT_NE(store->requestedURLs()[0].find("bundleId=us.zoom.xos"), std::string::npos);
    // Owner and repository come from the identifier: io.github.owner.tool becomes
    // repos/owner/tool.
    EXPECT_EQ(
        codeHost->requestedURLs(),
        std::vector<std::string>{"https://api.code.example/repos/owner/tool/releases/latest"});
    EXPECT_EQ(vendor->seen(), std::vector<std::string>{"us.zoom.xos"});
    EXPECT_EQ(unused->calls(), 0);

    // Appcast updates first, then the store's, the code host's and the vendors'.
    const auto report = task.lastReport();
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0].source.kind, ApplicationUpdate::UpdateSource::Kind::sparkle);
    EXPECT_EQ(report[1].source.kind, ApplicationUpdate::UpdateSource::Kind::sparkle);
    EXPECT_EQ(report[2].source, ApplicationUpdate::UpdateSource::macAppStore());
    EXPECT_EQ(report[3].app.bundleID, "io.github.owner.tool");
    EXPECT_EQ(report[4].app.bundleID, "us.zoom.xos");
    EXPECT_FALSE(report[4].app.isFromAppStore);

    ASSERT_EQ(items.size(), 5u);
    // Items follow the report's order, so index 2 is the store update, with the 500 bytes of the
    // store's answer. Index 3 is the code host's, whose answer has no size and gives 0; index 0
    // has the feed's length of 77.
    EXPECT_EQ(items[2].url, storeZoom.url);
    EXPECT_EQ(items[2].size, 500);
    EXPECT_EQ(items[2].group, "Updates");
    EXPECT_EQ(items[2].category, "us.zoom.xos");
    EXPECT_EQ(items[2].subCategory, "1.0 \u2192 3.0");
    EXPECT_FALSE(items[2].isDefaultSelected);
    EXPECT_EQ(items[3].size, 0);
    EXPECT_EQ(items[0].size, 77);
}

// An empty list is not the same as no list: discovery is not run, so its message is missing and
// the counts, all zero, are the only progress.
TEST_F(UpdaterScanTaskTest, AnEmptyListSendsOnlyTheCandidateCounts) {
    std::vector<ScanItem> items;
    const auto progress = scanCollecting({}, &items);
    EXPECT_EQ(progress,
              std::vector<std::string>{localizedFoundUpdateCandidatesProgress(0, 0, 0, 0)});
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(task.lastReport().empty());
    EXPECT_EQ(vendor->calls(), 0);
}

// The matching has results a reader may not expect, and they are fixed here: 1.0-arc and 4.0 demo
// count as unstable, while 2.0 Beta 3 does not. Case is not the reason, since 3.0-Preview and
// 1.0.0-SNAPSHOT are caught.
TEST(UnstableVersionTest, PreReleaseMarkers) {
    for (const char* version : {"2.0-beta.1", "2.0.rc1", "2.0rc", "1.0-arc", "3.0-Preview",
                                "5.nightly", "1.0.0-SNAPSHOT", "2.0-dev", "4.0 demo"})
        EXPECT_TRUE(isUnstableVersion(version)) << version;
    for (const char* version : {"2.0 Beta 3", "2.0", "1.0.1", "2024.1 build 5"})
        EXPECT_FALSE(isUnstableVersion(version)) << version;
}

// Feed a is dropped as a pre-release, b because 1.0.0 is no newer than 1.0, and d because it
// answers 404. Only c passes, as 2.0 Beta 3 is not taken for unstable.
TEST_F(UpdaterScanTaskTest, FeedsOfferingNothingNewerOrUnstableGiveNoUpdate) {
    serveFeed("a", jsonReply(feedWith("2.0-beta.1")));
    serveFeed("b", jsonReply(feedWith("1.0.0")));
    serveFeed("c", jsonReply(feedWith("2.0 Beta 3")));
    ScriptedReply html;
    html.status = 404;
    html.body = "<html><body>Not Found</body></html>";
    serveFeed("d", html);
    const std::vector<ApplicationModel> apps{
        app("com.example.a", "1.0", true, "a"), app("com.example.b", "1.0", true, "b"),
        app("com.example.c", "1.0", true, "c"), app("com.example.c", "1.0", true, "c"),
        app("com.example.d", "1.0", true, "d")};
    scanCollecting(apps);
    const auto report = task.lastReport();
    // Two copies of one application with one feed give two updates.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].availableVersion, "2.0 Beta 3");
    EXPECT_EQ(report[1].availableVersion, "2.0 Beta 3");
    EXPECT_NE(report[0].app.url, report[1].app.url);
    EXPECT_EQ(report[0].source,
              ApplicationUpdate::UpdateSource::sparkle(webURL("https://feeds.example/c.xml")));
}

// The applications' check reads each feed as its publisher means it: patches are not the
// update, builds decide against the installed build, betas, other systems' builds and
// builds for a newer system are left out before the newest is chosen.
TEST_F(UpdaterScanTaskTest, FeedsAreReadAsTheirPublishersMeanThem) {
    // Puts both versions on the enclosure as attributes, where feedWith() uses a child element, so
    // both forms of feed are read. The length, 52428800, is 50 MiB; extra goes in front of the
    // enclosure.
    const auto item = [](const std::string& build, const std::string& shortVersion,
                         const std::string& extra = {}) {
        return "<item>" + extra +
               "<enclosure url=\"https://feeds.example/a.zip\" sparkle:version=\"" + build +
               "\" sparkle:shortVersionString=\"" + shortVersion +
               "\" length=\"52428800\"/></item>";
    };
    const auto rss = [](const std::string& items) {
        return "<rss "
               "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" +
               items + "</channel></rss>";
    };
    // The nested patch has build 5000, the installed one, and a length of 2097152. The update must
    // be taken from the item itself: build 5100, shown as 5.1, with the full 52428800 bytes.
    serveFeed(
        "deltas",
        jsonReply(rss("<item><sparkle:version>5100</sparkle:version>"
                      "<sparkle:shortVersionString>5.1</sparkle:shortVersionString>"
                      "<enclosure url=\"https://feeds.example/5.1.zip\" length=\"52428800\"/>"
                      "<sparkle:deltas><enclosure url=\"https://feeds.example/d\" "
                      "sparkle:version=\"5000\" sparkle:deltaFrom=\"4900\" length=\"2097152\"/>"
                      "</sparkle:deltas></item>")));
    // Only a build is given. Against the installed build 1234 it is equal; compared with the short
    // version 2.3 it would look newer.
    serveFeed("buildonly", jsonReply(rss("<item><enclosure url=\"https://feeds.example/x.zip\" "
                                         "sparkle:version=\"1234\"/></item>")));
    // Both items are called 3.0, so only the build can decide: 301 is newer than the installed
    // 300, and the report adds the builds to tell the versions apart, 3.0 (300) and 3.0 (301).
    serveFeed("samebuildline", jsonReply(rss(item("300", "3.0") + item("301", "3.0"))));
    // The beta has the highest build, 2000. Were it dropped only after the newest had been chosen,
    // nothing would be left and 1.9.5 would be missed.
    serveFeed("betatop", jsonReply(rss(item("2000", "2.0-beta") + item("1905", "1.9.5"))));
    // The same trap with another system: 9.0 is for Windows, so 8.5 has to be found below it.
    serveFeed("windowstop",
              jsonReply(rss("<item><enclosure url=\"https://feeds.example/a.msi\" "
                            "sparkle:os=\"windows\" sparkle:version=\"900\" "
                            "sparkle:shortVersionString=\"9.0\" length=\"1\"/></item>" +
                            item("850", "8.5"))));
    // The first item asks for system version 99.0, above the running one, so 4.1 is left out and
    // 4.0 is the newest that can be installed.
    serveFeed(
        "newersystem",
        jsonReply(rss(
            item("41", "4.1", "<sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion>") +
            item("40", "4.0"))));
    const auto withBuild = [this](const std::string& id, const std::string& shortVersion,
                                  const std::string& build) {
        // The prefix com.example. is 12 characters long, so com.example.deltas gives the feed name
        // deltas. An identifier shorter than that would make substr throw.
        ApplicationModel model = app(id, shortVersion, true, id.substr(12));
        model.buildVersion = build;
        return model;
    };
    scanCollecting({withBuild("com.example.deltas", "5.0", "5000"),
                    withBuild("com.example.buildonly", "2.3", "1234"),
                    withBuild("com.example.samebuildline", "3.0", "300"),
                    withBuild("com.example.betatop", "1.9.4", "1904"),
                    withBuild("com.example.windowstop", "8.0", "800"),
                    withBuild("com.example.newersystem", "3.9", "39")});
    // Keyed by identifier, so the order in which feeds finish does not matter. The build-only
    // application must be absent from the map.
    std::map<std::string, std::tuple<std::string, std::string, std::optional<std::int64_t>>> found;
    for (const auto& update : task.lastReport())
        found[update.app.bundleID] = {update.currentVersion, update.availableVersion,
                                      update.updateSizeBytes};
    using Row = std::tuple<std::string, std::string, std::optional<std::int64_t>>;
    EXPECT_EQ(found, (std::map<std::string, Row>{
                         {"com.example.deltas", Row{"5.0", "5.1", 52428800}},
                         {"com.example.samebuildline", Row{"3.0 (300)", "3.0 (301)", 52428800}},
                         {"com.example.betatop", Row{"1.9.4", "1.9.5", 52428800}},
                         {"com.example.windowstop", Row{"8.0", "8.5", 52428800}},
                         {"com.example.newersystem", Row{"3.9", "4.0", 52428800}},
                     }));
    // Every feed was read: the build-only one is up to date, not unchecked.
    EXPECT_TRUE(task.lastFailures().empty());
}

// A check that could not run is never "up to date": each application whose feed could
// not be read, listed no release or did not answer in time is reported with why.
TEST_F(UpdaterScanTaskTest, ApplicationsThatCouldNotBeCheckedAreReportedWithWhy) {
    ScriptedReply offline;
    offline.error = platform::HttpError{platform::HttpErrorCode::cannotFindHost,
                                        "Could not resolve host: feeds.example"};
    serveFeed("offline", offline);
    ScriptedReply missing;
    missing.status = 404;
    missing.body = "<html><body>Not Found</body></html>";
    serveFeed("missing", missing);
    serveFeed("empty", jsonReply("<rss><channel></channel></rss>"));
    serveFeed("slow", testing::hangingReply());
    // Read without trouble and offering nothing newer, so it must have no reason at all. The
    // Windows-only feed below is treated the same: it does list a release, just none for this
    // system.
    serveFeed("current", jsonReply(feedWith("1.0")));
    serveFeed("windows", jsonReply("<rss><channel><item><enclosure sparkle:os=\"windows\" "
                                   "sparkle:version=\"9.0\"/></item></channel></rss>"));
    // The feed's own wait is made far longer than the phase's 0.5 s, so the hanging feed is
    // reported because the phase ended.
    task.feedFetcher.timeout = 120;
    task.aggregateTimeout = 0.5;
    // Uses the readable current feed, so the missing installed version is the one thing left that
    // can prevent the check.
    ApplicationModel unversioned = app("com.example.unversioned", "1.0", true, "current");
    unversioned.shortVersion.reset();
    unversioned.buildVersion.reset();
    scanCollecting({app("com.example.offline", "1.0", true, "offline"),
                    app("com.example.missing", "1.0", true, "missing"),
                    app("com.example.empty", "1.0", true, "empty"),
                    app("com.example.slow", "1.0", true, "slow"),
                    app("com.example.current", "1.0", true, "current"),
                    app("com.example.windows", "1.0", true, "windows"), unversioned});
    EXPECT_TRUE(task.lastReport().empty());
    std::map<std::string, std::string> reasons;
    for (const auto& failure : task.lastFailures())
        reasons[failure.app.bundleID] = failure.reason;
    EXPECT_EQ(reasons,
              (std::map<std::string, std::string>{
                  {"com.example.offline",
                   "The update feed could not be read: Could not resolve host: feeds.example"},
                  {"com.example.missing", "The update server answered with status 404."},
                  {"com.example.empty", "The update feed lists no release."},
                  {"com.example.slow", "Its update feed did not answer in time."},
                  {"com.example.unversioned", "Its installed version is not known."},
              }));
    // How the screens count and list them.
    EXPECT_EQ(uncheckedApplicationsTitle(1), "1 app could not be checked");
    EXPECT_EQ(uncheckedApplicationsTitle(5), "5 apps could not be checked");
    // Three applications are named and the rest counted: 5 - 3 = 2.
    EXPECT_EQ(uncheckedApplicationsDetail(
                  {{"Editor", "a"}, {"Pad", "b"}, {"Notes", "c"}, {"Mail", "d"}, {"Zip", "e"}}),
              "Editor: a\nPad: b\nNotes: c\nand 2 more");
}

TEST_F(UpdaterScanTaskTest, ASlowFeedIsAbandonedAtThePhaseDeadline) {
    serveFeed("slow", testing::hangingReply());
    serveFeed("fast", jsonReply(feedWith("2.0")));
    // The feed's own wait is far longer than the phase: only the phase's deadline can end
    // the scan within the bound, however busy the machine.
    task.feedFetcher.timeout = 120;
    task.aggregateTimeout = 0.5;
    // Two slots let the fast feed run beside the hanging one; with a single slot it would wait
    // behind it until the phase ended.
    task.maxConcurrentFeeds = 2;
    const std::vector<ApplicationModel> apps{app("com.example.slow", "1.0", true, "slow"),
                                             app("com.example.fast", "1.0", true, "fast")};
    platform::ScopedTraceCapture traces;
    const auto start = std::chrono::steady_clock::now();
    scanCollecting(apps);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(60));
    bool finished = false;
    for (const auto& line : traces.lines())
        if (line.rfind("apps.updater.feeds.finish ", 0) == 0) {
            finished = true;
            // The space after the 1 keeps updates=10 and the like from matching.
            EXPECT_NE(line.find("updates=1 "), std::string::npos) << line;
            EXPECT_NE(line.find("outcome=globalTimeout"), std::string::npos) << line;
        }
    // Without this, a scan that wrote no finish line would pass, as the checks in the loop would
    // not run.
    EXPECT_TRUE(finished);
    const auto report = task.lastReport();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].app.bundleID, "com.example.fast");
}

TEST_F(UpdaterScanTaskTest, ManyFeedsRunOnABoundedPool) {
    std::vector<ApplicationModel> apps;
    for (int i = 0; i < 6; ++i) {
        serveFeed("hang" + std::to_string(i), testing::hangingReply());
        apps.push_back(
            app("com.example.hang" + std::to_string(i), "1.0", true, "hang" + std::to_string(i)));
    }
    // No feed ends before the phase does, so a third could only start beside the two.
    task.feedFetcher.timeout = 120;
    task.aggregateTimeout = 0.4;
    task.maxConcurrentFeeds = 2;
    scanCollecting(apps);
    EXPECT_TRUE(task.lastReport().empty());
    // At most rather than exactly two, since on a busy machine the phase can end before both have
    // started.
    EXPECT_LE(feeds->requests().size(), 2u);
}

TEST_F(UpdaterScanTaskTest, ACancelledRunThrowsAndKeepsTheLastReport) {
    serveFeed("com.example.editor", jsonReply(feedWith("2.0")));
    const std::vector<ApplicationModel> apps{app("com.example.editor", "1.0", true),
                                             app("us.zoom.xos", "1.0", false)};
    // An uncancelled run first, for a report to compare with: the editor from its feed and Zoom
    // from the vendor checker, which needs no feed.
    scanCollecting(apps);
    const auto first = task.lastReport();
    ASSERT_EQ(first.size(), 2u);

    auto token = ScanCancellationToken::make();
    ScopedScanCancellationToken installed(token);
    // Cancels from inside the vendor check, when the scan is under way; the updates found so far
    // must not replace the report.
    vendor->onCall = [token] { token->cancel(); };
    task.installedApplications = apps;
    EXPECT_THROW(task.scan({}), CancellationError);
    EXPECT_EQ(task.lastReport(), first);

    // Cancelled before it starts: nothing is asked.
    const auto asked = feeds->requests().size();
    EXPECT_THROW(task.scan({}), CancellationError);
    EXPECT_EQ(feeds->requests().size(), asked);
}

TEST_F(UpdaterScanTaskTest, WithoutAListTheApplicationsAreDiscovered) {
    bool discovered = false;
    // Called only because installedApplications is reset below. The fixture's code host answers
    // v4.0, which makes the one application found an update.
    task.discovery = [&](const ScanProgress&) {
        discovered = true;
        return std::vector<ApplicationModel>{makeApp("io.github.owner.tool", "1.0")};
    };
    std::vector<std::string> progress;
    task.installedApplications.reset();
    task.scan([&](const std::string& text) { progress.push_back(text); });
    EXPECT_TRUE(discovered);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0], "Finding installed applications...");
    EXPECT_EQ(task.lastReport().size(), 1u);
}

TEST_F(UpdaterScanTaskTest, ReleaseNotesLinksFromFeedsAreKeptOnlyWhenHttps) {
    // The link is plain http and is dropped, but the update itself stays. The description's
    // entities are decoded and the result kept as text.
    serveFeed("plain",
              jsonReply("<rss><item><sparkle:version>2.0</sparkle:version>"
                        "<sparkle:releaseNotesLink>http://e.com/notes</sparkle:releaseNotesLink>"
                        "<description>&lt;script&gt;</description></item></rss>"));
    scanCollecting({app("com.example.plain", "1.0", true, "plain")});
    const auto report = task.lastReport();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_FALSE(report[0].releaseNotesURL);
    EXPECT_EQ(report[0].releaseNotesText, "<script>");
}

TEST(UpdaterScanTaskStandardTest, TheStandardConfiguration) {
    const auto task = UpdaterScanTask::standard(std::vector<ApplicationModel>{});
    // Each request's wait is shorter than that of its phase: 4 s in 6 for feeds, 4 in 10 for the
    // store, 5 in 12 for the code host. One request that hangs therefore cannot use up a phase on
    // its own.
    EXPECT_EQ(task->feedFetcher.timeout, 4);
    EXPECT_FALSE(task->feedFetcher.includeBetaChannels);
    EXPECT_EQ(task->masChecker.perRequestTimeout, 4);
    EXPECT_EQ(task->masChecker.aggregateTimeout, 10);
    EXPECT_EQ(task->masChecker.country, "us");
    EXPECT_EQ(task->githubChecker->perRequestTimeout, 5);
    EXPECT_EQ(task->githubChecker->aggregateTimeout, 12);
    EXPECT_EQ(task->perFeedTimeout, 4);
    EXPECT_EQ(task->aggregateTimeout, 6);
    EXPECT_EQ(task->vendorRegistry.checkers, defaultCheckers());
    EXPECT_EQ(task->name(), "Updates");
    EXPECT_TRUE(task->lastReport().empty());
}

}  // namespace
}  // namespace brivane
