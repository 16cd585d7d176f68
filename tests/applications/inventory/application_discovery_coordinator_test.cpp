/*
 * Checks how application discovery joins the metadata search, a walk of the application
 * directories and the loaders into one list. DiscoveryFixture writes bundles below a temporary
 * system root and home; a fixture test then installs a canned search answer and runs the scan off
 * the main thread. The counts and models in the Result are compared with that layout, so a bundle
 * added to SetUp shifts the totals expected further down. The last test calls the path helpers
 * directly, without the fixture.
 */
#include "applications/inventory/application_discovery_coordinator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "applications/inventory/fake_metadata_query.h"
#include "platform/plist/plist.h"
#include "platform/process/running_applications.h"
#include "platform/system/static_code_signing.h"
#include "scan/scan_cancellation_token.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::metadataItem;

// Has a signature for one path and returns nullopt for the rest, so Beta in the same scan stays
// unsigned. The match is on the exact string, so discovery has to ask with the normalised path and
// not with a spelling such as Applications/./Alpha.app.
class SignedAlpha final : public platform::StaticCodeSigning {
  public:
    explicit SignedAlpha(std::string path) : path_(std::move(path)) {}
    std::optional<platform::StaticCode> staticCode(const std::string& path) const override {
        if (path != path_)
            return std::nullopt;
        platform::PlistDictionary entitlements;
        entitlements["com.apple.security.app-sandbox"] = true;
        entitlements["com.apple.security.application-groups"] =
            platform::PlistArray{"group.com.example"};
        return platform::StaticCode{platform::SigningInformation{
            "UBF8T346G9", "Developer ID Application: Example Corp (UBF8T346G9)", entitlements, {}}};
    }

  private:
    std::string path_;
};

// Returns fixed models, each with one resource at <path>/marker.
class FixedLoader final : public ApplicationLoader {
  public:
    FixedLoader(std::string identifier, std::vector<std::string> paths)
        : identifier_(std::move(identifier)), paths_(std::move(paths)) {}
    const std::string& identifier() const override { return identifier_; }
    std::vector<ApplicationModel> loadApplications(const Progress& progress) const override {
        std::vector<ApplicationModel> models;
        for (const std::string& path : paths_) {
            progress("loader:" + path);
            ApplicationModel model;
            // The loader's identifier goes into the bundle ID, which lets a test tell whose model
            // was kept.
            model.bundleID = "com.vendor." + identifier_;
            model.url = FileURL(path);
            // Both entries name the same file, the second with a trailing slash. Discovery is
            // expected to keep the first, so the surviving source is vendorLoader and not fts.
            model.resources = {
                AppResource::make(FileURL(path + "/marker"), AppResource::Kind::other,
                                  ApplicationGroupType::other, 0,
                                  AppResource::Source::vendorLoader(AppResource::VendorKind::steam),
                                  model.bundleID),
                AppResource::make(FileURL(path + "/marker/"), AppResource::Kind::other,
                                  ApplicationGroupType::other, 0, AppResource::Source::fts(),
                                  model.bundleID)};
            models.push_back(std::move(model));
        }
        return models;
    }

  private:
    std::string identifier_;
    std::vector<std::string> paths_;
};

class DiscoveryFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string r = root_.path();
        auto alpha = testing::infoWithIdentifier("com.example.alpha", "Alpha");
        // Differs from the plain name so that a mix-up of name and displayName would show.
        alpha["CFBundleDisplayName"] = "Alpha Pro";
        alpha["CFBundleShortVersionString"] = "3.2";
        alpha["LSMinimumSystemVersion"] = "13.0";
        alpha_ = testing::writeAppBundle(r, "Applications/Alpha.app", alpha);
        // Written as a binary property list, so that the scan has to read this format too.
        beta_ = testing::writeAppBundle(r, "Applications/Beta.app",
                                        testing::infoWithIdentifier("com.example.beta"),
                                        platform::PlistFormat::binary);
        tool_ = testing::writeAppBundle(r, "Applications/Utilities/Tool.app",
                                        testing::infoWithIdentifier("com.example.tool", "Tool"));
        // One folder below Applications, like Tool.app, but the walk does not report it: it
        // appears only when the search names it. Its path is therefore not kept in a member.
        testing::writeAppBundle(r, "Applications/Vendor/Nested.app",
                                testing::infoWithIdentifier("com.example.nested"));
        const std::string real = testing::writeAppBundle(
            r, "opt/Real.app", testing::infoWithIdentifier("com.example.real", "Real"));
        // The target lies in opt, outside the application directories, so this bundle is reachable
        // only through the link.
        system_.symlink("Applications/Linked.app", real);
        calculator_ = testing::writeAppBundle(
            r, "System/Applications/Calculator.app",
            testing::infoWithIdentifier("com.apple.calculator", "Calculator"));
        // An identifier that would climb out of its folder if it were joined to a path.
        hostile_ = testing::writeAppBundle(r, "Applications/Hostile.app",
                                           testing::infoWithIdentifier("../../Documents"));
        // A bundle folder without an Info.plist: the walk counts it, but no model comes of it.
        system_.folder("Applications/NoPlist.app/Contents");
        mine_ = testing::writeAppBundle(home_.path(), "Applications/Mine.app",
                                        testing::infoWithIdentifier("com.example.mine"));
        // This file, named after Alpha's identifier, is what makes Alpha a login item.
        testing::FixtureTree(home_.path()).file("Library/LaunchAgents/com.example.alpha.plist");
    }

    // Runs one scan off the main thread and returns its result. The block writes to a local by
    // reference, so this relies on runOffMainThread returning only once the block is done. With a
    // null progress pointer the messages are dropped.
    ApplicationDiscoveryCoordinator::Result discover(ApplicationLoaders loaders = {},
                                                     std::vector<std::string>* progress = nullptr) {
        ApplicationDiscoveryCoordinator coordinator;
        coordinator.loaders = std::move(loaders);
        ApplicationDiscoveryCoordinator::Result result;
        testing::runOffMainThread([&] {
            result = coordinator.discover([progress](const std::string& text) {
                if (progress)
                    progress->push_back(text);
            });
        });
        return result;
    }

    // Declared before system_, whose initialiser reads root_.path(); members are built in order of
    // declaration.
    testing::ScopedSystemRoot root_;
    testing::ScopedHome home_;
    testing::FixtureTree system_{root_.path()};
    std::string alpha_, beta_, tool_, calculator_, hostile_, mine_;
    // Kept as members so that the answer and the expectation use the very same instant.
    const platform::WallTime early_ = testing::daysAgo(30);
    const platform::WallTime late_ = testing::daysAgo(3);
};

// Compares the path exactly as spelled and returns null when nothing matches. The pointer refers
// into the vector, so it must not outlive it.
const ApplicationModel* find(const std::vector<ApplicationModel>& apps, const std::string& path) {
    for (const ApplicationModel& app : apps) {
        if (app.url.path() == path)
            return &app;
    }
    return nullptr;
}

