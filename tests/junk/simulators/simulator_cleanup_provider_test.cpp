/*
 * Checks how simulator runtimes are listed, screened and deleted through simctl. The parsing tests
 * feed JSON straight in; the provider tests use a fake runner that looks its answer up by command
 * line and keeps the calls, so both the outcomes and the commands sent can be compared. A removal
 * goes through a probe, the listing and the screening of the chosen ids, then runs a dry run
 * before the real delete of each one left. The last tests put a shell script in the place of xcrun
 * and go through real processes.
 */
#include "junk/simulators/simulator_cleanup_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "junk/simulators/simulator_runtime_scan_task.h"
#include "platform/core/trace.h"
#include "platform/process/process_runner.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::ScopedHome;
using testing::ScopedSystemRoot;

// Joins with single spaces and no quotes, so an argument holding a space looks like two. The ids
// used with the fake have none.
std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// Answers by command line; records every call.
struct FakeSimctl {
    std::map<std::string, SimctlResult> answers;
    std::vector<std::string> calls;

    SimctlRunner runner() {
        // The returned function holds a pointer to this fake, which must outlive it; the time
        // limit is ignored.
        return [this](const std::vector<std::string>& arguments, double) {
            const std::string line = join(arguments);
            calls.push_back(line);
            const auto found = answers.find(line);
            // A command without an answer succeeds with empty output, so the help probe, the dry
            // runs and the deletes pass unless a test says otherwise.
            return found == answers.end() ? SimctlResult{0, "", ""} : found->second;
        };
    }
};

// Two runtimes are plainly removable, one is booted in odd letter case, one is not deletable, and
// child names ios16 as its parent. The last entry repeats ios17 with deletable false, so a listing
// that let the later one win would lose ios17 from the cleanable list.
constexpr const char* kListing = R"({"runtimes": [
  {"identifier": "ios17", "name": "iOS 17.2", "deletable": true, "sizeBytes": 1000,
   "state": "Ready", "lastUsedAt": "2026-01-02T03:04:05Z"},
  {"identifier": "ios16", "version": "16.4", "buildversion": "20E247", "deletable": true,
   "sizeBytes": 500, "state": "Ready"},
  {"identifier": "booted", "deletable": true, "state": "bOOtEd", "sizeBytes": 7},
  {"identifier": "kept", "deletable": false, "sizeBytes": 9},
  {"identifier": "child", "deletable": true, "parentIdentifier": "ios16", "sizeBytes": 3},
  {"identifier": "ios17", "name": "duplicate", "deletable": false}
]})";

class SimulatorProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The script only has to be found; the fake answers in its place, and without the file no
        // command is sent at all.
        root.dir().writeExecutable("usr/bin/xcrun", "#!/bin/sh\nexit 0\n");
        fake.answers["runtime list -j"] = {0, kListing, ""};
    }
    SimulatorRuntimeRemovalReport remove(const std::vector<std::string>& ids, bool dryRun,
                                         std::vector<std::optional<std::int64_t>> capacities = {}) {
        std::size_t probe = 0;
        // Each probe takes the next capacity in turn and gets none once they run out: with {100,
        // 1500} the first reading is 100 and the second 1500.
        return SimulatorCleanupProvider::deleteRuntimes(
            ids, fake.runner(),
            [&]() -> std::optional<std::int64_t> {
                return probe < capacities.size() ? capacities[probe++] : std::nullopt;
            },
            dryRun);
    }
    std::vector<std::string> deleteCalls() const {
        std::vector<std::string> calls;
        for (const auto& call : fake.calls) {
            if (call.starts_with("runtime delete"))
                calls.push_back(call);
        }
        return calls;
    }

    ScopedSystemRoot root;
    ScopedHome home;
    FakeSimctl fake;
};

