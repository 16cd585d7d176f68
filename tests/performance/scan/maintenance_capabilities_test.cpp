/*
 * Runs the maintenance capabilities' scans with a made-up set of executables and checks the tasks
 * that come out: wording, availability, safety decision, evidence order and the command to run.
 * contextWith supplies the fake machine, so the results follow from the paths a test lists. Two
 * later tests tie the pieces together: one turns the scanned commands into action plans and passes
 * them through the privileged operation policy, the other runs the live executable probe against a
 * test root.
 */
#include "performance/scan/maintenance_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_privileged_operation_policy.h"
#include "performance/scan/scan_test_helpers.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

// Only the paths in the set count as executable; everything else in the context keeps its default.
// The set is moved into the probe, so the context can be returned and copied without pointing back
// at a local.
PerformanceScanContext contextWith(std::set<std::string> executables) {
    PerformanceScanContext context;
    context.isExecutableFile = [executables = std::move(executables)](const std::string& path) {
        return executables.count(path) > 0;
    };
    return context;
}

// The first entry with the key wins. An absent key gives `<missing>` rather than an empty string,
// so a failed comparison shows whether the entry was there at all.
std::string evidenceValue(const PerformanceTask& task, const std::string& key) {
    for (const auto& e : task.evidence()) {
        if (e.key == key)
            return e.value;
    }
    return "<missing>";
}

// Everything but the fresh id.
void expectSameApartFromID(const PerformanceTask& a, const PerformanceTask& b) {
    // Scanning twice gives new ids even when everything else matches, so an id can't be used to
    // recognise the same task in a later scan.
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.capabilityID(), b.capabilityID());
    EXPECT_EQ(a.kind(), b.kind());
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.subtitle(), b.subtitle());
    EXPECT_EQ(a.targetPath(), b.targetPath());
    EXPECT_EQ(a.safetyDecision(), b.safetyDecision());
    EXPECT_EQ(a.availability(), b.availability());
    EXPECT_EQ(a.evidence(), b.evidence());
    EXPECT_EQ(a.defaultSelectionReason(), b.defaultSelectionReason());
    EXPECT_EQ(a.executionCommand(), b.executionCommand());
    EXPECT_EQ(a.risk(), b.risk());
    EXPECT_EQ(a.isSelected(), b.isSelected());
}

// Rules these tasks share: nothing is preselected, even where the decision is allowAuto; fields
// about an app or a login item stay empty; risk is the one the safety decision gives; and the
// selection reason must name an evidence key that the task really has.
void expectCommonShape(const PerformanceTask& task) {
    EXPECT_FALSE(task.isSelected());
    EXPECT_FALSE(task.iconPath() || task.ownership() || task.loginItemOrigin());
    EXPECT_EQ(task.runtimeState(), LaunchdRuntimeState::unknown());
    EXPECT_EQ(task.risk(), task.safetyDecision().risk());
    // Stops this helper before the dereference below. A failed ASSERT leaves just the helper, so
    // the calling test goes on.
    ASSERT_TRUE(task.defaultSelectionReason());
    const auto keys = testing::evidenceKeys(task);
    EXPECT_NE(std::find(keys.begin(), keys.end(), *task.defaultSelectionReason()->evidenceKey),
              keys.end());
}

