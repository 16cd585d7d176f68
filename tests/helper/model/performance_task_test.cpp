/*
 * Checks performance tasks, the reports that group them and the JSON form of their small value
 * types. Tasks are built from a few fields and settle the rest themselves; reports then merge,
 * filter or extend lists of such tasks and return a new report. Since two separately built tasks
 * never compare equal here, the report tests can use equality to prove that a task was carried
 * over and not rebuilt. The JSON tests cover round trips as well as the exact errors for malformed
 * input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "helper/model/performance_optimization_report.h"
#include "helper/model/performance_scan_phase.h"
#include "helper/model/performance_task_json.h"
#include "platform/core/clock.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Decision = PerformanceSafetyDecision;
using Availability = PerformanceTaskAvailability;
namespace tj = performance_task_json;

PerformanceTask itemAt(PerformanceTaskKind kind, std::string path) {
    // Braced initializers run in order, so title copies path before targetPath moves from it.
    // Swapping the two would leave the title with a moved-from string.
    return PerformanceTask({.kind = kind, .title = path, .targetPath = std::move(path)});
}

TEST(PerformanceTask, ConstructionSettlesCapabilityDecisionRiskAndSelection) {
    struct Case {
        std::optional<Decision> decision;
        std::optional<PerformanceRiskLevel> risk;
        Decision expectedDecision;
        PerformanceRiskLevel expectedRisk;
    };
    // With no decision given, a task falls back to allowManual, and with no risk given, the risk
    // follows from the decision: allowAuto gives safe, blocked gives blocked, admin authorization
    // gives high. The last row passes a risk itself and expects it back.
    const Case cases[] = {
        {std::nullopt, std::nullopt, Decision::allowManual(), PerformanceRiskLevel::low},
        {Decision::allowAuto(), std::nullopt, Decision::allowAuto(), PerformanceRiskLevel::safe},
        {Decision::blocked("no"), std::nullopt, Decision::blocked("no"),
         PerformanceRiskLevel::blocked},
        {Decision::requiresAdminAuthorization("root"), std::nullopt,
         Decision::requiresAdminAuthorization("root"), PerformanceRiskLevel::high},
        {Decision::requiresConfirmation("sure?"), PerformanceRiskLevel::low,
         Decision::requiresConfirmation("sure?"), PerformanceRiskLevel::low},
    };
    for (const Case& c : cases) {
        const PerformanceTask task(
            {.kind = PerformanceTaskKind::flushDNS, .safetyDecision = c.decision, .risk = c.risk});
        EXPECT_EQ(task.safetyDecision(), c.expectedDecision);
        EXPECT_EQ(task.risk(), c.expectedRisk);
        // Holds for every row, even allowAuto: a new task starts unselected whatever its decision.
        EXPECT_FALSE(task.isSelected());
        EXPECT_EQ(task.capabilityID(), PerformanceCapabilityID::flushDNS);
        EXPECT_TRUE(task.availability().isAvailable());
        EXPECT_EQ(task.runtimeState(), LaunchdRuntimeState::unknown());
    }
    EXPECT_EQ(Decision::requiresConfirmation("sure?").message(), "sure?");
    EXPECT_FALSE(Decision::allowAuto().message());
    EXPECT_FALSE(Decision::blocked("x").isDefaultSelected());

    EXPECT_EQ(itemAt(PerformanceTaskKind::backgroundItem, "/a").capabilityID(),
              PerformanceCapabilityID::disableBackgroundItem);
    EXPECT_EQ(itemAt(PerformanceTaskKind::maintenance, "/a").capabilityID(),
              PerformanceCapabilityID::runMaintenance);
    EXPECT_EQ(itemAt(PerformanceTaskKind::loginItem, "/a").capabilityID(),
              PerformanceCapabilityID::disableLoginItem);
    // A capability that is passed in wins over the one derived from the kind, which would be
    // runMaintenance here.
    EXPECT_EQ(PerformanceTask({.capabilityID = PerformanceCapabilityID::speedUpMail,
                               .kind = PerformanceTaskKind::maintenance})
                  .capabilityID(),
              PerformanceCapabilityID::speedUpMail);

    const PerformanceTask a = itemAt(PerformanceTaskKind::loginItem, "/a");
    const PerformanceTask b = itemAt(PerformanceTaskKind::loginItem, "/a");
    // Same kind and path, yet not equal: each construction makes a distinct task. To match tasks
    // by what they point at, compare targetPath instead.
    EXPECT_NE(a, b);
    PerformanceTask copy = a;
    EXPECT_EQ(copy, a);
    copy.setSelected(true);
    // Selection is part of equality, so toggling it on a copy is enough to make the two differ.
    EXPECT_NE(copy, a);

    EXPECT_EQ(title(PerformanceScanPhase::loginItems), "Checking login items...");
    EXPECT_EQ(rawValue(kAllPerformanceScanPhases.back()), "backgroundItems");
}

TEST(PerformanceOptimizationReport, MergingDroppingAndSplicing) {
    // A fixed time 1000 hours after the clock's epoch, far enough back that a newly taken time
    // must be later.
    const platform::WallTime then = platform::WallTime{} + 1000h;
    PerformanceOptimizationReport first{
        .generatedAt = then, .loginItems = {itemAt(PerformanceTaskKind::loginItem, "/A.app")}};
    PerformanceOptimizationReport second{
        .generatedAt = then,
        .maintenanceTasks = {itemAt(PerformanceTaskKind::maintenance, "/m")},
        .loginItems = {itemAt(PerformanceTaskKind::loginItem, "/B.app")},
        .backgroundItems = {itemAt(PerformanceTaskKind::backgroundItem, "/b1"),
                            itemAt(PerformanceTaskKind::backgroundItem, "/b2")},
        .loginItemsAutomationDenied = true,
    };

    const auto merged = first.merging(second);
    // Merging stamps a new time, whereas dropping and splicing below keep the old one.
    EXPECT_GT(merged.generatedAt, then);
    ASSERT_EQ(merged.loginItems.size(), 2u);
    EXPECT_EQ(merged.loginItems[0], first.loginItems[0]);
    EXPECT_EQ(merged.loginItems[1], second.loginItems[0]);
    EXPECT_TRUE(merged.loginItemsAutomationDenied);
    // The flag is set if either report has it: false with true gave true above, and false with
    // false stays false.
    EXPECT_FALSE(first.merging(first).loginItemsAutomationDenied);
    const auto all = merged.allTasks();
    // One maintenance task, two login items and two background items, in that order, so "/m" comes
    // first and "/b2" last.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].targetPath(), "/m");
    EXPECT_EQ(all[4].targetPath(), "/b2");

    EXPECT_EQ(second.droppingBackgroundItems({}), second);
    // A path that matches no item is ignored and does not count as an error.
    const auto dropped = second.droppingBackgroundItems({"/b1", "/nothing"});
    ASSERT_EQ(dropped.backgroundItems.size(), 1u);
    EXPECT_EQ(dropped.backgroundItems[0].targetPath(), "/b2");
    // "/m" and "/B.app" belong to tasks in the other lists, which must stay untouched: only
    // background items are filtered.
    const auto emptied = second.droppingBackgroundItems({"/b1", "/b2", "/m", "/B.app"});
    EXPECT_TRUE(emptied.backgroundItems.empty());
    EXPECT_EQ(emptied.maintenanceTasks, second.maintenanceTasks);
    EXPECT_EQ(emptied.loginItems, second.loginItems);
    EXPECT_EQ(emptied.generatedAt, then);

    // The path is already listed, so the report comes back unchanged and no duplicate appears.
    EXPECT_EQ(first.splicingRestoredLoginItem("/A.app", "A"), first);
    const auto spliced = first.splicingRestoredLoginItem("/C.app", "C");
    EXPECT_EQ(spliced.generatedAt, then);
    ASSERT_EQ(spliced.loginItems.size(), 2u);
    // The restored item goes in at the front, which moves the existing one from index 0 to 1.
    EXPECT_EQ(spliced.loginItems[1], first.loginItems[0]);
    // The placeholder is built from path and name alone, so the values a scan would supply are
    // filled with fixed ones until the next scan.
    const PerformanceTask& placeholder = spliced.loginItems[0];
    EXPECT_EQ(placeholder.capabilityID(), PerformanceCapabilityID::disableLoginItem);
    EXPECT_EQ(placeholder.title(), "C");
    EXPECT_EQ(placeholder.appName(), "C");
    EXPECT_EQ(placeholder.iconPath(), "/C.app");
    EXPECT_EQ(placeholder.subtitle(), "Just restored. Details will refresh during the next scan.");
    EXPECT_EQ(placeholder.risk(), PerformanceRiskLevel::low);
    EXPECT_EQ(placeholder.loginItemOrigin(), LoginItemOrigin::appleScript("C", "/C.app"));
    EXPECT_TRUE(placeholder.loginItemOrigin()->isExecutable());
    EXPECT_FALSE(LoginItemOrigin::btmOnly("id", "x-apple.systempreferences:").isExecutable());

    // Compares addresses, not contents: each call must return a reference to the same shared
    // object.
    EXPECT_EQ(&PerformanceOptimizationReport::empty(), &PerformanceOptimizationReport::empty());
    EXPECT_TRUE(PerformanceOptimizationReport::empty().allTasks().empty());
}

TEST(PerformanceTaskJson, AvailabilityIsAOneCaseObject) {
    // The case name is the single key. A case without a message holds an empty object, and one
    // with a message keeps it under "_0".
    EXPECT_EQ(tj::toJson(Availability::available()).dump(), R"({"available":{}})");
    EXPECT_EQ(tj::toJson(Availability::scanTimedOut("slow")).dump(),
              R"({"scanTimedOut":{"_0":"slow"}})");
    for (const Availability& a : {Availability::available(), Availability::unavailable("u"),
                                  Availability::alreadyOptimized("o"),
                                  Availability::scanTimedOut("t"), Availability::blocked("b")}) {
        EXPECT_EQ(tj::availabilityFromJson(tj::toJson(a)), a);
    }
    // Unknown keys are skipped before counting, so "note" does not make this two keys.
    EXPECT_EQ(tj::availabilityFromJson(Json::parse(R"({"blocked":{"_0":"why"},"note":1})")),
              Availability::blocked("why"));

    const auto failure = [](const char* text) {
        try {
            tj::availabilityFromJson(Json::parse(text));
        } catch (const PerformanceDecodingError& e) {
            return e.debugDescription();
        }
        // Returned when nothing was thrown, so that input wrongly accepted shows up as a mismatch
        // with the expected message.
        return std::string("decoded");
    };
    EXPECT_EQ(failure(R"({"available":{},"blocked":{"_0":"x"}})"),
              "Invalid number of keys found, expected one.");
    // Only an unknown key is present, so the count is zero and the error is the same as for two
    // known keys.
    EXPECT_EQ(failure(R"({"note":{}})"), "Invalid number of keys found, expected one.");
    EXPECT_EQ(failure(R"({"blocked":{}})"), "No value associated with key \"_0\".");
    EXPECT_EQ(failure(R"({"blocked":{"_0":3}})"),
              "Expected to decode String but found a number instead.");
}

TEST(PerformanceTaskJson, SmallTypesRoundTripAndRequireTheirKeys) {
    // A confidence of 0.5 differs from the default of 1.0, so a round trip that lost it would be
    // noticed.
    const PerformanceTaskEvidence evidence{
        .key = "memory.freeBytes", .value = "12", .confidence = 0.5};
    EXPECT_EQ(tj::evidenceFromJson(tj::toJson(evidence)), evidence);
    // The default confidence applies only when building the struct in code; in JSON the key is
    // required.
    EXPECT_THROW(tj::evidenceFromJson(Json::parse(R"({"key":"k","value":"v"})")),
                 PerformanceDecodingError);
    EXPECT_EQ(PerformanceTaskEvidence({.key = "k", .value = "v"}).confidence, 1.0);

    const PerformanceDefaultSelectionReason reason{.summary = "s"};
    // An unset evidenceKey is left out here, unlike the store files, which write null. Reading
    // accepts both forms.
    EXPECT_EQ(tj::toJson(reason).dump(), R"({"summary":"s"})");
    EXPECT_EQ(tj::defaultSelectionReasonFromJson(Json::parse(R"({"summary":"s"})")), reason);
    EXPECT_EQ(
        tj::defaultSelectionReasonFromJson(Json::parse(R"({"summary":"s","evidenceKey":null})")),
        reason);
    const PerformanceDefaultSelectionReason keyed{.summary = "s", .evidenceKey = "k"};
    EXPECT_EQ(tj::defaultSelectionReasonFromJson(tj::toJson(keyed)), keyed);

    const PerformanceCommandDescriptor descriptor{.path = "/usr/sbin/purge", .arguments = {"-a"}};
    EXPECT_EQ(tj::commandDescriptorFromJson(tj::toJson(descriptor)), descriptor);
    // The arguments key must be present; leaving it out is an error and not read as an empty list.
    EXPECT_THROW(tj::commandDescriptorFromJson(Json::parse(R"({"path":"/x"})")),
                 PerformanceDecodingError);

    EXPECT_EQ(tj::toJson(PerformanceCapabilityID::disableBackgroundItem), "disableBackgroundItem");
    EXPECT_EQ(tj::capabilityIDFromJson(Json("runMaintenance")),
              PerformanceCapabilityID::runMaintenance);
    // "maintenance" is close to a capability but not one of the identifiers, and must not be
    // matched loosely. A number is refused too, so the enum's position can never serve as its
    // stored form.
    EXPECT_THROW(tj::capabilityIDFromJson(Json("maintenance")), PerformanceDecodingError);
    EXPECT_THROW(tj::capabilityIDFromJson(Json(2)), PerformanceDecodingError);
}

}  // namespace
}  // namespace brivane