TEST(SimRuntimeParsing, AcceptsTheThreeShapesAndNothingElse) {
    // In the third case runtimes is an object, not an array, so the outer members are read as
    // entries and both x and y are found.
    const struct {
        const char* json;
        std::vector<std::string> identifiers;
    } cases[] = {
        {R"({"runtimes": [{"identifier": "a"}, {"runtimeIdentifier": "b"}]})", {"a", "b"}},
        {R"({"k1": {"identifier": "a"}, "k2": {"identifier": "a"}, "n": 3})", {"a"}},
        {R"({"runtimes": {"identifier": "x"}, "other": {"identifier": "y"}})", {"x", "y"}},
        {R"([{"identifier": "a"}, {"identifier": ""}, {"name": "no id"}, {"identifier": "c"}])",
         {"a", "c"}},
        {"  \n", {}},
        {"not json", {}},
        {R"("text")", {}},
        {R"([1, 2])", {}},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> identifiers;
        // The repeated id in the second case gives one runtime, entries with an empty or missing
        // identifier are left out, and text that is blank, broken or of another shape gives an
        // empty list.
        for (const auto& runtime : SimulatorCleanupProvider::parseRuntimeList(testCase.json))
            identifiers.push_back(runtime.identifier);
        std::sort(identifiers.begin(), identifiers.end());  // object members have no order
        EXPECT_EQ(identifiers, testCase.identifiers) << testCase.json;
    }
}

TEST(SimRuntimeParsing, ReadsFieldsByTypeAndBuildsTheDisplayName) {
    const auto full = simRuntimeFromJSON(
        R"({"identifier": "r", "version": "17.2", "buildversion": "21C62", "sizeBytes": 12,
            "deletable": true, "lastUsedAt": "2026-01-02T03:04:05Z", "kind": "Disk Image",
            "parentIdentifier": "p", "state": 3})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->displayName, "17.2 (21C62)");
    EXPECT_EQ(full->sizeBytes, 12);
    EXPECT_EQ(full->deletable, true);
    EXPECT_TRUE(full->lastUsedAt);
    EXPECT_EQ(full->parentIdentifier, "p");
    EXPECT_FALSE(full->state);  // not a string

    // A name that is not empty wins, then the version, then the build alone in brackets, and last
    // the identifier.
    const struct {
        const char* json;
        const char* displayName;
    } names[] = {
        {R"({"identifier": "r", "name": "iOS", "version": "1"})", "iOS"},
        {R"({"identifier": "r", "name": "", "version": "17.2"})", "17.2"},
        {R"({"identifier": "r", "build": "21C62"})", "(21C62)"},
        {R"({"identifier": "r"})", "r"},
    };
    for (const auto& name : names)
        EXPECT_EQ(simRuntimeFromJSON(name.json)->displayName, name.displayName) << name.json;

    // Values of a near type are not converted: a quoted number, a 1 for true and a time with a
    // fraction of a second leave their fields unset.
    const auto loose = simRuntimeFromJSON(
        R"({"identifier": "r", "sizeBytes": "12", "deletable": 1,
            "lastUsedAt": "2026-01-02T03:04:05.5Z"})");
    EXPECT_FALSE(loose->sizeBytes);
    EXPECT_FALSE(loose->deletable);
    EXPECT_FALSE(loose->lastUsedAt);
}

TEST_F(SimulatorProviderTest, ListingSplitsCleanableFromAll) {
    const SimRuntimeListing listing = SimulatorCleanupProvider(fake.runner()).listRuntimes(20);
    std::vector<std::string> all, cleanable;
    for (const auto& r : listing.all)
        all.push_back(r.identifier);
    for (const auto& r : listing.cleanable)
        cleanable.push_back(r.identifier);
    EXPECT_EQ(all, (std::vector<std::string>{"ios17", "ios16", "booted", "kept", "child"}));
    // booted is held out by its state in spite of the odd letter case, and kept by its deletable
    // flag. Having a parent does not keep child out.
    EXPECT_EQ(cleanable, (std::vector<std::string>{"ios17", "ios16", "child"}));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"help", "runtime list -j"}));
}

