/*
 * Pins equality and hashing for the uninstall result types: two values are equal when their case,
 * reason, detail and report fields match, and the checked equal pairs must also hash alike so that
 * they can serve as set keys.
 */
#include "applications/uninstall/uninstallation_outcome.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace brivane {
namespace {

using Result = UninstallationOutcome::ResourceResult;

// Gives the same field values on each call, so outcomes built from it differ just where a test
// makes them differ.
AppResource resource() {
    return AppResource::make(platform::FileURL("/tmp/x"), AppResource::Kind::cache,
                             ApplicationGroupType::other, 10, AppResource::Source::fts(), "a.b.c");
}

TEST(UninstallationOutcomeTest, ResultsCompareByCaseAndFailureReason) {
    EXPECT_NE(Result::failed("a"), Result::failed("b"));
    EXPECT_EQ(Result::failed("a"), Result::failed("a"));
    EXPECT_EQ(Result::removed(), Result::removed());
    EXPECT_NE(Result::removed(), Result::skippedShared());
    EXPECT_EQ(std::hash<Result>{}(Result::failed("a")), std::hash<Result>{}(Result::failed("a")));
}

TEST(UninstallationOutcomeTest, AnAbsentDetailDiffersFromAnEmptyOne) {
    const AppResource r = resource();
    const UninstallationOutcome absent{r, Result::removed(), std::nullopt};
    const UninstallationOutcome empty{r, Result::removed(), std::string()};
    EXPECT_NE(absent, empty);
    EXPECT_NE(std::hash<UninstallationOutcome>{}(absent),
              std::hash<UninstallationOutcome>{}(empty));
    // The repeated absent outcome collapses into one entry, so three insertions leave two
    // elements.
    std::unordered_set<UninstallationOutcome> set{absent, empty, absent};
    EXPECT_EQ(set.size(), 2u);
}

TEST(UninstallationOutcomeTest, ReportsCompareEveryField) {
    UninstallationReport a;
    a.app.bundleID = "a.b.c";
    a.outcomes.push_back({resource(), Result::removed(), std::nullopt});
    UninstallationReport b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<UninstallationReport>{}(a), std::hash<UninstallationReport>{}(b));
    b.bytesReclaimed = 1;
    EXPECT_NE(a, b);
    // Copying a again undoes the previous change, so each inequality rests on one altered field.
    b = a;
    b.intent = UninstallationIntent::reset(UninstallationIntent::ResetScope::cachesOnly);
    EXPECT_NE(a, b);
    b = a;
    b.finishedAt += std::chrono::seconds(1);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace brivane
