/*
 * Covers how a finished run is reduced to a summary, and how journal events turn into lines of
 * JSON and back. The first tests build execution reports from small helpers and check each count,
 * rate and breakdown derived from them. The others encode events and decode them again, or edit a
 * line by hand to see which deviations the decoder accepts. Together they fix the format's rules:
 * absent values are left out, unknown keys are ignored, and a missing required key or a value of
 * the wrong type makes the whole line unreadable.
 */
#include "junk/journal/junk_removal_audit_event.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/uuid.h"

namespace brivane {
namespace {

using Kind = JunkRemovalOutcomeKind;

// Makes an outcome with just the two fields the summary reads. The bytes default to 0, so an
// outcome adds to the estimated total only when a test asks for it.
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

JunkRemovalPlanItem planned(std::int64_t bytes) {
    JunkRemovalPlanItem item;
    item.estimatedBytes = bytes;
    return item;
}

TEST(JunkRemovalRunSummary, CountsBytesAndBreakdownsFromTheReport) {
    JunkRemovalExecutionReport report;
    report.plan.requestedCount = 9;
    report.plan.requestedBytes = 5000;
    report.plan.plannedItems = {planned(1000), planned(2000), planned(500), planned(0)};
    report.plan.skippedItems = {skip(JunkRemovalSkipReason::safetyRejected),
                                skip(JunkRemovalSkipReason::coveredByPlannedParent),
                                skip(JunkRemovalSkipReason::coveredByPlannedParent),
                                skip(JunkRemovalSkipReason::coversRejectedDescendant)};
    report.itemOutcomes = {outcome(Kind::removed, 1000), outcome(Kind::partiallyRemoved),
                           outcome(Kind::failed), outcome(Kind::alreadyGone)};
    report.startedAt = platform::WallTime(std::chrono::seconds(10));
    report.finishedAt = report.startedAt + std::chrono::milliseconds(500);
    // The two numbers are the free space before and after, so the measured gain is 900 minus 100,
    // or 800 bytes.
    report.measurement = JunkRemovalCapacityMeasurement::make(
        JunkRemovalCapacityMeasurement::Scope::singleVolume, 100, 900);
    report.terminationReason = JunkRemovalTerminationReason::cancelled;

    const JunkRemovalRunSummaryPayload p = makeRunSummaryPayload(report);
    EXPECT_EQ(p.terminationReason, "cancelled");
    EXPECT_EQ(p.requestedCount, 9);
    EXPECT_EQ(p.plannedCount, 4);
    // Adds the planned items' own estimates, 1000 + 2000 + 500 + 0, and does not use the 5000
    // bytes requested.
    EXPECT_EQ(p.plannedBytes, 3500);
    // Three of the four outcomes count as success: removed, partially removed and already gone.
    // The last two also have counts of their own below, so these numbers overlap and must not be
    // added up.
    EXPECT_EQ(p.successCount, 3);
    EXPECT_EQ(p.partiallyRemovedCount, 1);
    EXPECT_EQ(p.alreadyGoneCount, 1);
    // The refused parent counts as a failure although it has no outcome.
    EXPECT_EQ(p.userVisibleFailureCount, 2);
    // Only the item refused for safety counts as blocked. The two covered children are coalesced,
    // since removing their parent takes them along, and they count neither as failures nor as
    // items that stayed.
    EXPECT_EQ(p.blockedCount, 1);
    EXPECT_EQ(p.coalescedCount, 2);
    EXPECT_EQ(p.estimatedRemovedBytes, 1000);
    EXPECT_EQ(p.measuredFreedBytes, 800);
    EXPECT_EQ(p.measurementQuality, "measured");
    EXPECT_DOUBLE_EQ(p.durationSeconds, 0.5);
    // The estimate of 1000 bytes over half a second gives 2000. The measured 800 bytes would have
    // given 1600, so the rate rests on the estimate.
    EXPECT_DOUBLE_EQ(*p.throughputBytesPerSecond, 2000.0);
    // Three stayed: the failure, the refused parent and the item refused before removal.
    EXPECT_EQ(p.notRemovedCount, 3);
    // Three successes against three items that stayed give 3 / (3 + 3). Dividing by the 9
    // requested or the 4 planned items would give another rate.
    EXPECT_DOUBLE_EQ(p.successRate, 0.5);
    EXPECT_FALSE(p.dryRun);
    EXPECT_EQ(
        p.planSkipBreakdown,
        "coveredByPlannedParent\u00D72 coversRejectedDescendant\u00D71 safetyRejected\u00D71");
    // The kinds do not follow the order of the outcomes in the report: alreadyGone was added last
    // and is printed second.
    EXPECT_EQ(p.outcomeKindBreakdown, "removed=1 alreadyGone=1 partiallyRemoved=1 failed=1");
}

TEST(JunkRemovalRunSummary, LeavesOutWhatARunDidNotHave) {
    JunkRemovalExecutionReport empty;
    const auto nothing = makeRunSummaryPayload(empty);
    EXPECT_FALSE(nothing.planSkipBreakdown);
    EXPECT_FALSE(nothing.outcomeKindBreakdown);
    EXPECT_FALSE(nothing.throughputBytesPerSecond);
    // A run with nothing to do has a rate of 1 instead of a division of zero by zero, and its
    // throughput is absent for want of a duration to divide by.
    EXPECT_EQ(nothing.successRate, 1.0);
    EXPECT_EQ(nothing.measurementQuality, "unavailable");

    JunkRemovalExecutionReport dry;
    dry.dryRun = true;
    dry.itemOutcomes = {outcome(Kind::dryRun, 5), outcome(Kind::dryRun, 6)};
    const auto dryPayload = makeRunSummaryPayload(dry);
    EXPECT_EQ(dryPayload.successCount, 2);
    // Dry-run outcomes count as successes but get no breakdown by kind. The dryRun field is what
    // tells these two successes from real removals.
    EXPECT_FALSE(dryPayload.outcomeKindBreakdown);
    EXPECT_EQ(dryPayload.dryRun, true);
}

TEST(JunkRemovalRunSummary, ADryRunSaysSoInItsLineAndOlderLinesStillRead) {
    JunkRemovalExecutionReport dry;
    dry.dryRun = true;
    dry.itemOutcomes = {outcome(Kind::dryRun, 5)};
    const platform::Uuid run = platform::Uuid::random();
    const JunkRemovalAuditEvent event = makeRunSummaryEvent(
        run, "junk.Caches", platform::Uuid::random(), makeRunSummaryPayload(dry));
    const std::string line = *encodeAuditEvent(event);
    EXPECT_NE(line.find(R"("dryRun":true)"), std::string::npos) << line;
    const auto decoded = decodeAuditEvent(line);
    ASSERT_TRUE(decoded);
    // The mark is stored twice, on the event and inside its summary, and both copies must survive
    // the round trip.
    EXPECT_EQ(decoded->dryRun, true);
    EXPECT_EQ(decoded->summary->dryRun, true);
    EXPECT_EQ(decoded->summary->notRemovedCount, 0);

    // A live run's line carries no mark; one written before the marks existed reads as before.
    JunkRemovalExecutionReport live;
    live.itemOutcomes = {outcome(Kind::removed, 5)};
    const std::string liveLine = *encodeAuditEvent(makeRunSummaryEvent(
        run, "junk.Caches", platform::Uuid::random(), makeRunSummaryPayload(live)));
    // The key is absent for a live run and not written as false, so its lines look the same as
    // those from before the mark existed.
    EXPECT_EQ(liveLine.find("dryRun"), std::string::npos) << liveLine;
    std::string older = liveLine;
    // Removes the key together with the comma before it, which keeps the rest valid JSON. The
    // assertion on the position guards the erase, which would throw if the key were not found.
    const auto cut = older.find(R"(,"notRemovedCount":0)");
    ASSERT_NE(cut, std::string::npos) << older;
    older.erase(cut, std::string_view(R"(,"notRemovedCount":0)").size());
    const auto olderEvent = decodeAuditEvent(older);
    ASSERT_TRUE(olderEvent) << older;
    // A missing count reads as absent and not as 0, because 0 would claim that nothing stayed
    // behind.
    EXPECT_FALSE(olderEvent->summary->notRemovedCount);
    EXPECT_FALSE(olderEvent->dryRun);
    // A mark of the wrong type is no event.
    std::string wrong = line;
    // The last match is replaced, 13 characters being the length of the key with its value. One
    // string where a boolean belongs is enough to reject the whole event.
    wrong.replace(wrong.rfind(R"("dryRun":true)"), 13, R"("dryRun":"yes")");
    EXPECT_FALSE(decodeAuditEvent(wrong));
}

// An outcome event with several optional fields set and others, such as plannedCount, left empty,
// so a single round trip checks both the written and the omitted keys.
JunkRemovalAuditEvent sampleEvent() {
    JunkRemovalAuditEvent event =
        makeAuditEventHeader(platform::Uuid::random(), "junk.Caches", kAuditKindOutcome);
    event.parentEventID = platform::Uuid::random().string();
    event.durabilityTier = "batched";
    event.pathHash = "0123456789abcdef";
    event.outcomeKind = "failed";
    event.errorClass = "NSCocoaErrorDomain#513";
    return event;
}

TEST(JunkRemovalAuditEvent, RoundTripsAsOneCompactLineWithoutAbsentKeys) {
    JunkRemovalAuditEvent event = sampleEvent();
    const auto line = encodeAuditEvent(event);
    ASSERT_TRUE(line);
    // The journal holds one event per line, so a raw newline inside the JSON would split the event
    // in two.
    EXPECT_EQ(line->find('\n'), std::string::npos);
    // Searching the whole line is sound because none of the sample's texts contains this word, and
    // the random IDs are hexadecimal.
    EXPECT_EQ(line->find("null"), std::string::npos);
    EXPECT_EQ(line->find("plannedCount"), std::string::npos);
    EXPECT_EQ(decodeAuditEvent(*line), event);

    JunkRemovalExecutionReport report;
    report.itemOutcomes = {outcome(Kind::removed, 12)};
    const auto summary =
        makeRunSummaryEvent(platform::Uuid::random(), "smartcare.junk", platform::Uuid::random(),
                            makeRunSummaryPayload(report));
    EXPECT_EQ(decodeAuditEvent(*encodeAuditEvent(summary)), summary);
    EXPECT_EQ(summary.kind, "runSummary");
    EXPECT_FALSE(summary.durabilityTier);

    // Timestamps are UTC with milliseconds, so their text order is time order.
    EXPECT_EQ(event.timestamp.size(), 24u);
    EXPECT_EQ(event.timestamp.back(), 'Z');
}

TEST(JunkRemovalAuditEvent, DecodesLenientlyButNeedsEveryRequiredKey) {
    // Holds the required keys except the timestamp, which is kept apart so that one check can
    // leave it out. The braces are added by each caller, leaving room for further keys.
    const std::string base =
        R"("schemaVersion":1,"runID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
        R"("eventID":"11111111-2222-3333-4444-555555555555","origin":"junk.x",)"
        R"("monotonicUptimeNanos":42,"kind":"outcome")";
    const std::string stamp = R"(,"timestamp":"2025-03-01T09:30:05.123Z")";
    EXPECT_TRUE(decodeAuditEvent("{" + base + stamp + "}"));
    EXPECT_FALSE(decodeAuditEvent("{" + base + "}"));
    EXPECT_TRUE(decodeAuditEvent("{" + base + stamp + R"(,"unknownKey":[1,2]})"));
    // An explicit null means the same as a missing key, while a number in that place rejects the
    // line.
    const auto nullHash = decodeAuditEvent("{" + base + stamp + R"(,"pathHash":null})");
    ASSERT_TRUE(nullHash);
    EXPECT_FALSE(nullHash->pathHash);
    EXPECT_FALSE(decodeAuditEvent("{" + base + stamp + R"(,"pathHash":7})"));
    EXPECT_FALSE(decodeAuditEvent(R"({"schemaVersion":1})"));
    EXPECT_FALSE(decodeAuditEvent("[1]"));
    // A line cut off in the middle of a value, as an interrupted write leaves it, decodes to
    // nothing.
    EXPECT_FALSE(decodeAuditEvent(R"({"schemaVersion":1,"runID":"E621E1F8-C36C-495)"));

    const std::string two = "{" + base + stamp + "}";
    std::string v2 = two;
    v2.replace(v2.find("\"schemaVersion\":1"), 17, "\"schemaVersion\":2");
    // A newer schema number is accepted and handed on as read, so judging the version is left to
    // the caller.
    EXPECT_EQ(decodeAuditEvent(v2)->schemaVersion, 2);

    // Left open at the end on purpose. The first check adds measurementQuality and both closing
    // braces, and the second adds only the braces, so the two lines differ in that one required
    // key.
    const std::string summary =
        R"(,"summary":{"terminationReason":"completed","requestedCount":1,"plannedCount":1,)"
        R"("successCount":1,"partiallyRemovedCount":0,"userVisibleFailureCount":0,)"
        R"("blockedCount":0,"coalescedCount":0,"alreadyGoneCount":0,"requestedBytes":5,)"
        R"("plannedBytes":5,"estimatedRemovedBytes":5,"durationSeconds":1,"successRate":1)";
    EXPECT_TRUE(
        decodeAuditEvent("{" + base + stamp + summary + R"(,"measurementQuality":"measured"}})"));
    // Without a required key of the summary the whole line is lost, not just the summary.
    EXPECT_FALSE(decodeAuditEvent("{" + base + stamp + summary + "}}"));
}

TEST(JunkRemovalAuditEvent, TextsThatAreNotUtf8StillMakeALine) {
    JunkRemovalAuditEvent event = sampleEvent();
    // 0xC3 starts a two-byte character that never comes. JSON text must be valid UTF-8, so the
    // stray byte becomes U+FFFD and the event is kept instead of being lost over one bad name.
    event.origin = "junk.caf\xC3";
    const auto line = encodeAuditEvent(event);
    ASSERT_TRUE(line);
    const auto decoded = decodeAuditEvent(*line);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->origin, "junk.caf\uFFFD");
}

}  // namespace
}  // namespace brivane
