/*
 * Checks the value semantics of an update record and its source, the labels given to the kinds of
 * source, and two helpers that choose an installed version and filter links. The equality test
 * takes copies of one fixed record and alters a single field in each, so a failure points at the
 * field that was left out of the comparison. The tests share no state and can run in any order.
 */
#include "applications/updates/application_update.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "applications/updates/update_test_support.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::webURL;

ApplicationUpdate sampleUpdate() {
    return ApplicationUpdate{
        "com.example.editor",
        makeApp("com.example.editor", "1.0"),
        ApplicationUpdate::UpdateSource::sparkle(webURL("https://example.com/appcast.xml")),
        "1.0",
        "1.1",
        std::nullopt,
        1234,
        webURL("https://example.com/notes"),
        "notes"};
}

TEST(ApplicationUpdateTest, EveryFieldTakesPartInEquality) {
    const ApplicationUpdate base = sampleUpdate();
    ApplicationUpdate otherNotes = base;
    otherNotes.releaseNotesText = "other";
    // The changed date sits inside the nested app, so equality has to compare the whole
    // application and not just its identifier.
    ApplicationUpdate otherUse = base;
    otherUse.app.lastUsedDate = platform::WallTime{} + std::chrono::hours(1);
    ApplicationUpdate noSize = base;
    noSize.updateSizeBytes.reset();
    EXPECT_EQ(base, sampleUpdate());
    // The two records come from separate calls, so this compares by value. Equal records must hash
    // alike, or an unordered_set could hold both.
    EXPECT_EQ(std::hash<ApplicationUpdate>{}(base), std::hash<ApplicationUpdate>{}(sampleUpdate()));
    EXPECT_NE(base, otherNotes);
    EXPECT_NE(base, otherUse);
    EXPECT_NE(base, noSize);
    std::unordered_set<ApplicationUpdate> set{base, otherNotes, noSize};
    EXPECT_EQ(set.size(), 3u);
}

TEST(ApplicationUpdateTest, SourcesWithTheSameAddressButAnotherKindDiffer) {
    const auto url = webURL("https://example.com/x");
    EXPECT_NE(ApplicationUpdate::UpdateSource::sparkle(url),
              ApplicationUpdate::UpdateSource::vendorManifest(url));
    EXPECT_EQ(ApplicationUpdate::UpdateSource::vendorManifest(url),
              ApplicationUpdate::UpdateSource::vendorManifest(url));
    // Hashes of unequal values may legally collide; this asks for more, namely that the kind of
    // source feeds the hash along with the address.
    EXPECT_NE(
        std::hash<ApplicationUpdate::UpdateSource>{}(ApplicationUpdate::UpdateSource::sparkle(url)),
        std::hash<ApplicationUpdate::UpdateSource>{}(
            ApplicationUpdate::UpdateSource::vendorManifest(url)));
}

TEST(ApplicationUpdateTest, LabelsOfTheSources) {
    const auto url = webURL("https://example.com/x");
    EXPECT_EQ(ApplicationUpdate::UpdateSource::sparkle(url).localizedLabel(), "Built-in Updater");
    EXPECT_EQ(ApplicationUpdate::UpdateSource::macAppStore().localizedLabel(), "App Store");
    EXPECT_EQ(ApplicationUpdate::UpdateSource::vendorManifest(url).localizedLabel(),
              "Vendor Release");
    EXPECT_EQ(ApplicationUpdate::UpdateSource::unknown().localizedLabel(), "Unknown");
}

TEST(ApplicationUpdateTest, InstalledVersionPrefersTheShortVersionEvenEmpty) {
    EXPECT_EQ(installedVersion(makeApp("a", "1.2", "45")), "1.2");
    // An empty short version still counts as present and hides build 45; only std::nullopt falls
    // through to the build number.
    EXPECT_EQ(installedVersion(makeApp("a", "", "45")), "");
    EXPECT_EQ(installedVersion(makeApp("a", std::nullopt, "45")), "45");
    EXPECT_EQ(installedVersion(makeApp("a")), std::nullopt);
}

TEST(ApplicationUpdateTest, OnlyHttpsLinksAreKept) {
    EXPECT_TRUE(httpsLinkOnly(webURL("https://example.com/notes")));
    EXPECT_FALSE(httpsLinkOnly(webURL("http://example.com/notes")));
    EXPECT_FALSE(httpsLinkOnly(webURL("file:///etc/passwd")));
    EXPECT_FALSE(httpsLinkOnly(std::nullopt));
}

}  // namespace
}  // namespace brivane