TEST_F(SimulatorProviderTest, ListingFailuresGiveNothing) {
    platform::ScopedTraceCapture trace;
    // The probe still succeeds by default, so this failure is the listing's own and gets a trace
    // line with its code and error text.
    fake.answers["runtime list -j"] = {124, "", "simctl timed out after 20s"};
    EXPECT_TRUE(SimulatorCleanupProvider(fake.runner()).listRuntimes(20).all.empty());
    EXPECT_EQ(
        trace.lines(),
        (std::vector<std::string>{"sim.list.fail exit=124 stderr=simctl timed out after 20s"}));

    fake.answers["help"] = {1, "", ""};
    fake.calls.clear();
    EXPECT_TRUE(SimulatorCleanupProvider(fake.runner()).listRuntimes(20).all.empty());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"help"}));
}

TEST_F(SimulatorProviderTest, WithoutXcrunNothingRunsAndEverythingIsGone) {
    std::remove((root.path() + "/usr/bin/xcrun").c_str());
    const auto report = remove({"ios17"}, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    // With no listing to look in, the id counts as gone, takes the place of the display name, and
    // has no size.
    EXPECT_EQ(report.outcomes[0].kind, SimulatorRuntimeRemovalKind::skippedGone);
    EXPECT_EQ(report.outcomes[0].displayName, "ios17");
    EXPECT_FALSE(report.outcomes[0].sizeBytes);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SimulatorProviderTest, ScreeningHoldsBackGoneBootedUndeletableAndParents) {
    // ios16 is held back because child, which rests on it, is not chosen. The ids held back get no
    // command, not even a dry run.
    const auto report = remove({"gone", "booted", "kept", "ios16", "ios17"}, false, {100, 1500});
    std::vector<std::pair<std::string, SimulatorRuntimeRemovalKind>> kinds;
    for (const auto& outcome : report.outcomes)
        kinds.emplace_back(outcome.identifier, outcome.kind);
    using K = SimulatorRuntimeRemovalKind;
    EXPECT_EQ(kinds, (std::vector<std::pair<std::string, K>>{{"gone", K::skippedGone},
                                                             {"booted", K::skippedBooted},
                                                             {"kept", K::skippedNotDeletable},
                                                             {"ios16", K::blockedParent},
                                                             {"ios17", K::deleted}}));
    EXPECT_EQ(report.outcomes[3].detail,
              "被其它未选中 runtime 作底层镜像引用,删它会损坏那些 —— 拦下");
    EXPECT_EQ(deleteCalls(),
              (std::vector<std::string>{"runtime delete ios17 --dry-run", "runtime delete ios17"}));
    EXPECT_EQ(report.deletedCount(), 1);
    EXPECT_EQ(report.estimatedFreedBytes, 1000);
    // Free space went from 100 to 1500, so 1400 is measured, apart from the 1000 the listing gives
    // for ios17.
    EXPECT_EQ(report.measuredFreedBytes, 1400);
}

TEST_F(SimulatorProviderTest, SelectingParentAndChildDeletesBoth) {
    std::vector<std::string> progress;
    SimulatorCleanupProvider::deleteRuntimes(
        {"ios16", "child"}, fake.runner(), {}, false, 60, 20,
        [&](int position, int count, const std::string& name) {
            progress.push_back(std::to_string(position) + "/" + std::to_string(count) + " " + name);
        });
    // Positions start at 1, and child has neither a name nor a version, so its identifier is
    // shown.
    EXPECT_EQ(progress, (std::vector<std::string>{"1/2 16.4 (20E247)", "2/2 child"}));
    const auto report = remove({"ios16", "child"}, false);
    EXPECT_EQ(report.deletedCount(), 2);
    // That is 500 for ios16 and 3 for child; with no capacities given, nothing can be measured.
    EXPECT_EQ(report.estimatedFreedBytes, 503);
    EXPECT_FALSE(report.measuredFreedBytes);
}

TEST_F(SimulatorProviderTest, DryRunValidatesButDeletesAndCountsNothing) {
    platform::ScopedTraceCapture trace;
    const auto report = remove({"ios17", "ios16", "child"}, true, {100, 5000});
    EXPECT_EQ(report.deletedCount(), 0);
    EXPECT_EQ(report.wouldDeleteCount(), 3);
    for (const auto& outcome : report.outcomes) {
        EXPECT_EQ(outcome.kind, SimulatorRuntimeRemovalKind::wouldDelete);
        EXPECT_EQ(outcome.detail, "DRY-RUN 测试模式:校验通过,未真删");
    }
    EXPECT_EQ(report.estimatedFreedBytes, 0);
    // The capacities would show a gain of 4900, but a dry run leaves the measured figure unset.
    EXPECT_FALSE(report.measuredFreedBytes);
    for (const auto& call : deleteCalls())
        EXPECT_TRUE(call.ends_with("--dry-run")) << call;
}

TEST_F(SimulatorProviderTest, FailedValidationAndFailedDeleteAreRecordedAndTheRunGoesOn) {
    // A failed validation stops ios17 before its real delete, while ios16 passes that step and
    // fails in the delete itself.
    fake.answers["runtime delete ios17 --dry-run"] = {3, "", ""};
    fake.answers["runtime delete ios16"] = {5, "", std::string(200, 'e')};
    const auto report = remove({"ios17", "ios16", "child"}, false, {2000, 1000});
    ASSERT_EQ(report.outcomes.size(), 3u);
    EXPECT_EQ(report.outcomes[0].detail, "dry-run 校验未通过(exit 3),跳过真删");
    EXPECT_EQ(report.outcomes[1].kind, SimulatorRuntimeRemovalKind::failed);
    // The 200 letters of error text are cut to 160.
    EXPECT_EQ(report.outcomes[1].detail, "删除失败(exit 5): " + std::string(160, 'e'));
    EXPECT_EQ(report.outcomes[2].kind, SimulatorRuntimeRemovalKind::deleted);
    EXPECT_FALSE(report.measuredFreedBytes);  // less free space after than before
}

TEST_F(SimulatorProviderTest, EmptySelectionRunsNothing) {
    int probes = 0;
    // The probe counts its own calls, so the test can tell that an empty selection returns before
    // free space is read.
    const auto report = SimulatorCleanupProvider::deleteRuntimes(
        {}, fake.runner(), [&] { return ++probes, std::optional<std::int64_t>(1); }, false);
    EXPECT_TRUE(report.outcomes.empty());
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SimulatorProviderTest, BootedChildBlocksItsSelectedParent) {
    // Both are chosen, so the choice alone would let base go. But top is booted and stays, which
    // leaves base in use by a runtime that is not removed.
    fake.answers["runtime list -j"] = {0,
                                       R"([{"identifier": "base", "deletable": true},
            {"identifier": "top", "deletable": true, "state": "Booted", "parentIdentifier": "base"}])",
                                       ""};
    const auto report = remove({"base", "top"}, false);
    ASSERT_EQ(report.outcomes.size(), 2u);
    EXPECT_EQ(report.outcomes[0].kind, SimulatorRuntimeRemovalKind::skippedBooted);
    EXPECT_EQ(report.outcomes[1].kind, SimulatorRuntimeRemovalKind::blockedParent);
    EXPECT_TRUE(deleteCalls().empty());
}

