/*
 * Checks how one launchd plist becomes a background item task, or none. The plist is read from
 * disk, reduced to a label, candidate programs and flags, then combined with ownership and an
 * optional launchd listing. Some tests call the parsing helpers directly with a dictionary; the
 * others write a plist and go through the whole builder. Whether a program counts as missing
 * depends on files on the simulated machine, so the order of writing and asking matters.
 */
#include "performance/scan/items/background_item_task_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "performance/scan/performance_machine.h"

namespace brivane {
namespace {

using testing::PerformanceMachine;
using Snapshot = LaunchdRuntimeProbe::Snapshot;

// Compared in full with the task's subtitle, so a change of wording in the builder has to be made
// here as well.
const std::string kMissingSubtitle =
    "The target program no longer exists. You may want to remove this Background Item.";
const std::string kDefaultSubtitle =
    "This item may keep running in the background or wake periodically.";

class BackgroundItemTaskBuilder : public ::testing::Test {
  protected:
    // Without a second argument there is no listing at all. That is a different case from an empty
    // Snapshot, and the two lead to different runtime states.
    std::optional<PerformanceTask> task(const std::string& path,
                                        const std::optional<Snapshot>& snapshot = {}) const {
        return makeBackgroundItemTask(path, snapshot, machine_.ownership);
    }
    std::string userAgent(const std::string& file) const {
        return machine_.inHome("Library/LaunchAgents/" + file);
    }