TEST(MaintenanceCapabilities, RepairDiskPermissionsIsAlwaysBlocked) {
    const RepairDiskPermissionsPerformanceCapability capability;
    std::vector<std::string> labels;
    const auto tasks =
        capability.scan(contextWith({}), [&](const std::string& l) { labels.push_back(l); });
    EXPECT_EQ(labels, std::vector<std::string>{"repair-permissions-unsupported"});
    ASSERT_EQ(tasks.size(), 1u);
    const PerformanceTask& task = tasks[0];
    // One sentence serves as subtitle, availability message and blocking reason, so a change of
    // wording has to reach all three.
    const std::string reason =
        "Modern macOS no longer supports traditional disk permission repair. Brivane will not "
        "use it as a default maintenance action.";
    EXPECT_EQ(task.capabilityID(), PerformanceCapabilityID::repairDiskPermissions);
    EXPECT_EQ(task.kind(), PerformanceTaskKind::repairDiskPermissions);
    EXPECT_EQ(task.title(), "Repair Disk Permissions");
    EXPECT_EQ(task.subtitle(), reason);
    EXPECT_EQ(task.targetPath(), "disk-permissions");
    EXPECT_EQ(task.availability(), PerformanceTaskAvailability::blocked(reason));
    EXPECT_EQ(task.safetyDecision(), PerformanceSafetyDecision::blocked(reason));
    EXPECT_EQ(task.risk(), PerformanceRiskLevel::blocked);
    EXPECT_FALSE(task.executionCommand());
    EXPECT_EQ(testing::evidenceKeys(task),
              (std::vector<std::string>{"platform.supported", "qvx.static", "brivane.policy"}));
    EXPECT_EQ(task.evidence()[0].confidence, 0.9);
    EXPECT_EQ(task.evidence()[1].confidence, 0.78);
    EXPECT_EQ(task.defaultSelectionReason()->evidenceKey, "brivane.policy");
    expectCommonShape(task);

    // The same on every machine.
    expectSameApartFromID(task, capability.scanWithoutProgress(contextWith({"/usr/bin/true"}))[0]);
}

TEST(MaintenanceCapabilities, DNSFlushNeedsBothCommands) {
    const DNSFlushPerformanceCapability capability;
    std::vector<std::string> labels;
    const auto both = capability.scan(contextWith({"/usr/bin/dscacheutil", "/usr/bin/killall"}),
                                      [&](const std::string& l) { labels.push_back(l); });
    // Progress names both command paths, the cache tool before killall.
    EXPECT_EQ(labels, (std::vector<std::string>{"/usr/bin/dscacheutil", "/usr/bin/killall"}));
    // `both` must stay alive while this reference into it is used. at(0) throws on an empty
    // result, where [0] would read past the end.
    const PerformanceTask& ready = both.at(0);
    EXPECT_TRUE(ready.availability().isAvailable());
    EXPECT_EQ(ready.safetyDecision(), PerformanceSafetyDecision::allowAuto());
    EXPECT_EQ(ready.risk(), PerformanceRiskLevel::safe);
    EXPECT_EQ(ready.subtitle(),
              "Clears the system DNS resolver cache. It doesn't delete user files or reclaim disk "
              "space.");
    EXPECT_EQ(ready.title(), "Flush DNS Cache");
    EXPECT_EQ(ready.targetPath(), "/usr/bin/dscacheutil");
    EXPECT_EQ(testing::evidenceKeys(ready), (std::vector<std::string>{
                                 "command.path", "command.executable", "responder.command.path",
                                 "responder.command.executable", "qvx.dynamic", "qvx.static"}));
    EXPECT_EQ(ready.defaultSelectionReason()->evidenceKey, "qvx.dynamic");
    expectCommonShape(ready);

    // killall missing: unavailable and blocked, and the command is still carried.
    const PerformanceTask missing =
        capability.scanWithoutProgress(contextWith({"/usr/bin/dscacheutil"})).at(0);
    EXPECT_EQ(missing.availability(),
              PerformanceTaskAvailability::unavailable(
                  "Executable DNS flush commands were not found, so this system can't fully flush "
                  "the DNS cache."));
    EXPECT_EQ(missing.safetyDecision(),
              PerformanceSafetyDecision::blocked(
                  "Executable DNS flush commands were not found. Brivane won't try to run them."));
    EXPECT_EQ(missing.subtitle(), *missing.availability().message());
    EXPECT_EQ(missing.risk(), PerformanceRiskLevel::blocked);
    // The two commands have separate evidence entries, so they tell which one is absent: here
    // dscacheutil is found and killall is not, though the task as a whole is unavailable.
    EXPECT_EQ(evidenceValue(missing, "command.executable"), "true");
    EXPECT_EQ(evidenceValue(missing, "responder.command.executable"), "false");
    // A command being present is no sign that the task can run; callers have to look at
    // availability or the safety decision.
    EXPECT_EQ(missing.executionCommand(),
              (PerformanceCommandDescriptor{"/usr/bin/dscacheutil", {"-flushcache"}}));
    // With nothing installed, an empty progress callback must be accepted and give the same task
    // as scanWithoutProgress.
    expectSameApartFromID(capability.scanWithoutProgress(contextWith({})).at(0),
                          capability.scan(contextWith({}), {}).at(0));
}