TEST(SimulatorRuntimeRemovalKind, RawValuesRoundTrip) {
    EXPECT_EQ(simulatorRuntimeRemovalKindFromRawValue("wouldDelete"),
              SimulatorRuntimeRemovalKind::wouldDelete);
    EXPECT_EQ(rawValue(SimulatorRuntimeRemovalKind::blockedParent), "blockedParent");
    EXPECT_FALSE(simulatorRuntimeRemovalKindFromRawValue("Deleted"));
}

// The whole road through a stand-in xcrun: the probe, the listing and the commands.
class SimulatorStubXcrunTest : public ::testing::Test {
  protected:
    // Without this folder the scan starts no process, as the last test of this fixture shows by
    // removing it.
    void SetUp() override { home.dir().mkdir("Library/Developer/CoreSimulator"); }
    void xcrunListing(const std::string& json) {
        root.dir().write("listing.json", json);
        // A line ending in --dry-run succeeds, so bad passes its validation and fails with 4 in
        // the real delete. A line that fits no pattern ends the script with 0.
        root.dir().writeExecutable(
            "usr/bin/xcrun", "#!/bin/sh\necho \"$*\" >> '" + root.path() +
                                 "/calls'\n"
                                 "case \"$*\" in\n"
                                 "  'simctl help') exit 0;;\n"
                                 "  'simctl runtime list -j') cat '" +
                                 root.path() +
                                 "/listing.json';;\n"
                                 "  *--dry-run) exit 0;;\n"
                                 "  'simctl runtime delete bad') echo 'cannot' >&2; exit 4;;\n"
                                 "esac\n");
    }
    ScopedSystemRoot root;
    ScopedHome home;
};

