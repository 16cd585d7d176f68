/*
 * Pins down the value types and helpers behind a junk removal run: how a report turns skipped
 * items and outcomes into counts and rates, how two free-space readings become a measurement, what
 * a file identity records, how lists are ordered and how enumerators convert to and from text.
 * Reports are filled by hand through outcome() and skip(), and planning lists through candidate(),
 * so no removal takes place and a test sets just the fields its rule depends on. The identity test
 * works on real files and links inside a temporary directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "junk/model/junk_removal_execution_report.h"
#include "junk/model/junk_removal_plan.h"
#include "junk/model/junk_removal_run_digest.h"
#include "junk/model/removal_file_identity.h"
#include "shared/running_app_owner.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Kind = JunkRemovalOutcomeKind;
using Quality = CapacityMeasurementQuality;
using Scope = JunkRemovalCapacityMeasurement::Scope;

// The byte count defaults to zero, so tests about counts and families can leave it out while tests
// about sums set it.
JunkRemovalExecutionItem outcome(Kind kind, std::int64_t removedBytes = 0) {
    JunkRemovalExecutionItem item;
    item.kind = kind;
    item.estimatedRemovedBytes = removedBytes;
    return item;
}

JunkRemovalSkippedItem skip(JunkRemovalSkipReason reason) {
    JunkRemovalSkippedItem item;
    item.reason = reason;
    return item;
}

// The rate is successes divided by successes plus whatever stayed. What stayed comes from two
// places: items the plan skipped and outcomes that were not successes. A coveredByPlannedParent
// skip is left out, because the planned parent already stands for it.
TEST(JunkRemovalReport, SuccessRateCountsEveryItemThatStayedAgainstTheRun) {
    JunkRemovalExecutionReport empty;
    // With nothing to count the ratio would be 0/0, so an empty run is defined as fully
    // successful.
    EXPECT_EQ(empty.successRate(), 1.0);

    using Reason = JunkRemovalSkipReason;
    struct Case {
        const char* run;
        std::vector<Reason> skips;
        std::vector<Kind> outcomes;
        std::int64_t notRemoved;
        double rate;
    };
    // The last case works out like this: four skips less the covered one leave 3, the failed and
    // the two protected outcomes add 3, so 6 stayed. With one removed item the rate is 1 / (1 +
    // 6).
    const std::vector<Case> cases = {
        {"refused before removal", {Reason::safetyRejected}, {}, 1, 0.0},
        {"refused beside a removal", {Reason::safetyRejected}, {Kind::removed}, 1, 0.5},
        {"kept by the last check", {}, {Kind::removed, Kind::subtreeProtected}, 1, 0.5},
        {"a covered duplicate is no refusal",
         {Reason::coveredByPlannedParent},
         {Kind::removed},
         0,
         1.0},
        {"every kind at once",
         {Reason::coversRejectedDescendant, Reason::coversRejectedDescendant,
          Reason::coveredByPlannedParent, Reason::safetyRejected},
         {Kind::removed, Kind::failed, Kind::subtreeProtected, Kind::runningAppProtected},
         6,
         1.0 / 7},
    };
    for (const Case& c : cases) {
        JunkRemovalExecutionReport report;
        for (const Reason reason : c.skips)
            report.plan.skippedItems.push_back(skip(reason));
        for (const Kind kind : c.outcomes)
            report.itemOutcomes.push_back(outcome(kind));
        EXPECT_EQ(report.notRemovedCount(), c.notRemoved) << c.run;
        EXPECT_DOUBLE_EQ(report.successRate(), c.rate) << c.run;
    }

    // Dry-run outcomes count as successes, so a rehearsal without refusals also reaches 1.0.
    JunkRemovalExecutionReport dry;
    dry.itemOutcomes = {outcome(Kind::dryRun, 5), outcome(Kind::dryRun, 7)};
    EXPECT_EQ(dry.successRate(), 1.0);
    EXPECT_EQ(dry.successfulItems().size(), 2u);
}

TEST(JunkRemovalReport, EveryOutcomeKindBelongsToExactlyOneFamily) {
    JunkRemovalExecutionReport report;
    // The loop reaches every kind only while failed is the last enumerator and the values run from
    // 0 without gaps. A kind added after failed would not be covered here.
    for (int k = 0; k <= static_cast<int>(Kind::failed); ++k)
        report.itemOutcomes.push_back(outcome(static_cast<Kind>(k)));
    EXPECT_EQ(report.successfulItems().size() + report.userVisibleFailures().size() +
                  report.protectedItems().size(),
              report.itemOutcomes.size());
    // These pin the kinds whose family is easy to get wrong. An item already gone or partly
    // removed is a success, and a protected subtree is neither a success nor a visible failure.
    EXPECT_TRUE(isSuccessfulOutcome(Kind::alreadyGone));
    EXPECT_TRUE(isSuccessfulOutcome(Kind::partiallyRemoved));
    EXPECT_TRUE(isUserVisibleFailure(Kind::identityMismatch));
    EXPECT_TRUE(isUserVisibleFailure(Kind::classificationMissing));
    EXPECT_FALSE(isSuccessfulOutcome(Kind::subtreeProtected));
    EXPECT_FALSE(isUserVisibleFailure(Kind::subtreeProtected));
    EXPECT_TRUE(isProtectionOutcome(Kind::subtreeProtected));
}

TEST(JunkRemovalReport, ThroughputNeedsAPositiveDurationAndSumsEveryOutcome) {
    JunkRemovalExecutionReport report;
    report.startedAt = platform::WallTime(std::chrono::seconds(100));
    // Equal start and end give a duration of 0; no throughput is returned, because there is
    // nothing to divide by.
    report.finishedAt = report.startedAt;
    report.itemOutcomes = {outcome(Kind::removed, 300), outcome(Kind::removed, 100),
                           outcome(Kind::failed)};
    EXPECT_FALSE(report.throughputBytesPerSecond());
    EXPECT_EQ(report.durationSeconds(), 0);

    report.finishedAt = report.startedAt + std::chrono::seconds(2);
    ASSERT_TRUE(report.throughputBytesPerSecond());
    // 300 + 100 + 0 bytes over 2 seconds is 200 bytes per second. The failed item takes part in
    // the sum with zero bytes.
    EXPECT_DOUBLE_EQ(*report.throughputBytesPerSecond(), 200.0);

    // A wall clock can be set back while a run is going, so an end before the start counts as 0
    // seconds and not as -2.
    report.finishedAt = report.startedAt - std::chrono::seconds(2);
    EXPECT_EQ(report.durationSeconds(), 0);
    EXPECT_FALSE(report.throughputBytesPerSecond());
}

TEST(JunkRemovalReport, CapacityMeasurementTrustsOnlyARiseOnOneVolume) {
    struct Case {
        Scope scope;
        std::optional<std::int64_t> before, after;
        std::optional<std::int64_t> freed;
        Quality quality;
        // Scope::none drops both readings. The other scopes keep them even when no freed amount
        // can be derived, so the raw numbers remain available.
        bool keepsCapacities;
    };
    // On one volume 900 to 1000 gives 100 freed, and an unchanged 1000 is a valid measurement of
    // 0. A fall from 1000 to 900 would be -100, so the amount is withheld and the quality says
    // noisy: other programs can use up space meanwhile.
    const Case cases[] = {
        {Scope::singleVolume, 900, 1000, 100, Quality::measured, true},
        {Scope::singleVolume, 1000, 1000, 0, Quality::measured, true},
        {Scope::singleVolume, 1000, 900, std::nullopt, Quality::noisyNegativeDelta, true},
        {Scope::singleVolume, std::nullopt, 1000, std::nullopt, Quality::unavailable, true},
        {Scope::crossVolume, 900, 1000, std::nullopt, Quality::crossVolumeUnsupported, true},
        {Scope::none, 900, 1000, std::nullopt, Quality::unavailable, false},
    };
    for (const Case& c : cases) {
        const auto m = JunkRemovalCapacityMeasurement::make(c.scope, c.before, c.after);
        EXPECT_EQ(m.measuredFreedBytes, c.freed);
        EXPECT_EQ(m.quality, c.quality);
        EXPECT_EQ(m.capacityBefore, c.keepsCapacities ? c.before : std::nullopt);
        EXPECT_EQ(m.capacityAfter, c.keepsCapacities ? c.after : std::nullopt);
    }
}

TEST(RemovalFileIdentity, CapturesTheLinkItselfAndNothingForAMissingPath) {
    testing::TempDir dir;
    const std::string file = dir.write("file", "x");
    // The target does not exist, so a capture that followed links would find nothing here. Getting
    // the symlink type back shows that the link itself is examined.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    std::filesystem::create_symlink(file, dir / "link");

    const auto regular = RemovalFileIdentity::capture(platform::FileURL(file));
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->fileType, RemovalFileIdentity::FileType::regular);
    EXPECT_EQ(RemovalFileIdentity::capture(platform::FileURL(dir.path()))->fileType,
              RemovalFileIdentity::FileType::directory);
    EXPECT_EQ(RemovalFileIdentity::capture(platform::FileURL(dir / "dangling"))->fileType,
              RemovalFileIdentity::FileType::symlink);
    const auto link = RemovalFileIdentity::capture(platform::FileURL(dir / "link"));
    EXPECT_EQ(link->fileType, RemovalFileIdentity::FileType::symlink);
    // A link has an inode of its own, which keeps its identity apart from that of the file it
    // leads to.
    EXPECT_NE(link->inode, regular->inode);
    EXPECT_FALSE(RemovalFileIdentity::capture(platform::FileURL(dir / "missing")));

    // The copy keeps the inode, so this shows that the type alone is enough to make two identities
    // differ.
    RemovalFileIdentity other = *regular;
    other.fileType = RemovalFileIdentity::FileType::other;
    EXPECT_NE(other, *regular);
}

std::vector<std::string> paths(const std::vector<JunkRemovalCandidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& c : candidates)
        result.push_back(c.url.path());
    return result;
}

JunkRemovalCandidate candidate(const std::string& path, std::int64_t index = 0) {
    JunkRemovalCandidate c;
    c.url = platform::FileURL(path);
    c.sourceIndex = index;
    return c;
}

TEST(JunkRemovalOrderings, CandidatesSortParentFirstInTheFileBrowsersOrder) {
    // The child b/x is given before its parent b, so leaving the list as it is would not pass.
    std::vector<JunkRemovalCandidate> list = {candidate("/Users/u/Library/Caches/b/x"),
                                              candidate("/Users/u/Library/Caches/a"),
                                              candidate("/Users/u/Library/Caches/b")};
    sortCandidatesForPlanning(list);
    EXPECT_EQ(paths(list),
              (std::vector<std::string>{"/Users/u/Library/Caches/a", "/Users/u/Library/Caches/b",
                                        "/Users/u/Library/Caches/b/x"}));

    // Digits compare as numbers, which puts file2 before file10 although "1" sorts before "2" as
    // text.
    list = {candidate("/c/file10"), candidate("/c/file2"), candidate("/c/Same", 1),
            candidate("/c/same", 2)};
    sortCandidatesForPlanning(list);
    EXPECT_EQ(paths(list),
              (std::vector<std::string>{"/c/file2", "/c/file10", "/c/Same", "/c/same"}));
    // Empty components from leading, doubled or trailing slashes do not count, so the root has
    // none.
    EXPECT_EQ(pathComponentCount("/"), 0u);
    EXPECT_EQ(pathComponentCount("//a//b/"), 2u);
}

TEST(JunkRemovalOrderings, OutcomesDigestsAndOwnersSortStably) {
    // The first of each pair is the item's place in the plan. Gaps are fine: 0, 2 and 3 are sorted
    // without a 1.
    std::vector<std::pair<std::size_t, JunkRemovalExecutionItem>> gathered = {
        {3, outcome(Kind::removed)}, {0, outcome(Kind::failed)}, {2, outcome(Kind::dryRun)}};
    sortExecutionItemsByPlanIndex(gathered);
    EXPECT_EQ(gathered[0].first, 0u);
    EXPECT_EQ(gathered[1].first, 2u);
    EXPECT_EQ(gathered[2].first, 3u);

    JunkRemovalRunDigest rotated, current, older;
    // Two digests share a timestamp to force a tie. The entry numbered 2 must then come before the
    // one numbered 1, the reverse of their input order, so a stable sort by time alone would not
    // do.
    rotated.recordedAt = current.recordedAt = "2025-03-01T09:30:05.123Z";
    rotated.origin = "rotated";
    current.origin = "current";
    older.recordedAt = "2025-02-01T09:30:05.123Z";
    std::vector<std::pair<std::size_t, JunkRemovalRunDigest>> digests = {
        {0, older}, {1, rotated}, {2, current}};
    sortRunDigestsNewestFirst(digests);
    EXPECT_EQ(digests[0].second.origin, "current");
    EXPECT_EQ(digests[1].second.origin, "rotated");
    EXPECT_EQ(digests[2].second.recordedAt, older.recordedAt);

    std::vector<RunningAppOwner> owners = {{"b", "beta"}, {"a1", "Alpha"}, {"a2", "alpha"}};
    sortRunningAppOwnersByName(owners);
    EXPECT_EQ(owners,
              (std::vector<RunningAppOwner>{{"a1", "Alpha"}, {"a2", "alpha"}, {"b", "beta"}}));
}

TEST(JunkRemovalEnumerations, ConvertByTheirExactCaseNames) {
    EXPECT_EQ(removalModeFromRawValue("privileged"), RemovalMode::privileged);
    EXPECT_EQ(rawValue(RemovalMode::shadowBin), "shadowBin");
    EXPECT_EQ(junkRemovalTerminationReasonFromRawValue("completed"),
              JunkRemovalTerminationReason::completed);
    // Matching is case-sensitive, and unknown text gives no value instead of a default.
    EXPECT_FALSE(junkRemovalTerminationReasonFromRawValue("Completed"));
    EXPECT_EQ(junkRemovalOutcomeKindFromRawValue("classificationMissing"),
              Kind::classificationMissing);
    EXPECT_EQ(capacityScopeFromRawValue("crossVolume"), Scope::crossVolume);
    EXPECT_EQ(runningAppStanceFromRawValue("skipRunningThirdPartyApps"),
              RunningAppStance::skipRunningThirdPartyApps);
    EXPECT_EQ(rawValue(RemovalFileIdentity::FileType::symlink), "symlink");
    EXPECT_TRUE(isPermanentLike(RemovalMode::privileged));
    EXPECT_FALSE(isPermanentLike(RemovalMode::trash));
}

}  // namespace
}  // namespace brivane
