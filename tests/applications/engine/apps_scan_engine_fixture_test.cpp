// The whole applications scan over a fixture home and system root: three installed
// applications with their files, leftovers of applications that are gone, installer
// files; the real discovery, fetchers, filter, sizes, orphan scan and installer search,
// with a stand-in for the update check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "applications/engine/applications_scan_dump.h"
#include "applications/engine/apps_scan_engine.h"
#include "platform/core/clock.h"
#include "platform/system/static_code_signing.h"
#include "scan/byte_count_format.h"
#include "scan/path_ring_buffer.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Developer ID signature naming a vendor for the bundles below a folder.
class VendorSigning final : public platform::StaticCodeSigning {
  public:
    explicit VendorSigning(std::map<std::string, std::string> vendors)
        : vendors_(std::move(vendors)) {}
    // Only an exact path matches, so a file inside a bundle, or a bundle not in the map, counts as
    // unsigned. The vendor is placed in the certificate name, as in "Developer ID Application:
    // Example Corp (TEAM)", and has to be taken out of it again by the code under test.
    std::optional<platform::StaticCode> staticCode(const std::string& path) const override {
        for (const auto& [bundle, vendor] : vendors_) {
            if (path == bundle) {
                return platform::StaticCode{platform::SigningInformation{
                    "TEAM", "Developer ID Application: " + vendor + " (TEAM)", {}, {}}};
            }
        }
        return std::nullopt;
    }

  private:
    std::map<std::string, std::string> vendors_;
};

// Replaces the update check with one fixed answer that does not depend on the applications passed
// in. It records how many it was given, so a test can tell that the engine handed over the whole
// list.
class FixedUpdates final : public ApplicationsUpdateScanner {
  public:
    ApplicationsUpdateScan scan(const std::vector<ApplicationModel>& applications,
                                const ScanProgress&) override {
        seen = applications.size();
        AvailableUpdate update;
        update.displayName = "Alpha";
        update.bundleID = "com.example.alpha";
        update.currentVersion = "1.0";
        update.availableVersion = "1.1";
        update.sourceLabel = "Sparkle";
        // A fixed day, 2024-10-04, so the date written to the golden copy never moves.
        update.releasedAt = platform::WallTime{} + std::chrono::hours(24 * 20000);
        update.releaseNotesURL = "https://example.com/alpha/1.1";
        return {{update}, {}};
    }
    std::size_t seen = 0;
};