TEST(MaintenanceCapabilities, FontCachesAndSpotlight) {
    const FontCacheClearPerformanceCapability fonts;
    std::vector<std::string> labels;
    // Taken by value, because the scan result is a temporary that is gone at the end of the
    // statement.
    const PerformanceTask font = fonts
                                     .scan(contextWith({"/usr/bin/atsutil"}),
                                           [&](const std::string& l) { labels.push_back(l); })
                                     .at(0);
    EXPECT_EQ(labels, std::vector<std::string>{"/usr/bin/atsutil"});
    EXPECT_EQ(font.safetyDecision(), PerformanceSafetyDecision::allowManual());
    EXPECT_EQ(font.risk(), PerformanceRiskLevel::low);
    EXPECT_EQ(font.executionCommand(),
              (PerformanceCommandDescriptor{"/usr/bin/atsutil", {"databases", "-remove"}}));
    EXPECT_EQ(testing::evidenceKeys(font), (std::vector<std::string>{"command.path", "command.executable",
                                                      "competitor.sorvix", "rebuild.semantics"}));
    EXPECT_EQ(evidenceValue(font, "rebuild.semantics"),
              "atsutil rebuilds the DB lazily, triggered by the next font query.");
    EXPECT_EQ(font.defaultSelectionReason()->evidenceKey, "competitor.sorvix");
    expectCommonShape(font);
    const PerformanceTask noFont = fonts.scanWithoutProgress(contextWith({})).at(0);
    EXPECT_EQ(noFont.subtitle(), "atsutil was not found, so this system can't clear font caches.");
    EXPECT_EQ(noFont.safetyDecision(),
              PerformanceSafetyDecision::blocked(
                  "Executable atsutil was not found. Brivane won't try to run it."));

    const SpotlightReindexPerformanceCapability spotlight;
    // The same vector collects the labels of both scans, so the font entry has to go before the
    // Spotlight scan appends its own.
    labels.clear();
    const PerformanceTask index = spotlight
                                      .scan(contextWith({"/usr/bin/mdutil"}),
                                            [&](const std::string& l) { labels.push_back(l); })
                                      .at(0);
    // Two labels for one command: the tool, then the volume it will reindex. The volume is also
    // the target path, whereas the DNS task targets its tool.
    EXPECT_EQ(labels, (std::vector<std::string>{"/usr/bin/mdutil", "/"}));
    EXPECT_EQ(index.safetyDecision(),
              PerformanceSafetyDecision::requiresConfirmation(
                  "Reindexing makes Spotlight search unavailable for a short time and may take a "
                  "while."));
    EXPECT_EQ(index.risk(), PerformanceRiskLevel::medium);
    EXPECT_EQ(index.targetPath(), "/");
    EXPECT_EQ(index.executionCommand(),
              (PerformanceCommandDescriptor{"/usr/bin/mdutil", {"-E", "/"}}));
    EXPECT_EQ(testing::evidenceKeys(index),
              (std::vector<std::string>{"command.path", "command.arguments", "command.executable",
                                        "qvx.static", "qvx.dynamic"}));
    // The argument list joined with a space: "-E" and "/" become `-E /`.
    EXPECT_EQ(evidenceValue(index, "command.arguments"), "-E /");
    expectCommonShape(index);
    const PerformanceTask noIndex = spotlight.scanWithoutProgress(contextWith({})).at(0);
    EXPECT_EQ(noIndex.availability().kind(), PerformanceTaskAvailability::Case::unavailable);
    EXPECT_EQ(noIndex.safetyDecision(),
              PerformanceSafetyDecision::blocked(
                  "Executable mdutil was not found. Brivane won't try to run it."));
    EXPECT_TRUE(noIndex.executionCommand());
}