TEST_F(DiscoveryFixture, UnitesTheSearchAndTheWalkUnderTheCanonicalRoots) {
    // Five items: Alpha comes twice under two spellings, first with the older date, and Other.app
    // lies outside the canonical roots.
    const testing::ScopedFakeMetadataAnswer answer({{
        metadataItem(beta_, std::nullopt, {early_, late_}),
        metadataItem(root_.path() + "/Applications/./Alpha.app", early_),
        metadataItem(alpha_, late_),
        metadataItem("/Volumes/Disk/Other.app", late_),
        metadataItem(root_.path() + "/Applications/Vendor/Nested.app"),
    }});
    const platform::ScopedStaticCodeSigning signing(std::make_shared<SignedAlpha>(alpha_));
    const platform::ScopedRunningApplications running(
        {platform::RunningApplication{1, "com.example.beta", "Beta", "Beta"}});

    const auto result = discover();
    const auto& apps = result.applications;
    // Search hits first, in their order, then what only the walk found.
    ASSERT_GE(apps.size(), 3u);
    EXPECT_EQ(apps[0].url.path(), beta_);
    EXPECT_EQ(apps[1].url.path(), alpha_);
    EXPECT_EQ(apps[2].url.path(), root_.path() + "/Applications/Vendor/Nested.app");
    // Gathered in a set because the order in which the walk finds bundles is not part of the
    // expectation.
    std::set<std::string> rest;
    for (std::size_t i = 3; i < apps.size(); ++i)
        rest.insert(apps[i].url.path());
    EXPECT_EQ(rest, (std::set<std::string>{tool_, root_.path() + "/Applications/Linked.app",
                                           calculator_, hostile_, mine_}));
    EXPECT_EQ(result.unionSize, static_cast<std::int64_t>(apps.size()));
    // Counted before the filter by root: Beta, Alpha, Other and Nested make 4, although Other.app
    // gets no model.
    EXPECT_EQ(result.spotlightHits, 4);  // two paths of Alpha merged into one record
    EXPECT_EQ(result.loaderHits, 0);

    const ApplicationModel& alpha = apps[1];
    EXPECT_EQ(alpha.bundleID, "com.example.alpha");
    EXPECT_EQ(alpha.name, "Alpha");
    EXPECT_EQ(alpha.displayName, "Alpha Pro");
    EXPECT_EQ(alpha.shortVersion, "3.2");
    EXPECT_EQ(alpha.minOSVersion, "13.0");
    // The two records carried early_ and late_; the merged one has the later date.
    EXPECT_EQ(alpha.lastUsedDate, late_);
    // The team identifier decides here: the certificate's common name alone would have given
    // "Example Corp".
    EXPECT_EQ(alpha.vendor, "Microsoft");
    EXPECT_EQ(alpha.store, ApplicationModel::Store::developerID);
    EXPECT_EQ(alpha.certKind, ApplicationModel::CertKind::developerID);
    EXPECT_TRUE(alpha.isSandboxed);
    EXPECT_EQ(alpha.securityApplicationGroupIdentifiers,
              std::vector<std::string>{"group.com.example"});
    EXPECT_TRUE(alpha.isInLoginItems);
    EXPECT_FALSE(alpha.isRunning);

    const ApplicationModel& beta = apps[0];
    EXPECT_EQ(beta.name, "Beta");
    EXPECT_TRUE(beta.isRunning);
    // The search gave Beta no last-used date, only the two used dates, so the value comes from the
    // later of those.
    EXPECT_EQ(beta.lastUsedDate, late_);
    EXPECT_EQ(beta.usedDates.size(), 2u);
    EXPECT_EQ(beta.store, ApplicationModel::Store::unsignedStore);
    // With no signature to read, the vendor is taken from the second part of com.example.beta.
    EXPECT_EQ(beta.vendor, "Example");

    const ApplicationModel* calculator = find(apps, calculator_);
    ASSERT_TRUE(calculator);
    EXPECT_TRUE(calculator->isRestricted);
    EXPECT_TRUE(calculator->isSystemApp);
    // SignedAlpha has no answer for this path, so the result does not come from a signature.
    EXPECT_EQ(calculator->store, ApplicationModel::Store::apple);
    EXPECT_EQ(calculator->vendor, "Apple");
    const ApplicationModel* linked = find(apps, root_.path() + "/Applications/Linked.app");
    ASSERT_TRUE(linked);
    // The model keeps the path of the link but takes its identifier from the target's Info.plist.
    EXPECT_EQ(linked->bundleID, "com.example.real");
    EXPECT_FALSE(linked->isRestricted);
    const ApplicationModel* hostile = find(apps, hostile_);
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->bundleID, "../../Documents");
    // No container or login item may be looked up through an identifier that contains path
    // separators.
    EXPECT_EQ(hostile->sandboxContainerPath, std::nullopt);
    EXPECT_FALSE(hostile->isInLoginItems);
    EXPECT_EQ(find(apps, "/Volumes/Disk/Other.app"), nullptr);
}

TEST_F(DiscoveryFixture, WithoutSearchResultsTheWalkAloneGivesTheSet) {
    const testing::ScopedFakeMetadataAnswer answer({{}, std::chrono::milliseconds(0), true});
    std::vector<std::string> progress;
    const auto result = discover({}, &progress);
    // Alpha, Beta, Tool, Linked, Calculator, Hostile and Mine. Nested.app is missing because no
    // search result names it.
    EXPECT_EQ(result.applications.size(), 7u);
    EXPECT_EQ(result.spotlightHits, 0);
    EXPECT_EQ(result.filesystemHits, 8);  // NoPlist.app is found, then skipped
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0], "Finding applications through Spotlight...");
    EXPECT_EQ(progress[1], "Scanning application directories...");
    // Two stage messages, then one for each of the 8 candidates, NoPlist.app included.
    EXPECT_EQ(progress.size(), 2u + 8u);
}

// No bundle here carries a code signature: the one a package installed counts as
// signed, read from the package manager's lists once for the scan; the rest do not.
TEST_F(DiscoveryFixture, ABundleAPackageInstalledCountsAsSigned) {
    const testing::ScopedFakeMetadataAnswer answer({{}, std::chrono::milliseconds(0), true});
    system_.file("var/lib/dpkg/info/tool.list")
        .contents(
            "/.\n/Applications/Utilities/Tool.app\n"
            "/Applications/Utilities/Tool.app/Contents/Info.plist\n"
            "/Applications/Utilities/Tool.app/Contents/MacOS/Tool\n");
    // Beta's Info.plist alone is listed: its program did not come from the package.
    system_.file("var/lib/dpkg/info/beta.list")
        .contents("/Applications/Beta.app/Contents/Info.plist\n");
    const auto result = discover();
    // Comparing the whole set also proves the negative cases: of the 7 applications, Alpha, Beta,
    // Linked, Hostile and Mine must stay unsigned.
    std::set<std::string> signedApps;
    for (const ApplicationModel& app : result.applications) {
        if (app.isCodesigned)
            signedApps.insert(app.url.path());
    }
    // The system's own application resolves as signed without looking.
    EXPECT_EQ(signedApps, (std::set<std::string>{tool_, calculator_}));
}

