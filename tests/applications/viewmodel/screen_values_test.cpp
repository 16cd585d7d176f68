/*
 * Pins the values the applications screen shows, such as row texts, colours, card titles, section
 * lists and layout numbers, by calling free functions on hand-built models. No view or view model
 * is driven here: a test fills in an app, report or result, passes it to the function and compares
 * what comes back. Two local helpers build uninstall outcomes and result rows, and the shared
 * harness supplies apps and updates. Many expectations are exact strings, so a change of wording,
 * separator or plural form in the functions has to be made here as well. Several tables encode
 * precedence, where the order of conditions decides the answer when more than one applies.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "applications/viewmodel/applications_manager_values.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "scan/byte_count_format.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using CertKind = ApplicationModel::CertKind;
using Kind = AppResource::Kind;
using Result = UninstallationOutcome::ResourceResult;

// The kind defaults to cache, which is why the detail lines expected further down carry the label
// "Cache" unless a test passes another kind.
UninstallationOutcome outcomeAt(const std::string& path, Result result, Kind kind = Kind::cache) {
    UninstallationOutcome outcome;
    outcome.resource.url = platform::FileURL(path);
    outcome.resource.kind = kind;
    outcome.result = std::move(result);
    return outcome;
}

// The reclaimed bytes are set apart from the outcomes and are not derived from them, so a test has
// to keep the two consistent itself. A row left at 0 bytes adds no "Freed" part to the summary.
UninstallResultAppRow resultRow(const std::string& name,
                                std::vector<UninstallationOutcome> outcomes,
                                std::int64_t bytes = 0) {
    UninstallResultAppRow row;
    row.app = makeApp(name, "/Applications/" + name + ".app");
    row.outcomes = std::move(outcomes);
    row.bytesReclaimed = bytes;
    return row;
}

// The subtitle is the vendor when there is a non-empty one, otherwise the bundle identifier in
// monospaced type. With neither, the text is empty and the monospaced flag stays off.
TEST(ApplicationsScreenValues, SubtitleFallsBackToTheIdentifierAndTintFollowsTheKind) {
    struct Case {
        std::optional<std::string> vendor;
        std::string bundleID;
        CertKind kind;
        std::string text;
        bool mono;
        bool cert;
        ScreenTint tint;
    };
    // An empty vendor counts as missing, as the second row shows by falling back to "com.acme".
    // The certificate label is hidden for the unknown kind alone; an unsigned app still shows it.
    // The tint depends on the kind and takes no part in the choice of subtitle.
    const Case cases[] = {
        {"Acme", "com.acme", CertKind::developerID, "Acme", false, true, {"", 0.55}},
        {"", "com.acme", CertKind::appleSystem, "com.acme", true, true, {"5BB6FF", 0.85}},
        {std::nullopt, "", CertKind::unsignedCert, "", false, true, {"FFB347", 0.85}},
        {std::nullopt, "", CertKind::unknown, "", false, false, {"", 0.3}},
        {"Acme", "x", CertKind::appleDistribution, "Acme", false, true, {"5BB6FF", 0.75}},
        {"Acme", "x", CertKind::appleDevelopment, "Acme", false, true, {"8E5BFF", 0.75}},
        {"Acme", "x", CertKind::other, "Acme", false, true, {"", 0.4}},
    };
    for (const Case& c : cases) {
        ApplicationModel app = makeApp("A", "/Applications/A.app");
        app.vendor = c.vendor;
        app.bundleID = c.bundleID;
        app.certKind = c.kind;
        const RowSubtitle subtitle = rowSubtitle(app);
        EXPECT_EQ(subtitle.text, c.text);
        EXPECT_EQ(subtitle.monospaced, c.mono);
        EXPECT_EQ(subtitle.showsCertLabel, c.cert);
        EXPECT_EQ(certKindTint(c.kind), c.tint) << rawValue(c.kind);
    }
}

TEST(ApplicationsScreenValues, LastUsedIsUnknownForNoneAndTheDistantPastAndSizeDashesAtZero) {
    ApplicationModel app = makeApp("A", "/Applications/A.app");
    EXPECT_EQ(lastUsedValueText(app), "Unknown");
    // The distant past is a marker for "no date", so it must read the same as an empty optional
    // and not be formatted as a very old day.
    app.lastUsedDate = kDistantPast;
    EXPECT_EQ(lastUsedValueText(app), "Unknown");
    // A real date is checked just for being known and for not reading "Unknown"; its formatted
    // text is left open.
    app.lastUsedDate = platform::WallTime(std::chrono::seconds(1'700'000'000));
    EXPECT_TRUE(hasKnownLastUse(app));
    EXPECT_NE(lastUsedValueText(app), "Unknown");
    // The byte count decides and the ready-made text is what gets shown: at 0 the text "0 B" is
    // replaced by an em dash, while at 1 the given text passes through unchanged.
    EXPECT_EQ(rowSizeText(0, "0 B"), "\u2014");
    EXPECT_EQ(rowSizeText(1, "1 byte"), "1 byte");
}

// A resource measured in part shows its size as the least it can be.
TEST(ApplicationsScreenValues, AResourceMeasuredInPartShowsItsSizeAsALowerBound) {
    AppResource resource =
        AppResource::make(platform::FileURL("/Library/Caches/A"), AppResource::Kind::cache,
                          ApplicationGroupType::other, 8192, AppResource::Source::fts(), {});
    // The complete size is read before the flag is set, so the second check proves that the flag
    // adds the "at least" sign in front and leaves the formatted number alone.
    const std::string whole = resourceSizeText(resource);
    EXPECT_EQ(whole, formatByteCount(8192));
    resource.isSizePartial = true;
    EXPECT_EQ(resourceSizeText(resource), "\u2265 " + whole);
}

// A missing vendor goes under "Other", while a vendor that is present but empty keeps its own
// group under the empty key. The five apps therefore give four groups: Zeta with two, and Other,
// alpha and the empty name with one each.
TEST(ApplicationsScreenValues, VendorsGroupOtherAndEmptyApartAndOrderByCountThenName) {
    std::vector<ApplicationModel> apps;
    for (const auto& [name, vendor] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"a", "Zeta"}, {"b", std::nullopt}, {"c", ""}, {"d", "Zeta"}, {"e", "alpha"}}) {
        apps.push_back(makeApp(name, "/Applications/" + name + ".app"));
        apps.back().vendor = vendor;
    }
    const auto groups = groupAppsByVendor(apps);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups.at("Other").size(), 1u);
    EXPECT_EQ(groups.at("").size(), 1u);
    ASSERT_EQ(groups.at("Zeta").size(), 2u);
    // Members keep the order in which the apps were passed in, so "a" comes before "d".
    EXPECT_EQ(groups.at("Zeta")[0].name, "a");

    std::vector<VendorCount> counts;
    for (const auto& [vendor, members] : groups)
        counts.emplace_back(vendor, static_cast<int>(members.size()));
    // The larger count comes first and the name breaks ties. Zeta leads with 2, then the three
    // groups of one follow as the empty name, "alpha" and "Other". The position of the empty name
    // follows from the other three being checked.
    std::stable_sort(counts.begin(), counts.end(), vendorCountPrecedes);
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[0].first, "Zeta");
    // Equal counts by the locale's order: "alpha" before "Other", not ASCII order.
    EXPECT_EQ(counts[2].first, "alpha");
    EXPECT_EQ(counts[3].first, "Other");
}

// The title comes from a chain of conditions, so their order is the contract. A run in progress
// beats any result, and a missing result reads "Done". Cancellation wins even though an app was
// removed before the stop. After that a single removal is enough for "Done", and a failure shows
// in the title just when nothing was removed.
TEST(ApplicationsScreenValues, HeroTitleFirstMatchWins) {
    const auto removed = [](const std::string& name) {
        return resultRow(name, {outcomeAt("/x/" + name, Result::removed())});
    };
    const auto failed = [](const std::string& name) {
        return resultRow(name, {outcomeAt("/x/" + name, Result::failed("no"))});
    };
    const auto skipped = [](const std::string& name) {
        return resultRow(name, {outcomeAt("/x/" + name, Result::skippedRunning())});
    };
    struct Case {
        bool running;
        std::optional<UninstallResultReport> result;
        std::string title;
    };
    UninstallResultReport cancelled;
    cancelled.cancelled = true;
    cancelled.apps = {removed("a")};
    UninstallResultReport failedOnly;
    // One failure next to one skip: the failure outranks the skip, giving "Uninstall Failed" and
    // not "No Files Deleted".
    failedOnly.apps = {failed("a"), skipped("b")};
    UninstallResultReport mixed;
    mixed.apps = {failed("a"), removed("b")};
    UninstallResultReport skippedOnly;
    skippedOnly.apps = {skipped("a"), skipped("b"), skipped("c")};
    // This is a copy of the mixed result with one flag changed, so the step from "Done" to "Dry
    // Run Complete" can come from nothing but that flag. It must be tested before the removals are
    // counted.
    UninstallResultReport dry = mixed;
    dry.dryRun = true;
    const Case cases[] = {
        {true, mixed, "Uninstalling Apps..."},
        {false, std::nullopt, "Done"},
        {false, cancelled, "Cancelled"},
        {false, failedOnly, "Uninstall Failed"},
        {false, mixed, "Done"},
        {false, skippedOnly, "No Files Deleted"},
        {false, UninstallResultReport{}, "No Files Deleted"},
        {false, dry, "Dry Run Complete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heroTitle(c.running, c.result), c.title);
}

// The summary joins its parts with a middle dot and leaves out those with nothing to tell. The
// colour follows the worst outcome: a failure outranks successes, and skips have a colour of their
// own.
TEST(ApplicationsScreenValues, SummaryTextAndColour) {
    // One outcome per app keeps the counting plain: the number of rows with a given result is the
    // number of apps the summary should name.
    const auto row = [](const std::string& name, Result result, std::int64_t bytes) {
        return resultRow(name, {outcomeAt("/x/" + name, result)}, bytes);
    };
    UninstallResultReport report;
    // Sizes are added over the rows and shown in decimal units: 1,000,000 + 2,000,000 bytes reads
    // "3 MB". Two failed apps are enough to set the failure colour although two others succeeded.
    report.apps = {row("a", Result::removed(), 1'000'000), row("b", Result::removed(), 2'000'000),
                   row("c", Result::failed("x"), 0), row("d", Result::failed("y"), 0)};
    EXPECT_EQ(resultSummaryText(report),
              "2 apps uninstalled successfully \u00B7 2 apps failed \u00B7 Freed 3 MB");
    EXPECT_EQ(resultSummaryColor(report), "FF8A6B");

    // With no bytes reclaimed and no success, the skipped count stands alone, without a "Freed 0"
    // tail.
    UninstallResultReport skipped;
    skipped.apps = {row("a", Result::skippedShared(), 0), row("b", Result::skippedShared(), 0),
                    row("c", Result::skippedShared(), 0)};
    EXPECT_EQ(resultSummaryText(skipped), "3 apps skipped");
    EXPECT_EQ(resultSummaryColor(skipped), "FFC868");

    EXPECT_EQ(resultSummaryText(UninstallResultReport{}), "No items to process");
    EXPECT_EQ(resultSummaryColor(UninstallResultReport{}), "6BD896");
    EXPECT_EQ(appCountText(0), "0 apps");

    // A dry run uses the same outcomes but conditional wording, "would be uninstalled" and "Would
    // free", so that nobody takes it for a real removal. One app also exercises the singular.
    UninstallResultReport dry;
    dry.dryRun = true;
    dry.apps = {row("a", Result::removed(), 1'000'000)};
    EXPECT_EQ(resultSummaryText(dry),
              "Dry run \u00B7 1 app would be uninstalled \u00B7 Would free 1 MB");
}

// A file that had vanished before its turn is reported as removed with a flag set. The app still
// counts as uninstalled, but the files are counted separately so the summary does not claim to
// have moved them.
TEST(ApplicationsScreenValues, FilesAlreadyGoneAreNamedApart) {
    UninstallationOutcome gone = outcomeAt("/c/gone", Result::removed());
    gone.alreadyGone = true;
    UninstallResultReport report;
    // The same missing file is listed twice on purpose: the count is per outcome, with no merging
    // of equal paths, so the summary says 2 and the details hold two equal lines. The ordinary
    // removal of /x/a yields no detail line.
    report.apps = {resultRow("a", {gone, gone, outcomeAt("/x/a", Result::removed())}, 1'000'000)};
    EXPECT_EQ(resultSummaryText(report),
              "1 app uninstalled successfully \u00B7 2 files were already gone \u00B7 Freed 1 MB");
    EXPECT_EQ(
        failureDetailLines(report),
        (std::vector<std::string>{"\u2298 Cache - /c/gone (Already gone; nothing was moved)",
                                  "\u2298 Cache - /c/gone (Already gone; nothing was moved)"}));
    // The two calls drop the ordinary removal and one of the missing files, leaving a single
    // missing one. That gives the singular "1 file was", and with 0 bytes the "Freed" part
    // disappears. The app counts as a success even when its sole outcome was already gone.
    report.apps[0].outcomes.pop_back();
    report.apps[0].outcomes.pop_back();
    report.apps[0].bytesReclaimed = 0;
    EXPECT_EQ(resultSummaryText(report),
              "1 app uninstalled successfully \u00B7 1 file was already gone");
}

// Failures move ahead of skips, and within both groups the order of the report is kept. The input
// runs s1, ok, s2, f1, s3, f2, s4, s5; the output is f1, f2, s1, s2, s3, s4, s5. The removed file
// /ok gives no line, hence seven.
TEST(ApplicationsScreenValues, DetailLinesPutFailuresFirstStablyAndOverflowAfterFive) {
    UninstallResultReport report;
    report.apps = {
        resultRow("A",
                  {outcomeAt("/s1", Result::skippedRunning()), outcomeAt("/ok", Result::removed()),
                   outcomeAt("/s2", Result::requiresPrivilege())}),
        resultRow(
            "B",
            {outcomeAt("/f1", Result::failed("busy")), outcomeAt("/s3", Result::skippedShared()),
             outcomeAt("/f2", Result::failed("")), outcomeAt("/s4", Result::skippedProtected()),
             outcomeAt("/s5", Result::skippedSoftReject())}),
    };
    const auto lines = failureDetailLines(report);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "\u2717 B - Cache - /f1 (busy)");
    // An empty reason still takes the format with a reason.
    EXPECT_EQ(lines[1], "\u2717 B - Cache - /f2 ()");
    // Searching backwards from position 0 matches at the start or not at all, so this is a prefix
    // test. The reason inside the brackets is left open because its wording belongs to the skip
    // result.
    EXPECT_EQ(lines[2].rfind("\u2298 A - Cache - /s1 (", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("\u2298 A - Cache - /s2 (", 0), 0u) << lines[3];
    // The function returns the full list and cutting it is up to the caller. Seven lines less the
    // five shown leaves the 2 in the text.
    EXPECT_EQ(detailsOverflowText(lines.size() - kShownDetailLines),
              "...2 more items. See the log for details");

    // With one app in the report its name is left out of the line, since it would tell nothing
    // new. The label here is "Preferences", taken from the resource's kind.
    UninstallResultReport single;
    single.apps = {resultRow("A", {outcomeAt("/f", Result::failed("x"), Kind::preference)})};
    EXPECT_EQ(failureDetailLines(single), std::vector<std::string>{"\u2717 Preferences - /f (x)"});
}

TEST(ApplicationsScreenValues, CounterAndBarFill) {
    // The counter starts at 1 and not 0, so the first step reads "1 / 3" before anything has
    // finished. A run of one app has no counter at all.
    EXPECT_EQ(progressCounterText(0, 3), "1 / 3");
    EXPECT_EQ(progressCounterText(2, 3), "2 / 3");
    EXPECT_EQ(progressCounterText(0, 1), std::nullopt);
    // An empty bar keeps a sliver of 2 so that it stays visible. Otherwise the fill is the share
    // of the width, 2 / 3 of 480 being 320. A total of 0 must not divide by zero and gives the
    // full width.
    EXPECT_DOUBLE_EQ(progressBarFill(0, 3, 480), 2);
    EXPECT_DOUBLE_EQ(progressBarFill(2, 3, 480), 320);
    EXPECT_DOUBLE_EQ(progressBarFill(1, 0, 480), 480);
    EXPECT_EQ(elapsedText(1.5), "Elapsed 1.50 sec");
    EXPECT_EQ(stopButtonText(true), "Canceling...");
}

TEST(ApplicationsScreenValues, GridKeepsItsCapAndShrinksWithTheWindow) {
    struct Case {
        double w, h;
        ReviewGrid grid;
    };
    // The width loses 88 for margins and stops at 1080: 2312 gives 1080, while 700 gives 612. For
    // the narrow row the updater column is 34% of 612, or 208.08, and the right column gets 612 -
    // 208.08 - 16 = 387.92. Its height of 290 less a gap of 16 leaves 274, split 48% to 52% into
    // 131.52 and 142.48. The two bottom cards share 387.92 - 16, so each is 185.96 wide.
    const Case cases[] = {
        {2400 - 88, 1400, {1080, 410, 367.2, 696.8, 189.12, 204.88, 340.4}},
        {700, 300, {612, 290, 208.08, 387.92, 131.52, 142.48, 185.96}},
    };
    for (const Case& c : cases) {
        const ReviewGrid g = reviewGrid(c.w, c.h);
        // The shares are not exact in binary floating point, so the comparison allows a tiny error
        // instead of demanding equality.
        EXPECT_NEAR(g.width, c.grid.width, 1e-9);
        EXPECT_NEAR(g.height, c.grid.height, 1e-9);
        EXPECT_NEAR(g.updaterWidth, c.grid.updaterWidth, 1e-9);
        EXPECT_NEAR(g.rightWidth, c.grid.rightWidth, 1e-9);
        EXPECT_NEAR(g.unusedHeight, c.grid.unusedHeight, 1e-9);
        EXPECT_NEAR(g.bottomHeight, c.grid.bottomHeight, 1e-9);
        EXPECT_NEAR(g.bottomCardWidth, c.grid.bottomCardWidth, 1e-9);
    }
}

// Several resource kinds fold into one category, and kinds without a category of their own, such
// as cache and receipt, end in "other".
TEST(ApplicationsScreenValues, KindsMapToTheirCategoryAndRawValuesRoundTrip) {
    const std::pair<Kind, AppResourceDisplayCategory> cases[] = {
        {Kind::binary, AppResourceDisplayCategory::binary},
        {Kind::groupContainer, AppResourceDisplayCategory::userData},
        {Kind::helpFile, AppResourceDisplayCategory::applicationSupport},
        {Kind::prefPane, AppResourceDisplayCategory::preference},
        {Kind::crashLog, AppResourceDisplayCategory::log},
        {Kind::pdfService, AppResourceDisplayCategory::plugin},
        {Kind::launchDaemon, AppResourceDisplayCategory::loginItem},
        {Kind::dockEntry, AppResourceDisplayCategory::dockEntry},
        {Kind::cache, AppResourceDisplayCategory::other},
        {Kind::receipt, AppResourceDisplayCategory::other},
    };
    for (const auto& [kind, category] : cases)
        EXPECT_EQ(displayCategory(kind), category) << rawValue(kind);
    EXPECT_EQ(resourceDisplayCategoryFromRawValue("userData"),
              AppResourceDisplayCategory::userData);
    // The lookup is case sensitive, and an unknown name gives no value instead of falling back to
    // "other".
    EXPECT_EQ(resourceDisplayCategoryFromRawValue("UserData"), std::nullopt);
}

// Sections come in a fixed order whatever the order of the resources: cache, preferences and
// binary go in, and Binary Files, Preferences and Other come out.
TEST(ApplicationsScreenValues, SectionsPutTheBundleFirstInTheFixedOrderWithSums) {
    ApplicationModel app = makeApp("Foo", "/home/u/Applications/Foo.app", 500,
                                   {{"/c/cache", 10}, {"/c/prefs.plist", 3}, {"/c/bin", 7}});
    app.resources[0].kind = Kind::cache;
    app.resources[1].kind = Kind::preference;
    app.resources[2].kind = Kind::binary;
    auto sections = resourceSections(app);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].label, "Binary Files");
    // The bundle is not among the app's resources; it is added as the first entry of the binary
    // section. Its 500 bytes and the 7 of /c/bin make the total of 507.
    ASSERT_EQ(sections[0].resources.size(), 2u);
    EXPECT_EQ(sections[0].resources[0].url, app.url);
    EXPECT_EQ(sections[0].totalSize, 507);
    EXPECT_EQ(sections[1].label, "Preferences");
    EXPECT_EQ(sections[2].label, "Other");
    EXPECT_EQ(resourceCountText(sections[0].resources.size()), "(2)");

    // A bundle of size 0 gets no entry, so the binary section now starts with the real resource.
    // The sections must be built again because they hold values computed from the earlier size.
    app.bundleSize = 0;
    sections = resourceSections(app);
    ASSERT_EQ(sections[0].resources.size(), 1u);
    EXPECT_EQ(sections[0].resources[0].url.path(), "/c/bin");
}

TEST(ApplicationsScreenValues, SingleMessageSubtractsKeptFilesAndTellsWhatStays) {
    ApplicationModel app = makeApp("Foo", "/home/u/Applications/Foo.app", 1'000'000,
                                   {{"/c/a", 500'000}, {"/c/b", 250'000}});
    app.resources[1].requiresPrivilege = true;
    EXPECT_EQ(singleUninstallMessage(std::nullopt, {}, false),
              "The app bundle and all associated files will be moved to Trash.");
    // The estimate is the bundle plus its resources: 1,000,000 + 500,000 + 250,000. The file that
    // needs privilege is still part of the sum and is counted separately as well.
    const SingleUninstallFigures all = singleUninstallFigures(app, {});
    EXPECT_EQ(all.estimate, 1'750'000);
    EXPECT_EQ(all.privilegedCount, 1);
    // Kept files are named by path and subtracted: 1,750,000 less the 500,000 of /c/a is
    // 1,250,000.
    const SingleUninstallFigures kept = singleUninstallFigures(app, {"/c/a"});
    EXPECT_EQ(kept.estimate, 1'250'000);
    EXPECT_EQ(kept.keptCount, 1);
    const std::string message = singleUninstallMessage(app, {"/c/a"}, false);
    EXPECT_NE(message.find("1 kept file stays"), std::string::npos) << message;
    // The bundle's own path may also be among the kept ones. The message then has to say that the
    // app stays installed, as just its files would go.
    const std::string bundleKept = singleUninstallMessage(app, {app.url.path()}, false);
    EXPECT_NE(bundleKept.find("stays installed"), std::string::npos) << bundleKept;
    EXPECT_EQ(singleUninstallTitle(std::nullopt), "Uninstall ?");
}

TEST(ApplicationsScreenValues, BadgeGeometryAndMotionAtTimes) {
    // Badge sizes scale with the side: the corner radius is 0.24 of it and the symbol 0.46, so 120
    // gives 28.8 and 55.2. The placeholder of an icon badge is half its side.
    EXPECT_NEAR(heroBadgeGeometry(120).cornerRadius, 28.8, 1e-9);
    EXPECT_NEAR(heroBadgeGeometry(120).symbolSize, 55.2, 1e-9);
    EXPECT_NEAR(heroBadgeGeometry(64).cornerRadius, 15.36, 1e-9);
    EXPECT_NEAR(heroBadgeGeometry(64).symbolSize, 29.44, 1e-9);
    EXPECT_NEAR(iconBadgeGeometry(32).placeholderSize, 16, 1e-9);
    EXPECT_NEAR(iconBadgeGeometry(76).placeholderSize, 38, 1e-9);
    struct Case {
        double t, scale, offset, bob;
    };
    const double pi = std::acos(-1.0);
    // The times are chosen so that a sine reaches its peak. The scale is 0.78 + 0.018 sin(2.5t),
    // which peaks at t = pi / 5; the offset is 6 sin(1.5t), which reaches 6 at t = pi / 3. The
    // scanning bob is 5 sin(2t).
    const Case cases[] = {
        {0, 0.78, 0, 0},
        {pi / 5, 0.78 + 0.018, 6 * std::sin(1.5 * pi / 5), 5 * std::sin(2 * pi / 5)},
        {pi / 3, 0.78 + 0.018 * std::sin(2.5 * pi / 3), 6, 5 * std::sin(2 * pi / 3)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(uninstallHeroScale(true, c.t), c.scale, 1e-9);
        EXPECT_NEAR(uninstallHeroOffset(true, c.t), c.offset, 1e-9);
        EXPECT_NEAR(scanningHeroOffset(c.t), c.bob, 1e-9);
        // Outside a run the badge rests at scale 1 and offset 0 whatever the time, so these are
        // compared exactly.
        EXPECT_EQ(uninstallHeroScale(false, c.t), 1);
        EXPECT_EQ(uninstallHeroOffset(false, c.t), 0);
    }
    EXPECT_EQ(scanningPathText(""), "/Applications");
}

// An update check that could not run is never "up to date": the card, the updates pane
// and its list say which applications could not be checked, and why.
TEST(ApplicationsScreenValues, UpdatesThatCouldNotBeCheckedAreSaid) {
    const UncheckedUpdate editor{"Editor", "com.example.editor",
                                 platform::FileURL("/Applications/Editor.app", true),
                                 "Its update feed did not answer in time."};
    const UncheckedUpdate pad{"Pad", "com.example.pad",
                              platform::FileURL("/Applications/Pad.app", true),
                              "The update server answered with status 404."};
    struct Case {
        const char* name;
        int updates;
        std::vector<UncheckedUpdate> unchecked;
        ReviewCardTexts card;
        UpdatesEmptyState pane;
    };
    // When no update was found, the title counts the unchecked apps and the subtitle lists the
    // reasons, one per line. When updates were found, they keep the title and the unchecked part
    // moves to the subtitle behind a middle dot. The three flags are found, primaryEnabled and
    // incomplete; the last is set in both situations. The pane's text does not depend on the
    // number of updates.
    const Case cases[] = {
        {"all checked, none found",
         0,
         {},
         {"No Updates Available", "All apps that support Sparkle checks are up to date.", false,
          false, false},
         {"No updates available.", false}},
        {"one could not be checked",
         0,
         {editor},
         {"1 app could not be checked", "Editor: Its update feed did not answer in time.", false,
          false, true},
         {"1 app could not be checked\nEditor: Its update feed did not answer in time.", true}},
        {"two could not be checked",
         0,
         {editor, pad},
         {"2 apps could not be checked",
          "Editor: Its update feed did not answer in time.\nPad: The update server answered with "
          "status 404.",
          false, false, true},
         {"2 apps could not be checked\nEditor: Its update feed did not answer in time.\nPad: The "
          "update server answered with status 404.",
          true}},
        {"updates found, one could not be checked",
         2,
         {editor},
         {"2 app updates available",
          "1 app could not be checked \u00B7 Editor: Its update feed did not answer in time.", true,
          true, true},
         {"1 app could not be checked\nEditor: Its update feed did not answer in time.", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationsReport report;
        for (int i = 0; i < c.updates; ++i)
            report.updates.push_back(
                testing::makeUpdate("/Applications/U" + std::to_string(i) + ".app"));
        report.uncheckedUpdates = c.unchecked;
        const ReviewCardTexts card = updaterCardTexts(report);
        EXPECT_EQ(card.title, c.card.title);
        EXPECT_EQ(card.subtitle, c.card.subtitle);
        EXPECT_EQ(card.found, c.card.found);
        EXPECT_EQ(card.primaryEnabled, c.card.primaryEnabled);
        EXPECT_EQ(card.incomplete, c.card.incomplete);
        EXPECT_EQ(updatesEmptyState(report), c.pane);
        // The list's text exists exactly when something could not be checked, so a caller can use
        // its presence as the condition for showing it.
        EXPECT_EQ(uncheckedUpdatesText(report).has_value(), !c.unchecked.empty());
    }
}

// A card counts as having something when its list is not empty, even if the sizes add up to
// nothing. The one leftover group and the two unused apps total 0 B, yet their cards report finds
// and the leftovers button is enabled.
TEST(ApplicationsScreenValues, ReviewCardsChooseByListNotSize) {
    ApplicationsReport report;
    EXPECT_EQ(updaterCardTexts(report).title, "No Updates Available");
    EXPECT_FALSE(updaterCardTexts(report).primaryEnabled);
    EXPECT_FALSE(leftoversCardTexts(report).primaryEnabled);
    EXPECT_EQ(installersCardTexts(report).title, "No Installer Files Found");
    for (int i = 0; i < 5; ++i)
        report.updates.push_back(
            testing::makeUpdate("/Applications/U" + std::to_string(i) + ".app"));
    report.unusedApps = {makeApp("a", "/a.app"), makeApp("b", "/b.app")};
    report.orphanLeftovers.push_back(OrphanLeftoverGroup{});
    EXPECT_EQ(updaterCardTexts(report).title, "5 app updates available");
    // A card shows at most three icons: five updates give three, two unused apps give two.
    EXPECT_EQ(updaterCardIcons(report).size(), 3u);
    EXPECT_EQ(unusedCardIcons(report).size(), 2u);
    EXPECT_EQ(unusedCardTexts(report).title, "Found 2 unused apps");
    EXPECT_EQ(unusedCardTexts(report).subtitle,
              "You may not need these apps, and they use 0 B of storage.");
    EXPECT_EQ(leftoversCardTexts(report).title, "Found 0 B of app leftover files");
    EXPECT_TRUE(leftoversCardTexts(report).primaryEnabled);
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// The list is flattened into rows: an app row, then, if that app is expanded, its notices and its
// sections with their resources. The callbacks supply app and sections by index, and the three
// sets hold bundle paths of expanded, resolving and selected apps, in that order.
TEST(ApplicationsListEntries, AnExpandedAppListsItsDetailLinesInOrder) {
    using Kind = UninstallListEntry::Kind;
    std::vector<ApplicationModel> apps = {
        testing::makeApp("A", "/A.app", 10, {{"/a/cache", 1}, {"/a/bin", 2}}),
        testing::makeApp("B", "/B.app", 10),
        testing::makeApp("C", "/C.app", 0, {{"/c/x", 1}}),
    };
    // The kind has to be set before the sections are built below, as they are computed once from
    // the apps and would not follow a later change.
    apps[0].resources[1].kind = AppResource::Kind::binary;
    std::vector<std::vector<ResourceSection>> sections;
    for (const auto& app : apps)
        sections.push_back(resourceSections(app));
    // The return types are spelled out so that the lambdas hand back references; a deduced type
    // would copy the app or its sections on each call.
    const auto at = [&](int i) -> const ApplicationModel& { return apps[i]; };
    const auto sectionsAt = [&](int i) -> const std::vector<ResourceSection>& {
        return sections[i];
    };

    // With nothing expanded there is one row per app.
    auto entries = uninstallListEntries(3, at, sectionsAt, {}, {}, {});
    ASSERT_EQ(entries.size(), 3u);

    entries = uninstallListEntries(3, at, sectionsAt, {"/A.app", "/B.app"}, {"/B.app"}, {"/A.app"});
    std::vector<Kind> kinds;
    for (const auto& e : entries)
        kinds.push_back(e.kind);
    // A: selected, so no hint; Binary Files (bundle, bin) then Other (cache).
    // B: resolving, and no resources at all.
    const std::vector<Kind> expected = {
        Kind::app,      Kind::header, Kind::resource,  Kind::resource, Kind::header,
        Kind::resource, Kind::app,    Kind::resolving, Kind::empty,    Kind::app};
    EXPECT_EQ(kinds, expected);
    // The flag marks the final row of an app's block, wherever that falls: index 5 is A's last
    // resource, and index 9 is C, which is collapsed and so is its own last row.
    EXPECT_FALSE(entries[0].lastOfApp);
    EXPECT_TRUE(entries[5].lastOfApp);
    EXPECT_TRUE(entries[9].lastOfApp);

    // Six rows: A, B and C, then C's hint, a header and /c/x. C's bundle has size 0, so it adds no
    // resource row.
    entries = uninstallListEntries(3, at, sectionsAt, {"/C.app"}, {}, {});
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[3].kind, Kind::hint) << "not selected: the hint first";

    // The right end of the row expands it and the rest selects it. At a width of 960 the border
    // lies at 902, which is 58 from the edge and already belongs to the expand zone.
    EXPECT_EQ(uninstallRowHit(902, 960), UninstallRowHit::expand);
    EXPECT_EQ(uninstallRowHit(901, 960), UninstallRowHit::select);
    EXPECT_EQ(uninstallRowHit(880, 960), UninstallRowHit::select);
}

}  // namespace
}  // namespace brivane