const platform::WallTime kNow =
    platform::WallTime{} + std::chrono::seconds(1'767'225'600);  // 2026-01-01

// Lays out the fixture home and system root, and pins clock, time zone and signatures. The file
// sizes and ages set in the constructor are the source of the numbers the tests expect, so a
// change here also changes the golden copy.
class AppsScanFixtureTest : public ::testing::Test {
  protected:
    AppsScanFixtureTest() {
        const auto info = [](const char* id, const char* name, const char* version) {
            auto dictionary = testing::infoWithIdentifier(id, name);
            dictionary["CFBundleShortVersionString"] = std::string(version);
            return dictionary;
        };
        alpha_ = testing::writeAppBundle(root_.path(), "Applications/Alpha.app",
                                         info("com.example.alpha", "Alpha", "1.0"));
        beta_ = testing::writeAppBundle(root_.path(), "Applications/Beta.app",
                                        info("com.example.beta", "Beta", "2.0"));
        gamma_ = testing::writeAppBundle(scopedHome_.path(), "Applications/Gamma.app",
                                         info("com.other.gamma", "Gamma", "3.0"));
        // This bundle lies in neither application folder. It must stay out of the application
        // list, yet its identifier must still keep the cache folder of the same name from being
        // preselected.
        testing::writeAppBundle(scopedHome_.path(), "Downloads/Claimed.app",
                                info("com.claimed.tool", "Claimed", "1.0"));
        // The file sizes here are multiples of 4096, so a size counted in whole blocks of 4096
        // bytes equals the length of the file.
        system_.file("Applications/Alpha.app/Contents/MacOS/Alpha").size(8192);
        system_.file("Applications/Beta.app/Contents/MacOS/Beta").size(12288);
        home_.file("Applications/Gamma.app/Contents/MacOS/Gamma").size(4096);

        home_.file("Library/Caches/com.example.alpha/cache.db").size(8192);
        home_.file("Library/Preferences/com.example.alpha.plist").size(4096);
        home_.file("Library/Preferences/com.example.beta.plist").size(4096);
        home_.file("Library/Caches/com.other.gamma/data").size(4096);

        // Two places share one identifier and have to end up in one group of 16384 + 4096 = 20480
        // bytes.
        home_.file("Library/Caches/com.gone.tool/cache").size(16384);
        home_.file("Library/Preferences/com.gone.tool.plist").size(4096);
        home_.file("Library/Logs/org.left.over/log.txt").size(8192);
        home_.file("Library/Caches/com.claimed.tool/x").size(8192);

        home_.file("Downloads/Setup.dmg").size(1'200'128);
        home_.file("Documents/Tool.pkg").size(2'002'944);

        // Without a metadata record of its use, a bundle was last used when it last changed.
        const auto daysBefore = [](int days) { return kNow - std::chrono::hours(24 * days); };
        // The times are set last, because adding an entry to a folder changes its modification
        // time. With a limit of 180 days, Alpha at 10 is in use while Beta at 200 and Gamma at 181
        // are unused. Claimed is older still, but is not in the list of applications to begin
        // with.
        system_.folder("Applications/Alpha.app").modified(daysBefore(10));
        system_.folder("Applications/Beta.app").modified(daysBefore(200));
        home_.folder("Applications/Gamma.app").modified(daysBefore(181));
        home_.folder("Downloads/Claimed.app").modified(daysBefore(400));
    }

    // Keeps the default stages and swaps just the update scanner. The pointer is shared, so the
    // caller can read its count after the scan. The short interval lets beats occur even in a
    // quick scan.
    AppsScanEngine engine(std::shared_ptr<FixedUpdates> updates) {
        AppsScanEngine::Stages stages = AppsScanEngine::defaultStages();
        stages.updates = std::move(updates);
        stages.heartbeatInterval = 20ms;
        return AppsScanEngine(std::move(stages));
    }

    // Runs the scan away from the main thread. The heartbeat reports from a thread of its own, so
    // the callback takes a lock before it touches the list; without a list the lines are dropped.
    ApplicationsScanOutput scan(const AppsScanEngine& engine,
                                std::vector<std::string>* progress = nullptr) {
        ApplicationsScanOutput output;
        std::mutex lock;
        testing::runOffMainThread([&] {
            output = engine.scanApplications([&](const std::string& text) {
                std::lock_guard guard(lock);
                if (progress)
                    progress->push_back(text);
            });
        });
        return output;
    }

    // Members are initialised in the order of their declaration. The home and the system root must
    // stay above the trees and the signatures, whose initialisers read their paths.
    testing::ScopedEnvironmentVariable tz_{"TZ", std::string("UTC")};
    testing::ScopedHome scopedHome_;
    testing::ScopedSystemRoot root_;
    testing::FixtureTree home_{scopedHome_.path()};
    testing::FixtureTree system_{root_.path()};
    platform::ClockOverride clock_{[] { return kNow; }, {}};
    platform::ScopedStaticCodeSigning signing_{
        std::make_shared<VendorSigning>(std::map<std::string, std::string>{
            {root_.path() + "/Applications/Alpha.app", "Example Corp"},
            {root_.path() + "/Applications/Beta.app", "Example Corp"},
            {scopedHome_.path() + "/Applications/Gamma.app", "Other Co"}})};
    std::string alpha_;
    std::string beta_;
    std::string gamma_;
};

// Sorted, so that a comparison does not depend on the order of discovery.
std::vector<std::string> bundleIDs(const std::vector<ApplicationModel>& apps) {
    std::vector<std::string> ids;
    for (const auto& app : apps)
        ids.push_back(app.bundleID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(AppsScanFixtureTest, TheScanFindsTheApplicationsTheirFilesAndWhatIsLeftOver) {
    const auto updates = std::make_shared<FixedUpdates>();
    std::vector<std::string> progress;
    const ApplicationsScanOutput output = scan(engine(updates), &progress);

    EXPECT_EQ(
        bundleIDs(output.applications),
        (std::vector<std::string>{"com.example.alpha", "com.example.beta", "com.other.gamma"}));
    EXPECT_EQ(bundleIDs(output.unusedApps),
              (std::vector<std::string>{"com.example.beta", "com.other.gamma"}));
    // Beta's executable alone has 12288 bytes, so the measured bundle must include it; the other
    // bundle files may add to that. The index relies on Beta being the first unused application.
    EXPECT_GT(output.unusedApps[0].bundleSize, 12288 - 1);
    // Alpha, Beta and Gamma; the bundle in Downloads is not passed to the update check.
    EXPECT_EQ(updates->seen, 3u);
    ASSERT_EQ(output.updates.size(), 1u);
    // Keyed by identifier, so the order of the groups does not matter, while an extra group, say
    // for an installed application, still fails the comparison.
    std::map<std::string, std::int64_t> leftovers;
    std::map<std::string, bool> preselected;
    for (const auto& group : output.orphanLeftovers) {
        leftovers[group.id] = group.totalSize;
        preselected[group.id] = group.isPreselectable;
    }
    EXPECT_EQ(leftovers,
              (std::map<std::string, std::int64_t>{
                  {"com.claimed.tool", 8192}, {"com.gone.tool", 20480}, {"org.left.over", 8192}}));
    // A bundle the metadata search names outside the application folders still claims its name.
    EXPECT_EQ(preselected,
              (std::map<std::string, bool>{
                  {"com.claimed.tool", false}, {"com.gone.tool", true}, {"org.left.over", true}}));
    ASSERT_EQ(output.installers.size(), 2u);
    // Largest first: 2'002'944 bytes come before 1'200'128.
    EXPECT_EQ(output.installers[0].url.lastPathComponent(), "Tool.pkg");
    EXPECT_EQ(output.installers[1].url.lastPathComponent(), "Setup.dmg");
    for (const auto& app : output.applications) {
        EXPECT_GT(app.bundleSize, 0) << app.bundleID;
        for (const auto& resource : app.resources)
            EXPECT_GT(resource.size, 0) << resource.url.path();
    }
    // The fixture has four such entries: Alpha's cache and preferences, Beta's preferences and
    // Gamma's cache. It is a lower bound, since the count is taken before duplicates are removed.
    EXPECT_GE(output.totalResourcesBeforeDedup, 4);
    // The driver's own lines come in order; the heartbeat's beats fall between them as
    // its thread happens to run, so they are left out of the order.
    const auto discovering =
        std::find(progress.begin(), progress.end(), "Finding installed applications...");
    const auto analyzing =
        std::find(progress.begin(), progress.end(), "Analyzing app usage and leftover files...");
    ASSERT_NE(discovering, progress.end());
    ASSERT_NE(analyzing, progress.end());
    EXPECT_LT(discovering, analyzing);
    // Before the discovery line, just the opening line and discovery beats may appear. The middle
    // dot tells a beat from the driver's line, which ends in three full stops.
    for (auto line = progress.begin(); line != discovering; ++line)
        EXPECT_TRUE(line->rfind("Starting scan...", 0) == 0 ||
                    line->rfind("Finding installed applications \u00B7", 0) == 0)
            << *line;

    // The scan engine form: one item per resource, leftover file and installer.
    const ScanEngineResult result = AppsScanEngine::mapScanOutput(output);
    std::int64_t total = 0;
    std::size_t resources = 0;
    for (const auto& app : output.applications)
        resources += app.resources.size();
    // Four leftover entries: cache and preferences of com.gone.tool, the logs of org.left.over and
    // the cache of com.claimed.tool. The last two are the installers.
    ASSERT_EQ(result.items.size(), resources + 4 + 2);
    for (const auto& item : result.items) {
        total += item.size;
        EXPECT_EQ(item.group, "Applications");
        // Leftovers are the one kind that may start selected, and then just when no bundle claims
        // their name. Resources of installed applications and installers are left for the user to
        // choose.
        if (item.semanticCategory == "applications.orphan_leftover")
            EXPECT_EQ(item.isDefaultSelected, item.semanticValue != "com.claimed.tool");
        else
            EXPECT_FALSE(item.isDefaultSelected);
    }
    EXPECT_EQ(result.totalSize, total);
    EXPECT_EQ(result.summaryLine1, std::to_string(result.items.size()) + " application entries");
    EXPECT_EQ(result.summaryLine2, formatByteCount(total) + " cleanable");
    ASSERT_EQ(result.rootNodes.size(), 1u);
}

// Each dump file with the fixture's folders named by fixed marks.
std::string normalized(std::string text, const std::string& home, const std::string& root) {
    for (const auto& [from, to] :
         {std::pair{home, std::string("$HOME")}, std::pair{root, std::string("$ROOT")}}) {
        // The search goes on behind the inserted mark, so replaced text is not scanned again and
        // the loop must end.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(AppsScanFixtureTest, TheDumpMatchesTheGoldenCopy) {
    const testing::ScopedEnvironmentVariable dump("BRIVANE_SCAN_DUMP", std::string("1"));
    const ApplicationsScanOutput output = scan(engine(std::make_shared<FixedUpdates>()));
    ApplicationsReport report;
    // Taken from the pinned clock's instant, as the folder name and the dates in the files derive
    // from it.
    report.generatedAt = kNow;
    report.applications = output.applications;
    report.unusedApps = output.unusedApps;
    report.updates = output.updates;
    report.orphanLeftovers = output.orphanLeftovers;
    report.installers = output.installers;
    // Discovery's order of the two metadata scopes is the walk's; the golden copy is in
    // bundle identifier order.
    std::sort(report.applications.begin(), report.applications.end(),
              [](const auto& a, const auto& b) { return a.bundleID < b.bundleID; });
    const auto folder = writeApplicationsScanDump(report);
    // Stops the test here on a failed write, since the folder is dereferenced from now on.
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, scopedHome_.path() +
                           "/Library/Caches/com.brivane.mac/scan-dump/2026-01-01T00-00-00Z");
    const std::string golden = std::string(BRIVANE_ENGINE_FIXTURES) + "/scan-dump";
    // The variable just has to be set; its value is not read, so even an empty one turns updating
    // on.
    const bool update = std::getenv("BRIVANE_UPDATE_GOLDEN") != nullptr;
    for (const char* name : {"summary.txt", "apps.tsv", "unused.tsv", "updates.tsv",
                             "leftovers.tsv", "installers.tsv", "vendors.tsv", "stores.tsv"}) {
        SCOPED_TRACE(golden + "/" + name);
        // The canonical paths are used because a temporary folder can be reached through a
        // symbolic link. The marks are put in only where the dump holds the resolved form, and any
        // other form would stay in the text and differ on each run.
        const std::string written =
            normalized(testing::readFile(*folder + "/" + name), fs::canonical(scopedHome_.path()),
                       fs::canonical(root_.path()));
        if (update) {
            fs::create_directories(golden);
            // The temporary stream is closed at the end of this statement, so the comparison below
            // reads the complete new file. In an update run it therefore compares the text with
            // what was just written.
            std::ofstream(golden + "/" + name, std::ios::binary) << written;
        }
        EXPECT_EQ(written, testing::readFile(golden + "/" + name));
    }
}

}  // namespace
}  // namespace brivane