TEST_F(DiscoveryFixture, LoaderModelsReplaceInPlaceOrAppendOnce) {
    const testing::ScopedFakeMetadataAnswer answer({{}, std::chrono::milliseconds(0), true});
    // Neither below an application directory nor present on disk: a loader's model is accepted
    // without either.
    const std::string game = home_.path() + "/Games/Game";
    std::vector<std::string> progress;
    const auto result =
        discover({std::make_shared<FixedLoader>("first", std::vector<std::string>{beta_, game}),
                  std::make_shared<FixedLoader>("second", std::vector<std::string>{game})},
                 &progress);
    // Counts what the loaders returned, before merging: two models from the first and one from the
    // second.
    EXPECT_EQ(result.loaderHits, 3);
    // The walk gives 7. Beta replaces an entry already there, the first Game adds one and the
    // second Game adds none, which makes 8.
    EXPECT_EQ(result.unionSize, 8);
    const auto& apps = result.applications;
    EXPECT_EQ(apps.back().url.path(), game);
    // Between two loaders that report the same path the earlier one wins, whereas a loader's model
    // does replace one found by the walk, as Beta shows below.
    EXPECT_EQ(apps.back().bundleID, "com.vendor.first");
    const ApplicationModel* beta = find(apps, beta_);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->bundleID, "com.vendor.first");
    ASSERT_EQ(beta->resources.size(), 1u);  // the repeated path dropped
    EXPECT_EQ(beta->resources[0].source,
              AppResource::Source::vendorLoader(AppResource::VendorKind::steam));
    // The loaders report after the walk's candidates, so the last message is theirs.
    EXPECT_EQ(progress.back(), "loader:" + game);
}

TEST_F(DiscoveryFixture, CancellationBeforeTheFirstCandidateBuildsNothing) {
    const testing::ScopedFakeMetadataAnswer answer({{}, std::chrono::milliseconds(0), true});
    ApplicationDiscoveryCoordinator coordinator;
    // If loaders were still consulted after a cancellation, this model would show up in the
    // counts.
    coordinator.loaders = {std::make_shared<FixedLoader>("first", std::vector<std::string>{"/g"})};
    ApplicationDiscoveryCoordinator::Result result;
    testing::runOffMainThread([&] {
        // The token is installed inside the block, on the thread that runs the scan, and has to
        // stay in scope until discover() returns. The fixture's own discover() offers no place for
        // that.
        const auto token = ScanCancellationToken::make();
        token->cancel();
        const ScopedScanCancellationToken installed(token);
        result = coordinator.discover();
    });
    EXPECT_TRUE(result.applications.empty());
    EXPECT_EQ(result.loaderHits, 0);
    EXPECT_EQ(result.unionSize, 0);
}

TEST(DiscoveryHelpers, RootsIndexAndResourceDeduplication) {
    const std::vector<std::string> roots = {"/Applications", "/Users/me/Applications"};
    EXPECT_TRUE(isUnderCanonicalRoot("/Applications", roots));
    EXPECT_TRUE(isUnderCanonicalRoot("/Applications/X.app", roots));
    // A root matches only at a path separator, so a longer folder name that begins with the same
    // letters is outside.
    EXPECT_FALSE(isUnderCanonicalRoot("/ApplicationsOld/X.app", roots));
    EXPECT_TRUE(isUnderCanonicalRoot("/Users/me/Applications/Y.app", roots));

    using Record = SpotlightApplicationDiscovery::Record;
    const platform::WallTime t{std::chrono::hours(5)};
    // The second path normalises to /A.app, so both records fall under one key. The one that stays
    // is the second, which is also the one with a date.
    const auto [running, index] = indexSpotlightRecordsByPath(
        {"com.a"}, {Record{FileURL("/A.app"), std::nullopt, {}, "first"},
                    Record{FileURL("/x/../A.app"), t, {}, "second"}});
    EXPECT_EQ(running, std::set<std::string>{"com.a"});
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at("/A.app").displayName, "second");
}

}  // namespace
}  // namespace brivane
