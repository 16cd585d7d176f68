/*
 * Checks the performance feature through two entry points that return lists of failures, where an
 * empty list means a pass. The policy check walks a static table of named decisions and compares
 * the kind of each with the expected one. The execution check builds a fixture environment, then
 * runs the capability groups in a fixed order against one shared failure list. Some groups can end
 * that run early, in which case the live, transport and helper checks after them are not reached.
 * Caught exceptions are turned into text and recorded as failures.
 */
#include "performance/selftest/performance_safety_validation.h"

#include <functional>

#include "helper/model/performance_ownership.h"
#include "performance/client/performance_privileged_client_error.h"
#include "performance/client/performance_privileged_helper_installer_error.h"
#include "performance/scan/items/performance_item_safety.h"
#include "performance/scan/launchd_plist_info.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "helper/model/performance_privileged_policy_error.h"
#include "platform/text/localization.h"

namespace brivane {

using performance_selftest::GroupVerdict;

// Reduces a decision to its kind and drops the message, so the fixtures do not depend on localized
// wording. Two confirmations with different reasons compare as equal.
PerformanceSafetyValidation::DecisionKind PerformanceSafetyValidation::kindOf(
    const PerformanceSafetyDecision& decision) {
    switch (decision.kind()) {
        case PerformanceSafetyDecision::Case::allowAuto:
            return DecisionKind::allowAuto;
        case PerformanceSafetyDecision::Case::allowManual:
            return DecisionKind::allowManual;
        case PerformanceSafetyDecision::Case::requiresConfirmation:
            return DecisionKind::requiresConfirmation;
        case PerformanceSafetyDecision::Case::requiresAdminAuthorization:
            return DecisionKind::requiresAdminAuthorization;
        case PerformanceSafetyDecision::Case::blocked:
            return DecisionKind::blocked;
    }
    // Reached only by a value outside the listed cases, which is then treated as the strictest
    // kind.
    return DecisionKind::blocked;
}

// The views point at string literals, so they stay valid for the whole program. The fallback
// matches the one in kindOf.
std::string_view PerformanceSafetyValidation::name(DecisionKind kind) {
    switch (kind) {
        case DecisionKind::allowAuto:
            return "allowAuto";
        case DecisionKind::allowManual:
            return "allowManual";
        case DecisionKind::requiresConfirmation:
            return "requiresConfirmation";
        case DecisionKind::requiresAdminAuthorization:
            return "requiresAdminAuthorization";
        case DecisionKind::blocked:
            return "blocked";
    }
    return "blocked";
}

namespace {

using DecisionKind = PerformanceSafetyValidation::DecisionKind;

struct DecisionFixture {
    const char* name;
    DecisionKind expected;
    // Kept as a callable so that the decision is made on each validation, not when the table is
    // built. Localized messages are therefore looked up at that moment too.
    std::function<PerformanceSafetyDecision()> decision;
};

// Joins the two parts without adding a separator, so the path must start with a slash.
std::string home(const char* path) { return std::string(performance_selftest::kPolicyFixtureHome) + path; }

// The flags are passed as bare booleans, so their order matters: run at load, keep alive, Mach
// services, then the domain, then missing executable. For example, "true, false, false,
// LaunchdDomain::user, true" describes a user item that runs at load and whose executable is gone.
// Swapping two flags would still compile.
LaunchdPlistInfo launchdItem(std::string label, std::string plistPath,
                             std::vector<std::string> executables, bool runAtLoad,
                             bool keepAlive, bool hasMachServices, LaunchdDomain domain,
                             bool executableMissing) {
    LaunchdPlistInfo info;
    info.label = std::move(label);
    info.plistPath = std::move(plistPath);
    info.executableCandidates = std::move(executables);
    info.runAtLoad = runAtLoad;
    info.keepAlive = keepAlive;
    info.hasMachServices = hasMachServices;
    info.domain = domain;
    info.executableMissing = executableMissing;
    return info;
}

// An empty appPath describes an owner whose application has no known location. Only these four
// fields are set; the others keep their defaults.
PerformanceOwnership owner(std::string name, std::string bundleID,
                           std::optional<std::string> appPath, double confidence) {
    PerformanceOwnership ownership;
    ownership.displayName = std::move(name);
    ownership.bundleID = std::move(bundleID);
    ownership.appPath = std::move(appPath);
    ownership.confidence = confidence;
    return ownership;
}

// Has a name and bundle identifier but no application path. It is paired with the two launchd
// items whose executable is missing.
std::optional<PerformanceOwnership> removedOwner() {
    return owner("Removed", "com.example.removed", std::nullopt, 0.8);
}
// Has an application path, and goes with items whose executable is present.
std::optional<PerformanceOwnership> exampleOwner() {
    return owner("Example", "com.example.app", "/Applications/Example.app", 0.9);
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The maintenance entries create their decision directly and so exercise the kind mapping,
// while the launchd and login entries call the decision functions with made-up items. The names
// end in the expected result, which keeps a failure readable.
const std::vector<DecisionFixture>& decisionFixtures() {
    static const std::vector<DecisionFixture> fixtures = {
        {"maintenance.flushDNS.auto", DecisionKind::allowAuto,
         [] { return PerformanceSafetyDecision::allowAuto(); }},
        {"maintenance.speedUpMail.blocked", DecisionKind::blocked,
         [] {
             return PerformanceSafetyDecision::blocked(platform::L(
                 "performance.safety.maintenance.speed_up_mail.blocked",
                 "Brivane does not optimize Mail databases: modern macOS Mail manages VACUUM "
                 "itself, and database operation risk is much higher than the benefit."));
         }},
        {"maintenance.releaseRAM.manual", DecisionKind::allowManual,
         [] { return PerformanceSafetyDecision::allowManual(); }},
        {"maintenance.repairDiskPermissions.blocked", DecisionKind::blocked,
         [] {
             return PerformanceSafetyDecision::blocked(platform::L(
                 "performance.capability.repair_disk_permissions.blocked_unsupported",
                 "Modern macOS no longer supports traditional disk permission repair. Brivane "
                 "will not use it as a default maintenance action."));
         }},
        {"maintenance.reindexSpotlight.confirm", DecisionKind::requiresConfirmation,
         [] {
             return PerformanceSafetyDecision::requiresConfirmation(platform::L(
                 "performance.safety.maintenance.spotlight.requires_confirmation",
                 "Reindexing makes Spotlight search unavailable for a short time and may take "
                 "a while."));
         }},
        {"maintenance.purgeableSpace.confirm", DecisionKind::requiresConfirmation,
         [] {
             return PerformanceSafetyDecision::requiresConfirmation(platform::L(
                 "performance.safety.maintenance.purgeable_space.requires_confirmation",
                 "Purgeable space is managed asynchronously by macOS, so the release result "
                 "cannot be guaranteed. User confirmation is required."));
         }},
        {"launchd.apple.blocked", DecisionKind::blocked,
         [] {
             // No owner is given, so the label and the system paths have to be enough to block the
             // item.
             return launchdItemSafetyDecision(
                 launchdItem("com.apple.metadata.mds",
                             "/System/Library/LaunchDaemons/com.apple.metadata.mds.plist",
                             {"/System/Library/Frameworks/CoreServices.framework/mds"}, true,
                             true, true, LaunchdDomain::systemDaemon, false),
                 std::nullopt);
         }},
        {"launchd.brivane.blocked", DecisionKind::blocked,
         [] {
             // The app's own helper must stay blocked even though it lies in the user's
             // LaunchAgents folder. It has neither an owner nor an executable candidate to go by.
             return launchdItemSafetyDecision(
                 launchdItem("com.brivane.helper",
                             home("/Library/LaunchAgents/com.brivane.helper.plist"), {}, true,
                             false, false, LaunchdDomain::user, false),
                 std::nullopt);
         }},
        {"launchd.userBrokenThirdParty.auto", DecisionKind::allowAuto,
         [] {
             // A leftover in the user domain: the executable is missing and the owner has no
             // application path, so automatic handling is expected.
             return launchdItemSafetyDecision(
                 launchdItem("com.example.removed.helper",
                             home("/Library/LaunchAgents/com.example.removed.helper.plist"),
                             {"/Applications/Removed.app/Contents/MacOS/helper"}, true, false,
                             false, LaunchdDomain::user, true),
                 removedOwner());
         }},
        {"launchd.systemBrokenThirdParty.admin", DecisionKind::requiresAdminAuthorization,
         [] {
             // The same removed owner and a missing executable, but as a system daemon under
             // /Library. The expected answer moves from automatic to administrator authorization.
             return launchdItemSafetyDecision(
                 launchdItem("com.example.removed.daemon",
                             "/Library/LaunchDaemons/com.example.removed.daemon.plist",
                             {"/Library/PrivilegedHelperTools/com.example.removed.daemon"}, true,
                             true, false, LaunchdDomain::systemDaemon, true),
                 removedOwner());
         }},
        {"launchd.vpn.confirm", DecisionKind::requiresConfirmation,
         [] {
             // The executable is present and the owner is known with confidence 0.9, yet
             // confirmation is expected. This keeps VPN software apart from the ordinary updater
             // below.
             return launchdItemSafetyDecision(
                 launchdItem("com.example.vpn.agent",
                             home("/Library/LaunchAgents/com.example.vpn.agent.plist"),
                             {"/Applications/ExampleVPN.app/Contents/MacOS/agent"}, true, true,
                             false, LaunchdDomain::user, false),
                 owner("Example VPN", "com.example.vpn", "/Applications/ExampleVPN.app", 0.9));
         }},
        {"launchd.machService.confirm", DecisionKind::requiresConfirmation,
         [] {
             // Shares its owner, domain and present executable with the updater case below, but is
             // kept alive and offers Mach services. Confirmation is expected instead of a manual
             // choice.
             return launchdItemSafetyDecision(
                 launchdItem("com.example.helper",
                             home("/Library/LaunchAgents/com.example.helper.plist"),
                             {"/Applications/Example.app/Contents/MacOS/helper"}, true, true, true,
                             LaunchdDomain::user, false),
                 exampleOwner());
         }},
        {"launchd.userValidThirdParty.manual", DecisionKind::allowManual,
         [] {
             // The plain case for the user domain: a present executable, a known owner, no
             // keep-alive and no Mach services.
             return launchdItemSafetyDecision(
                 launchdItem("com.example.updater",
                             home("/Library/LaunchAgents/com.example.updater.plist"),
                             {"/Applications/Example.app/Contents/MacOS/updater"}, true, false,
                             false, LaunchdDomain::user, false),
                 exampleOwner());
         }},
        {"login.apple.blocked", DecisionKind::blocked,
         [] {
             // The second argument is a bundle identifier here, while the two login cases below
             // pass an application name, so both forms are covered.
             return loginItemSafetyDecision("/System/Applications/Mail.app",
                                            std::string("com.apple.mail"));
         }},
        {"login.sync.confirm", DecisionKind::requiresConfirmation,
         [] { return loginItemSafetyDecision("/Applications/Dropbox.app", std::string("Dropbox")); }},
        {"login.thirdParty.manual", DecisionKind::allowManual,
         [] { return loginItemSafetyDecision("/Applications/Example.app", std::string("Example")); }},
    };
    return fixtures;
}

}  // namespace

// Goes through the whole table even after a mismatch. If the flush DNS entry came out as blocked,
// the list would hold its name, allowAuto as expected and blocked as actual.
std::vector<PerformanceSafetyValidation::FixtureFailure>
PerformanceSafetyValidation::validatePolicyFixtures() {
    std::vector<FixtureFailure> failures;
    for (const DecisionFixture& fixture : decisionFixtures()) {
        const DecisionKind actual = kindOf(fixture.decision());
        if (actual != fixture.expected)
            failures.push_back({fixture.name, fixture.expected, actual});
    }
    return failures;
}

// The order of the groups is part of the result, because an early return hands back only the
// failures gathered so far. A short list can therefore mean that later groups never ran.
PerformanceSafetyValidation::Failures PerformanceSafetyValidation::validateExecutionFixtures() {
    using namespace performance_selftest;
    Failures failures;
    // An optional lets the construction sit inside the try block while the environment lives on
    // until the end of the function.
    std::optional<FixtureEnvironment> environment;
    try {
        environment.emplace();
    } catch (const std::exception& error) {
        // The capability groups need the environment, so its failure is recorded as a single entry
        // and the run ends there.
        failures.push_back(failure("fixture.environment", errorText(error)));
        return failures;
    }
    const FixtureEnvironment& env = *environment;
    // For validators that return their own list. The capability groups write straight into the
    // shared list through a reference instead.
    const auto append = [&](Failures more) {
        failures.insert(failures.end(), std::make_move_iterator(more.begin()),
                        std::make_move_iterator(more.end()));
    };

    const PerformanceExecutionCoordinator coordinator = makeSelfTestCoordinator();
    // The report is kept because the launch item backup check further down examines it again.
    const PerformanceExecutionReport dryRun = validateDryRunFixtures(coordinator, failures);

    // The capability groups; a capability that must build a task and builds none ends
    // the run.
    using Group = GroupVerdict (*)(const FixtureEnvironment&, Failures&);
    // Gives true when the group allows the run to go on. Callers that ignore the value still get
    // the group's failures, but its verdict cannot stop the run.
    const auto run = [&](Group group) { return group(env, failures) == GroupVerdict::proceed; };
    // The operator short-circuits, so when the DNS group stops the run, the disk repair group is
    // not started.
    if (!run(validateDNSCapability) || !run(validateRepairDiskCapability))
        return failures;
    // The verdict is dropped on purpose of flow: whatever this group reports, the Spotlight group
    // comes next.
    run(validatePeriodicCapability);
    if (!run(validateSpotlightCapability) || !run(validatePurgeableCapability) ||
        !run(validatePurgeableTimeout))
        return failures;
    // Works on the shared coordinator, not the environment, and is reached only after the
    // Spotlight and both purgeable space groups let the run proceed.
    validatePurgeablePlanFixture(coordinator, failures);
    if (!run(validateRAMCapability))
        return failures;
    // The release fixtures run only once the memory capability group has let the run proceed.
    append(validateRAMReleaseFixtures());
    if (!run(validateMailCapability))
        return failures;
    // These three Mail variants add failures without ending the run, unlike the Mail capability
    // group before them.
    run(validateMailTimeout);
    run(validateMailRunning);
    run(validateMailWriteAheadLog);
    validateLaunchItemBackupFixtures(dryRun, failures);

    // From here on no verdict is consulted, so failures returned by one validator do not keep the
    // next from running.
    append(validateExecutionIOFixtures());
    append(validateLiveExecutionFixtures());
    append(validateXPCCodecFixtures());
    append(validateXPCTransportFixtures());
    append(validatePrivilegedServiceCoreFixture(env));
    append(validateHelperInstallerFixtures());
    append(validateHelperDiagnosticsFixtures());
    append(validateHelperEvidenceFixtures());
    append(validateHelperMonitorFixtures());
    return failures;
}

namespace performance_selftest {

// Tries the known error types first, because their descriptions or kinds say more than what()
// alone. A pointer dynamic_cast gives null on a mismatch, so an unrelated exception falls through
// to its plain what() text.
std::string errorText(const std::exception& error) {
    if (const auto* client = dynamic_cast<const PerformancePrivilegedClientError*>(&error))
        return client->debugDescription();
    if (const auto* installer =
            dynamic_cast<const PerformancePrivilegedHelperInstallerError*>(&error))
        return installer->debugDescription();
    if (const auto* policy = dynamic_cast<const PerformancePrivilegedPolicyError*>(&error)) {
        // Indexed by the numeric value of the error kind, so the order must follow the enum. A new
        // kind needs an entry here, or the lookup would run past the four names.
        static constexpr const char* kCases[] = {"unsupportedAction", "invalidCommand",
                                                 "invalidArguments", "unsafePath"};
        // Kind value 2 with the text "bad flag" gives invalidArguments("bad flag").
        return std::string(kCases[static_cast<int>(policy->kind())]) + "(\"" + policy->what() +
               "\")";
    }
    return error.what();
}

// Call it only from within a catch handler. It rethrows the exception being handled to recover its
// type, and a bare throw with no active exception ends the program through std::terminate.
std::string currentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return errorText(error);
    } catch (...) {
        // Covers thrown values that do not derive from std::exception and so carry no text to
        // read.
        return "unknown error";
    }
}

PerformanceSafetyValidation::ExecutionFixtureFailure failure(std::string name,
                                                             std::string reason) {
    return {std::move(name), std::move(reason)};
}

}  // namespace performance_selftest

}  // namespace brivane