TEST(MaintenanceCapabilities, PeriodicScriptsOneTaskEach) {
    const PeriodicMaintenancePerformanceCapability capability;
    // The monthly path is left out, so the third task shows what a missing script does while
    // periodic itself is present.
    const auto tasks = capability.scanWithoutProgress(
        contextWith({"/usr/sbin/periodic", "/etc/periodic/daily", "/etc/periodic/weekly"}));
    // A missing script still yields a task, marked unavailable, so the count follows the list of
    // names and not what is installed. ASSERT, because the lines below index up to 2.
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0].title(), "Run Daily Maintenance Script");
    EXPECT_EQ(tasks[0].subtitle(),
              "Runs macOS daily periodic maintenance tasks. This may take a little time.");
    EXPECT_EQ(tasks[0].safetyDecision(), PerformanceSafetyDecision::allowManual());
    EXPECT_EQ(tasks[0].targetPath(), "/etc/periodic/daily");
    // periodic takes the bare name, while the target path is the full location under
    // /etc/periodic.
    EXPECT_EQ(tasks[0].executionCommand(),
              (PerformanceCommandDescriptor{"/usr/sbin/periodic", {"daily"}}));
    EXPECT_EQ(testing::evidenceKeys(tasks[0]),
              (std::vector<std::string>{"command.path", "command.arguments", "command.executable",
                                        "periodic.script.path", "periodic.script.executable",
                                        "qvx.static"}));
    for (const auto& e : tasks[0].evidence())
        EXPECT_EQ(e.confidence, 1.0) << e.key;
    EXPECT_EQ(tasks[1].title(), "Run Weekly Maintenance Script");
    EXPECT_EQ(tasks[2].title(), "Run Monthly Maintenance Script");
    EXPECT_EQ(tasks[2].availability(),
              PerformanceTaskAvailability::unavailable(
                  "Executable /etc/periodic/monthly was not found. Brivane won't try to run it."));
    // Decision and availability share one message here, unlike the DNS task, where the two texts
    // differ.
    EXPECT_EQ(tasks[2].safetyDecision(),
              PerformanceSafetyDecision::blocked(*tasks[2].availability().message()));
    EXPECT_EQ(evidenceValue(tasks[2], "periodic.script.executable"), "false");
    for (const auto& task : tasks) {
        EXPECT_EQ(task.kind(), PerformanceTaskKind::maintenance);
        EXPECT_EQ(task.capabilityID(), PerformanceCapabilityID::runMaintenance);
        expectCommonShape(task);
    }

    // Without periodic every script says so.
    for (const auto& task : capability.scanWithoutProgress(
             contextWith({"/etc/periodic/daily", "/etc/periodic/weekly", "/etc/periodic/monthly"})))
        EXPECT_EQ(task.availability(),
                  PerformanceTaskAvailability::unavailable(
                      "Executable periodic was not found, so this system can't run maintenance "
                      "scripts."));

    // Names are not filtered here; the helper's policy refuses them.
    const PeriodicMaintenancePerformanceCapability yearly(PerformanceCapabilityID::runMaintenance,
                                                          {"yearly"});
    // `yearly` has no wording of its own, so it gets the general title and subtitle. The path and
    // the argument are still built from the name: /etc/periodic/yearly and `yearly`.
    const auto other =
        yearly.scanWithoutProgress(contextWith({"/usr/sbin/periodic", "/etc/periodic/yearly"}));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].title(), "Run System Maintenance Scripts");
    EXPECT_EQ(other[0].subtitle(), "Runs macOS periodic maintenance tasks.");
    EXPECT_EQ(other[0].targetPath(), "/etc/periodic/yearly");
    EXPECT_EQ(other[0].executionCommand()->arguments, std::vector<std::string>{"yearly"});

    // No names means no tasks at all, rather than one unavailable task, even though periodic is
    // absent too.
    EXPECT_TRUE(
        PeriodicMaintenancePerformanceCapability(PerformanceCapabilityID::runMaintenance, {})
            .scanWithoutProgress(contextWith({}))
            .empty());
}