    PerformanceMachine machine_;
};

TEST_F(BackgroundItemTaskBuilder, PlistsThatAreNeverShown) {
    // Skipped for its path before it is read.
    const std::string spotlight = PerformanceMachine::writePlist(
        PerformanceMachine::system("/Library/LaunchAgents/.Spotlight-V100/org.x.plist"),
        PerformanceMachine::launchdPlist("org.x"));
    // The plist itself is well formed and its label is harmless, which leaves the .Spotlight-V100
    // folder as the reason for the refusal.
    EXPECT_TRUE(isExcludedLaunchdPlistPath(spotlight));
    EXPECT_FALSE(task(spotlight));

    // The label from the file name is an Apple one.
    platform::PlistDictionary unlabelled;
    // Has no Label key, so the file name without its extension, com.apple.foo, is used and then
    // rejected.
    unlabelled["RunAtLoad"] = true;
    EXPECT_FALSE(
        task(PerformanceMachine::writePlist(userAgent("com.apple.foo.plist"), unlabelled)));
    // The reverse case: the file name would pass, but the label inside it decides.
    EXPECT_FALSE(task(PerformanceMachine::writePlist(
        userAgent("org.own.plist"), PerformanceMachine::launchdPlist("com.brivane.agent"))));

    // Text that cannot be parsed, a root that is an array and a file that does not exist all give
    // an empty result instead of an exception.
    EXPECT_FALSE(task(PerformanceMachine::writeFile(userAgent("broken.plist"), "<plist><dict>")));
    EXPECT_FALSE(
        task(PerformanceMachine::writePlist(userAgent("array.plist"), platform::PlistArray{"a"})));
    EXPECT_FALSE(task(userAgent("missing.plist")));
}

TEST_F(BackgroundItemTaskBuilder, ReadsLabelProgramsAndFlags) {
    platform::PlistDictionary plist;
    plist["Label"] = std::int64_t{42};  // not a text: the file name stands in
    // KeepAlive given as a dictionary of conditions reads as false; it is not taken for an
    // unconditional true.
    plist["KeepAlive"] = platform::PlistDictionary{{"SuccessfulExit", false}};
    plist["RunAtLoad"] = true;
    // Empty, yet the flag checked below is true: the key's presence counts, not its contents.
    plist["MachServices"] = platform::PlistDictionary{};
    plist["ProgramArguments"] = platform::PlistArray{"/usr/local/bin/tool", "--flag", "~/x"};
    // No file is written here. The dictionary is passed in directly, and the path supplies the
    // fallback label.
    const std::string path = userAgent("org.example.from-file.plist");
    const LaunchdPlistInfo info = makeLaunchdPlistInfo(path, plist);
    EXPECT_EQ(info.label, "org.example.from-file");
    // "--flag" is dropped because it is not a path. "~/x" stays, in its unexpanded form.
    EXPECT_EQ(info.executableCandidates, (std::vector<std::string>{"/usr/local/bin/tool", "~/x"}));
    EXPECT_TRUE(info.runAtLoad);
    EXPECT_FALSE(info.keepAlive);
    EXPECT_TRUE(info.hasMachServices);
    EXPECT_EQ(info.domain, LaunchdDomain::user);
    EXPECT_TRUE(info.executableMissing);

    // The program on this machine: present now.
    PerformanceMachine::writeFile(PerformanceMachine::system("/usr/local/bin/tool"), "binary");
    // "~/x" is still absent, yet the result turns false: not every candidate has to exist.
    EXPECT_FALSE(launchdExecutableMissing(plist));
    // "Program" comes first and may repeat an argument.
    plist["Program"] = "/usr/local/bin/tool";
    // The repeated path is kept, so callers must expect duplicates in this list.
    EXPECT_EQ(launchdExecutableCandidates(plist),
              (std::vector<std::string>{"/usr/local/bin/tool", "/usr/local/bin/tool", "~/x"}));
}

TEST_F(BackgroundItemTaskBuilder, WhenTheProgramCountsAsMissing) {
    // A program counts as missing when a path is given and nothing is there. A bare name like
    // "tool" cannot be judged that way. One number among the arguments discards the whole array,
    // so even the absent /opt/none/tool in it does not count.
    const struct {
        const char* name;
        platform::PlistDictionary plist;
        bool missing;
    } cases[] = {
        {"bare command name", {{"Program", "tool"}}, false},
        {"absolute, absent", {{"Program", "/opt/none/tool"}}, true},
        {"home path, absent", {{"ProgramArguments", platform::PlistArray{"~/bin/tool"}}}, true},
        {"no program at all", {}, false},
        {"empty arguments", {{"ProgramArguments", platform::PlistArray{}}}, false},
        {"arguments not all texts",
         {{"ProgramArguments", platform::PlistArray{"/opt/none/tool", std::int64_t{1}}}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchdExecutableMissing(c.plist), c.missing);
    }
}

TEST_F(BackgroundItemTaskBuilder, BuildsTheTaskWithRuntimeStateAndSubtitle) {
    // Present for the healthy agent and the daemon. /opt/gone/run is not created, which is the one
    // difference that makes the second agent broken.
    PerformanceMachine::writeFile(PerformanceMachine::system("/opt/agent/run"), "binary");
    const std::string healthy = PerformanceMachine::writePlist(
        userAgent("org.example.sync-agent.plist"),
        PerformanceMachine::launchdPlist("org.example.sync-agent", {"/opt/agent/run"}));
    const std::string broken = PerformanceMachine::writePlist(
        userAgent("org.example.gone.plist"),
        PerformanceMachine::launchdPlist("org.example.gone", {"/opt/gone/run"}));
    const std::string daemon = PerformanceMachine::writePlist(
        PerformanceMachine::system("/Library/LaunchDaemons/org.example.daemon.plist"),
        PerformanceMachine::launchdPlist("org.example.daemon", {"/opt/agent/run"}));

    const auto item = task(healthy);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->capabilityID(), PerformanceCapabilityID::disableBackgroundItem);
    EXPECT_EQ(item->kind(), PerformanceTaskKind::backgroundItem);
    // Derived from org.example.sync-agent: the leading "org" goes, the remaining parts are
    // capitalised and joined with a space, and the hyphen stays.
    EXPECT_EQ(item->title(), "Example Sync-agent");
    EXPECT_EQ(item->subtitle(), kDefaultSubtitle);
    EXPECT_EQ(item->targetPath(), healthy);
    EXPECT_FALSE(item->ownership());
    EXPECT_FALSE(item->iconPath());
    EXPECT_EQ(item->safetyDecision(), PerformanceSafetyDecision::allowManual());
    EXPECT_EQ(item->risk(), PerformanceRiskLevel::low);
    EXPECT_FALSE(item->loginItemOrigin());
    EXPECT_FALSE(item->executionCommand());
    EXPECT_FALSE(item->isSelected());

    const auto gone = task(broken);
    ASSERT_TRUE(gone);
    // A missing program in the user's own folder moves the decision from allowManual to allowAuto.
    EXPECT_EQ(gone->safetyDecision(), PerformanceSafetyDecision::allowAuto());
    EXPECT_EQ(gone->subtitle(), kMissingSubtitle);
    // A decision with a reason shows the reason, also for a missing program.
    const auto system = task(daemon);
    ASSERT_TRUE(system);
    // Compared with the decision's own message, so the test holds whatever the wording is.
    EXPECT_EQ(system->subtitle(), system->safetyDecision().message());

    Snapshot snapshot;
    // Each entry is a process number, if there is one, and a last exit status, stored under the
    // label and not the file path.
    snapshot.entries["org.example.sync-agent"] = {std::int64_t{312}, 0};
    snapshot.entries["org.example.gone"] = {std::nullopt, 78};
    // Entered on purpose with a running process, to show that the builder ignores it for a system
    // daemon.
    snapshot.entries["org.example.daemon"] = {std::int64_t{9}, 0};
    EXPECT_EQ(task(healthy, snapshot)->runtimeState(), LaunchdRuntimeState::loadedRunning(312));
    EXPECT_EQ(task(broken, snapshot)->runtimeState(), LaunchdRuntimeState::errored(78));
    // The user's listing says nothing of system daemons.
    EXPECT_EQ(task(daemon, snapshot)->runtimeState(), LaunchdRuntimeState::unknown());
    // Replaces status 78 with 0 for the same label. With no process in either case, the status
    // alone decides between failed and idle.
    snapshot.entries["org.example.gone"] = {std::nullopt, 0};
    EXPECT_EQ(task(broken, snapshot)->runtimeState(), LaunchdRuntimeState::loadedIdle());
    // An empty listing is still an answer: the label is not in it, so the item is not loaded.
    EXPECT_EQ(task(healthy, Snapshot{})->runtimeState(), LaunchdRuntimeState::unloaded());
    // No listing at all: not known, rather than not loaded.
    EXPECT_EQ(task(healthy, std::nullopt)->runtimeState(), LaunchdRuntimeState::unknown());
}

}  // namespace
}  // namespace brivane