TEST_F(SimulatorStubXcrunTest, ScanFindsCleanableRuntimesInEveryShape) {
    // The first shape adds a runtime of size 0, which must not become an item: one item is
    // expected from each shape.
    const char* shapes[] = {
        R"({"runtimes": [{"identifier": "a b", "deletable": true, "sizeBytes": 10},
                         {"identifier": "z", "deletable": true, "sizeBytes": 0}]})",
        R"({"K": {"identifier": "a b", "deletable": true, "sizeBytes": 10}})",
        R"([{"identifier": "a b", "deletable": true, "sizeBytes": 10}])",
    };
    for (const char* shape : shapes) {
        xcrunListing(shape);
        SimulatorRuntimeScanTask task{SimulatorCleanupProvider(defaultSimctlRunner())};
        const auto items = task.scanApplyingPredicates({}, {});
        ASSERT_EQ(items.size(), 1u) << shape;
        // The identifier goes into the path percent-encoded, while semanticValue keeps it as it
        // was.
        EXPECT_EQ(items[0].url.path(), "/simruntime/a%20b");
        EXPECT_EQ(items[0].semanticCategory, "simulator.runtime");
        EXPECT_EQ(items[0].semanticValue, "a b");
        EXPECT_EQ(items[0].category, "Xcode Junk");
        EXPECT_EQ(items[0].subCategory, "Simulator Runtimes");
        EXPECT_EQ(items[0].size, 10);
        EXPECT_FALSE(items[0].isDefaultSelected);
    }
}

TEST_F(SimulatorStubXcrunTest, RemovalRunsTheToolAndReportsItsFailure) {
    xcrunListing(R"([{"identifier": "good", "deletable": true, "sizeBytes": 10},
                     {"identifier": "bad", "deletable": true, "sizeBytes": 20}])");
    // The capacity probe reads a real volume, so the measured figure is not checked here.
    const auto report = SimulatorCleanupProvider::deleteRuntimes(
        {"good", "bad"}, defaultSimctlRunner(), coreSimulatorVolumeAvailableCapacity, false);
    ASSERT_EQ(report.outcomes.size(), 2u);
    EXPECT_EQ(report.outcomes[0].kind, SimulatorRuntimeRemovalKind::deleted);
    EXPECT_EQ(report.outcomes[1].detail, "删除失败(exit 4): cannot");
    // One probe and one listing serve the whole run, and good is finished before bad is begun.
    EXPECT_EQ(testing::readFile(root.path() + "/calls"),
              "simctl help\nsimctl runtime list -j\nsimctl runtime delete good --dry-run\n"
              "simctl runtime delete good\nsimctl runtime delete bad --dry-run\n"
              "simctl runtime delete bad\n");
}

TEST_F(SimulatorStubXcrunTest, NoDeveloperToolsMeansNoProcess) {
    std::filesystem::remove_all(home.path() + "/Library/Developer");
    xcrunListing("[]");
    EXPECT_TRUE(SimulatorRuntimeScanTask().scan({}).empty());
    // The script makes this file on its first call, so its absence shows that xcrun was not
    // started.
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/calls"));
}

}  // namespace
}  // namespace brivane