TEST(MaintenanceCapabilities, CommandsAreTheOnesThePolicyAccepts) {
    // Of the scripts just daily is listed, because the periodic case below takes the first task,
    // which is the daily one.
    const auto all = contextWith({"/usr/bin/dscacheutil", "/usr/bin/killall", "/usr/bin/atsutil",
                                  "/usr/bin/mdutil", "/usr/sbin/periodic", "/etc/periodic/daily"});
    const struct {
        PerformanceTask task;
        PerformanceActionKind action;
    } cases[] = {
        {DNSFlushPerformanceCapability().scanWithoutProgress(all).at(0),
         PerformanceActionKind::flushDNS},
        {FontCacheClearPerformanceCapability().scanWithoutProgress(all).at(0),
         PerformanceActionKind::clearFontCaches},
        {SpotlightReindexPerformanceCapability().scanWithoutProgress(all).at(0),
         PerformanceActionKind::reindexSpotlight},
        {PeriodicMaintenancePerformanceCapability().scanWithoutProgress(all).at(0),
         PerformanceActionKind::runMaintenance},
    };
    for (const auto& c : cases) {
        // Path and arguments are copied from the task as scanned, so a change to a capability's
        // command that the policy doesn't also accept fails here. The dereferences rely on all
        // four tasks carrying a command.
        PerformanceActionPlan::Parameters plan{.safetyDecision = c.task.safetyDecision()};
        plan.action = c.action;
        plan.commandPath = c.task.executionCommand()->path;
        plan.arguments = c.task.executionCommand()->arguments;
        // Built outside EXPECT_NO_THROW: if request itself throws, the test ends with an uncaught
        // exception and without the task title.
        const PerformanceCommandRequest request =
            PerformancePrivilegedOperationPolicy::request(PerformanceActionPlan(plan));
        EXPECT_NO_THROW(PerformancePrivilegedOperationPolicy::validate(request)) << c.task.title();
    }
}

TEST(MaintenanceCapabilities, LiveContextResolvesTheNamedLocationsOnThisMachine) {
    testing::ScopedSystemRoot root;
    const std::string tool = root.dir().writeExecutable("usr/bin/atsutil", "#!/bin/sh\n");
    std::vector<std::string> asked;
    PerformanceScanContext context = PerformanceScanContext::live();
    // `live` copies the old probe before the member is overwritten; reading it from the context at
    // call time would make the wrapper call itself. The wrapper records each path asked for and
    // passes the answer through.
    context.isExecutableFile = [&asked, live = context.isExecutableFile](const std::string& path) {
        asked.push_back(path);
        return live(path);
    };
    const PerformanceTask task =
        FontCacheClearPerformanceCapability().scanWithoutProgress(context).at(0);
    // The capability asks about the plain system path, and the live probe finds the tool under the
    // test root. Evidence keeps the plain path, while the command carries the real one, root
    // included.
    EXPECT_EQ(asked, std::vector<std::string>{"/usr/bin/atsutil"});
    EXPECT_TRUE(task.availability().isAvailable());
    EXPECT_EQ(evidenceValue(task, "command.path"), "/usr/bin/atsutil");
    // The command is the policy's canonical line on this machine.
    EXPECT_EQ(task.executionCommand()->path, tool);
}

}  // namespace
}  // namespace brivane
