// The application's side of the helper without the service manager, the helper or a
// connection: the installer's readiness and preparation, the bundle manifest, the
// readiness-gated transport, the diagnostics, the evidence file and the monitor, each
// over the installer double and the mock transports.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "performance/client/performance_privileged_client_error.h"
#include "performance/client/performance_privileged_helper_bundle_manifest.h"
#include "performance/client/performance_privileged_helper_connection_plan.h"
#include "performance/client/performance_privileged_helper_diagnostic_evidence.h"
#include "performance/client/performance_privileged_helper_diagnostics.h"
#include "performance/client/performance_privileged_helper_evidence_store.h"
#include "performance/client/performance_privileged_helper_monitor.h"
#include "performance/client/performance_privileged_helper_preparation.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/bundle.h"
#include "platform/core/clock.h"
#include "platform/fs/file_contents.h"

namespace brivane::performance_selftest {

namespace {

using Action = PerformancePrivilegedHelperConnectionAction;
using Outcome = PerformancePrivilegedHelperPreparationOutcome;
using DiagnosticOutcome = PerformancePrivilegedHelperDiagnosticOutcome;
using Phase = PerformancePrivilegedHelperMonitorPhase;
using ClientError = PerformancePrivilegedClientError;

// A plain string holding the resources path of the main bundle, which the fixtures hand on
// wherever a bundle location is asked for.
std::string appBundleURL() { return platform::Bundle::main().resourcesPath(); }

// Makes a new double on each call, so the registration count of one fixture cannot leak into
// another. Shared ownership lets a test keep reading the double while the diagnostics or a monitor
// hold it too.
std::shared_ptr<FixtureHelperInstaller> installer(FixtureHelperInstaller::Configuration configuration) {
    return std::make_shared<FixtureHelperInstaller>(std::move(configuration));
}

// Case-sensitive, and an empty part matches every text, so the expected fragments must not be
// empty.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Carries a new random id on each call. The arguments are kept apart from the absolute tool path,
// not joined into one command line.
PerformanceCommandRequest flushRequest() {
    return {platform::Uuid::random(), PerformancePrivilegedOperation::flushDNS(),
            "/usr/bin/dscacheutil", {"-flushcache"}};
}

// The transport of the default client must refuse before it connects.
void checkTransport(Failures& failures, std::shared_ptr<FixtureHelperInstaller> fixture,
                    std::string_view expectedText, const char* messageName,
                    const char* messageReason, const char* errorName, const char* returnedName,
                    const char* returnedReason) {
    // The client comes from the default factory, so the readiness gate under test is the real one
    // and the installer is the part that is replaced.
    const PerformancePrivilegedOperationClient client =
        PerformancePrivilegedHelperDiagnostics::defaultClientFactory(fixture, appBundleURL(), 1.0);
    // There are four endings. A helperUnavailable error with the expected text passes; the same
    // error with another text is filed under messageName, a different error under errorName, and a
    // normal return under returnedName.
    try {
        (void)client.transport(flushRequest());
        // Reached only if the transport returned, which means that the gate let the request
        // through.
        failures.push_back(failure(returnedName, returnedReason));
    } catch (const ClientError& error) {
        // The case is tested before the text, so a wrong kind of error gives one failure and not
        // two.
        if (error.errorCase() != ClientError::Case::helperUnavailable)
            failures.push_back(failure(errorName, "unexpected error " + errorText(error)));
        else if (!contains(error.what(), expectedText))
            failures.push_back(failure(messageName, messageReason));
    } catch (const std::exception& error) {
        // Catches what is not a ClientError, so that an unexpected exception becomes a failure and
        // the remaining fixtures still run.
        failures.push_back(failure(errorName, "unexpected error " + errorText(error)));
    }
}

}  // namespace

// Works from the readiness message through preparation and the manifest to the transport gate.
// Failures are collected, so a failed check does not stop the later ones.
Failures validateHelperInstallerFixtures() {
    Failures failures;
    const std::string bundle = appBundleURL();

    // Built by hand, without an installer. The state is enabled on purpose: the message must still
    // name the bundle failure, so an enabled state cannot hide a broken bundle.
    const PerformancePrivilegedHelperReadiness readiness{enabledFixtureState(), {"missing helper"}};
    if (!contains(readiness.message(), "missing helper"))
        failures.push_back(failure("execution.helperInstaller.readiness.invalid",
                                   "bundle failures should block readiness and surface diagnostics"));

    // Each preparation: its installer, then its checks on the result and the count.
    const auto prepare = [&](FixtureHelperInstaller::Configuration configuration,
                             const std::string& errorName, const auto& check) {
        // A new installer for each preparation makes the count start afresh, so the numbers
        // expected below are those of a single run.
        const auto fixture = installer(std::move(configuration));
        try {
            const PerformancePrivilegedHelperPreparationResult result =
                preparePrivilegedHelper(*fixture, bundle);
            // The count is read after the preparation has returned, so it covers the calls made
            // during that run.
            check(result, fixture->registerCallCount());
        } catch (const std::exception& error) {
            // A throwing preparation is recorded under its own error name, and its checks are
            // skipped because there is no result to look at.
            failures.push_back(failure(errorName, errorText(error)));
        }
    };
    // The configuration lists the state, the state after registering, the registration error and
    // the bundle failures, in that order. Here only the state is given: an enabled helper connects
    // straight away with a count of 0.
    prepare({enabledFixtureState()}, "execution.helperInstaller.prepare.ready.error",
            [&](const auto& result, int count) {
                if (result.outcome != Outcome::ready || result.finalPlan.action != Action::connect ||
                    count != 0)
                    failures.push_back(failure("execution.helperInstaller.prepare.ready",
                                               "ready helper should not trigger registration"));
            });
    // The initial plan asks for registration and the final one for approval, because the double
    // moves from notRegistered to requiresApproval. The outcome is still registered: it tells what
    // this run did, while the final plan tells what is left to do.
    prepare({notRegisteredFixtureState(), requiresApprovalFixtureState()},
            "execution.helperInstaller.prepare.register.error", [&](const auto& result, int count) {
                if (result.outcome != Outcome::registered ||
                    result.initialPlan.action != Action::registerHelper ||
                    result.finalPlan.action != Action::approveInSystemSettings)
                    failures.push_back(
                        failure("execution.helperInstaller.prepare.register",
                                "notRegistered helper should register and surface post-register "
                                "state"));
                // Kept apart from the outcome check, so a repeated registration is reported even
                // when the plans come out right.
                if (count != 1)
                    failures.push_back(failure("execution.helperInstaller.prepare.register.count",
                                               "registration should be requested exactly once"));
            });
    // With no bundle failures given, notFound is handled like notRegistered: one registration and
    // the outcome registered.
    prepare({notFoundFixtureState(), requiresApprovalFixtureState()},
            "execution.helperInstaller.prepare.notFound.error", [&](const auto& result, int count) {
                if (result.outcome != Outcome::registered || count != 1)
                    failures.push_back(
                        failure("execution.helperInstaller.prepare.notFound",
                                "notFound helper with valid bundle should attempt registration"));
            });
    // Registration reports an error here, yet the state has moved on to requiresApproval. The
    // later state decides, so the user is led to the approval step and the error does not end the
    // preparation.
    prepare({notRegisteredFixtureState(), requiresApprovalFixtureState(),
             std::string("Operation not permitted")},
            "execution.helperInstaller.prepare.deniedPending.error",
            [&](const auto& result, int count) {
                if (result.outcome != Outcome::registered ||
                    result.finalPlan.action != Action::approveInSystemSettings || count != 1)
                    failures.push_back(failure(
                        "execution.helperInstaller.prepare.deniedPending",
                        "registration errors that advance to requiresApproval should surface "
                        "approval instead of a generic failure"));
            });
    // The same final state as in the fixtures above but another outcome, because the helper was
    // already waiting for approval and nothing was registered in this run.
    prepare({requiresApprovalFixtureState()}, "execution.helperInstaller.prepare.approval.error",
            [&](const auto& result, int count) {
                if (result.outcome != Outcome::requiresApproval || count != 0)
                    failures.push_back(
                        failure("execution.helperInstaller.prepare.approval",
                                "requiresApproval should not trigger duplicate registration"));
            });
    // The bundle failure outranks the enabled state: the outcome is invalidBundle and the count
    // stays 0.
    prepare({enabledFixtureState(), std::nullopt, std::nullopt, std::vector<std::string>{"missing helper"}},
            "execution.helperInstaller.prepare.invalidBundle.error",
            [&](const auto& result, int count) {
                if (result.outcome != Outcome::invalidBundle || count != 0)
                    failures.push_back(failure("execution.helperInstaller.prepare.invalidBundle",
                                               "invalid bundle should block registration and XPC"));
            });

    // Filled in by hand so that the derived paths and the property list can be compared with known
    // values. The program path is relative to the bundle, and the program lies in LaunchServices
    // while the property list lies in LaunchDaemons.
    PerformancePrivilegedHelperBundleManifest manifest;
    manifest.label = kFixtureServiceName;
    manifest.plistName = kFixturePlistName;
    manifest.bundleProgram = "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper";
    manifest.machServiceName = kFixtureServiceName;
    if (manifest.daemonPlistRelativePath() !=
        "Contents/Library/LaunchDaemons/com.brivane.performance.privileged-helper.plist")
        failures.push_back(failure("execution.helperInstaller.plistPath",
                                   "daemon plist should use SMAppService bundle location"));
    // The dictionary is inspected in memory; no property list is written for this check.
    const platform::PlistValue plist = manifest.launchdPlistDictionary();
    if (plist.stringForKey("BundleProgram") != manifest.bundleProgram)
        failures.push_back(failure("execution.helperInstaller.bundleProgram",
                                   "launchd plist should use BundleProgram"));
    // The pointer is null when the key is missing or holds no dictionary, and exposed then starts
    // as false and stays so.
    const platform::PlistDictionary* services = plist.dictionaryForKey("MachServices");
    bool exposed = services != nullptr;
    if (services) {
        // A single entry that is not a boolean makes the whole check fail, even if the helper's
        // own service is listed correctly.
        for (const auto& [name, value] : *services)
            exposed = exposed && value.isBoolean();
        // The service must be present and true; an entry set to false does not count as exposed.
        // The test against end() has to come before the entry is read.
        const auto entry = services->find(manifest.machServiceName);
        exposed = exposed && entry != services->end() && entry->second.boolean();
    }
    if (!exposed)
        failures.push_back(failure("execution.helperInstaller.machService",
                                   "launchd plist should expose XPC mach service"));
    // The folder is named but not created, so the property list and the helper program are both
    // absent and exactly two failures are expected.
    const std::string missingBundle = fixtureFolderPath("brivane-helper-manifest-");
    if (manifest.validate(missingBundle).size() != 2)
        failures.push_back(failure("execution.helperInstaller.bundleMissing",
                                   "missing bundle should report plist and helper failures"));

    // First refusal: the bundle is in order but the state still needs approval, and the error text
    // has to say so.
    checkTransport(failures, installer({requiresApprovalFixtureState()}), "requires approval",
                   "execution.helperInstaller.transportMessage",
                   "helper state message should be surfaced",
                   "execution.helperInstaller.transportError",
                   "execution.helperInstaller.transport",
                   "transport should reject unavailable helper state");
    // Second refusal: the state is enabled, so the bundle failure alone must stop the request, and
    // its text must reach the caller.
    checkTransport(failures,
                   installer({enabledFixtureState(), std::nullopt, std::nullopt, std::vector<std::string>{"missing helper"}}),
                   "missing helper", "execution.helperInstaller.transport.invalidBundleMessage",
                   "bundle validation failure should be surfaced",
                   "execution.helperInstaller.transport.invalidBundleError",
                   "execution.helperInstaller.transport.invalidBundle",
                   "transport should reject invalid bundled helper before XPC");
    removeFixtureDirectory(missingBundle);
    return failures;
}

// Runs a table of cases through the diagnostics. An entry pairs an installer configuration with a
// transport and a check, so a new case needs a new entry and no change to the loop.
Failures validateHelperDiagnosticsFixtures() {
    Failures failures;
    const std::string bundle = appBundleURL();
    // The name labels an exception thrown by the run; ordinary mismatches carry the name passed to
    // expect. The check receives the double as well as the result, because some cases also depend
    // on the registration count.
    struct Fixture {
        const char* name;
        FixtureHelperInstaller::Configuration installer;
        std::optional<PerformancePrivilegedTransport> transport;  // none: the default factory
        std::function<void(const PerformancePrivilegedHelperDiagnosticResult&,
                           const FixtureHelperInstaller&)>
            check;
    };
    // Captures the failure list by reference, as the checks in the table do through it. That works
    // because they run inside this function, while the list is alive.
    const auto expect = [&](bool passed, const char* name, const char* reason) {
        if (!passed)
            failures.push_back(failure(name, reason));
    };
    // Apart from the transport, the first and third entries are configured alike: 2 must come out
    // healthy and 3 must be a protocol mismatch. A change of the supported protocol number has to
    // be carried over to both.
    const std::vector<Fixture> fixtures = {
        {"execution.helperDiagnostics.healthy", {enabledFixtureState()}, healthyTransport(2),
         [&](const auto& result, const auto&) {
             // The response is tested for presence before its capability is read, so a missing
             // response becomes a failure and not an invalid access.
             expect(result.outcome == DiagnosticOutcome::healthy && result.response &&
                        result.response->capability ==
                            PerformancePrivilegedCapability::helperHealthCheck,
                    "execution.helperDiagnostics.healthy",
                    "healthy helper should run health check successfully");
         }},
        {"execution.helperDiagnostics.metadata.missing", {enabledFixtureState()},
         healthCheckTransportWithoutMetadata(),
         [&](const auto& result, const auto&) {
             // Missing metadata and a wrong protocol share the outcome incompatibleVersion, so the
             // message is what tells the two cases apart.
             expect(result.outcome == DiagnosticOutcome::incompatibleVersion &&
                        contains(result.message, "version metadata"),
                    "execution.helperDiagnostics.metadata.missing",
                    "healthy response without helper metadata should be treated as incompatible");
         }},
        {"execution.helperDiagnostics.metadata.protocol", {enabledFixtureState()},
         healthyTransport(3),
         [&](const auto& result, const auto&) {
             // The text is checked as well, since the outcome alone would also accept a complaint
             // about missing metadata.
             expect(result.outcome == DiagnosticOutcome::incompatibleVersion &&
                        contains(result.message, "protocol mismatch"),
                    "execution.helperDiagnostics.metadata.protocol",
                    "protocol mismatch should be treated as incompatible");
         }},
        {"execution.helperDiagnostics.registered",
         {notRegisteredFixtureState(), requiresApprovalFixtureState()}, shouldNotRunTransport(),
         [&](const auto& result, const FixtureHelperInstaller& fixture) {
             // Three conditions must hold together: the run reports a registration, approval is
             // still open, and exactly one registration was requested.
             expect(result.outcome == DiagnosticOutcome::registered &&
                        result.preparation.finalPlan.action == Action::approveInSystemSettings &&
                        fixture.registerCallCount() == 1,
                    "execution.helperDiagnostics.registered",
                    "notRegistered helper should request registration and report final approval "
                    "state");
             // Checked separately, so that a helper contacted before its approval is reported
             // under its own name.
             expect(!result.response, "execution.helperDiagnostics.registered.noXPC",
                    "registered helper that still needs approval should not run XPC");
         }},
        {"execution.helperDiagnostics.approval", {requiresApprovalFixtureState()}, std::nullopt,
         [&](const auto& result, const auto&) {
             // The helper was already waiting, so the outcome is requiresApproval and not
             // registered as in the case before. The empty response shows that the run ended
             // before an exchange.
             expect(result.outcome == DiagnosticOutcome::requiresApproval && !result.response,
                    "execution.helperDiagnostics.approval",
                    "requiresApproval helper should return without XPC");
         }},
        {"execution.helperDiagnostics.invalidBundle",
         {enabledFixtureState(), std::nullopt, std::nullopt, std::vector<std::string>{"missing helper"}},
         std::nullopt,
         [&](const auto& result, const auto&) {
             // The state is enabled, so the bundle failure is the sole reason to stop. It must
             // appear in the message, and there must be no response.
             expect(result.outcome == DiagnosticOutcome::invalidBundle &&
                        contains(result.message, "missing helper") && !result.response,
                    "execution.helperDiagnostics.invalidBundle",
                    "invalid bundle should return diagnostic without XPC");
         }},
        {"execution.helperDiagnostics.xpcFailed", {enabledFixtureState()}, timeoutTransport(),
         [&](const auto& result, const auto&) {
             // A failed exchange counts as a diagnostic result: run has to return it with the
             // cause in the message. If run threw instead, the loop would file the case under its
             // ".error" name.
             expect(result.outcome == DiagnosticOutcome::xpcFailed &&
                        contains(result.message, "fixture timeout"),
                    "execution.helperDiagnostics.xpcFailed",
                    "XPC failures should be surfaced as diagnostics");
         }},
        {"execution.helperDiagnostics.helperFailed", {enabledFixtureState()},
         failingHelperTransport(),
         [&](const auto& result, const auto&) {
             // Unlike the timeout case, the helper did answer here, but with a failure. The two
             // outcomes stay apart so that an unreachable helper is not confused with one that
             // reports trouble.
             expect(result.outcome == DiagnosticOutcome::helperFailed &&
                        contains(result.message, "fixture helper failure"),
                    "execution.helperDiagnostics.helperFailed",
                    "nonzero helper health-check response should be surfaced");
         }},
    };
    for (const Fixture& fixture : fixtures) {
        // The double is shared with the diagnostics, so the check reads the same counter that the
        // run has raised.
        const auto double_ = installer(fixture.installer);
        PerformancePrivilegedHelperDiagnostics diagnostics;
        diagnostics.installer = double_;
        // Without a transport the default factory stays in place, which the approval and
        // invalid-bundle cases use; both must end before a response exists.
        if (fixture.transport)
            diagnostics.clientFactory = clientFactory(*fixture.transport);
        try {
            fixture.check(diagnostics.run(bundle, 10), *double_);
        } catch (const std::exception& error) {
            // An exception skips the check of that entry and the loop goes on. For the approval
            // entry the failure is named "execution.helperDiagnostics.approval.error".
            failures.push_back(failure(std::string(fixture.name) + ".error", errorText(error)));
        }
    }
    return failures;
}

namespace {

// Put together by hand, so the evidence test does not depend on a monitor or a diagnostic run. The
// parts are filled from the inside out, because the plan and the response are copied into the
// result and the result into the snapshot.
PerformancePrivilegedHelperMonitorSnapshot healthyCompletedSnapshot() {
    PerformancePrivilegedHelperConnectionPlan plan;
    plan.readiness = {enabledFixtureState(), {}};
    plan.action = Action::connect;

    PerformancePrivilegedResponse response;
    response.requestID = platform::Uuid::random();
    response.capability = PerformancePrivilegedCapability::helperHealthCheck;
    response.standardOutput = "helper-health-ok";
    // Uses the protocol number that the diagnostics accept as healthy and the user id of the
    // running process. The evidence test later looks for the helper identifier from this metadata.
    response.helperMetadata = fixtureHelperMetadata(2, static_cast<std::uint32_t>(::getuid()));

    PerformancePrivilegedHelperDiagnosticResult result;
    result.outcome = DiagnosticOutcome::healthy;
    // The same plan serves as initial and final plan, since a helper that was ready from the start
    // has no registration step in between.
    result.preparation = {Outcome::ready, plan, plan};
    result.response = response;
    result.message = "helper-health-ok";

    PerformancePrivilegedHelperMonitorSnapshot snapshot;
    snapshot.generatedAt = platform::wallNow();
    snapshot.phase = Phase::completed;
    snapshot.connectionPlan = plan;
    snapshot.diagnosticResult = result;
    snapshot.message = "helper-health-ok";
    return snapshot;
}

}  // namespace

// Writes one evidence file and reads it back as plain JSON, so the check covers what is on disk
// and not merely the object in memory.
Failures validateHelperEvidenceFixtures() {
    Failures failures;
    const std::string folder = fixtureFolderPath("brivane-helper-evidence-");
    try {
        const PerformancePrivilegedHelperEvidenceStore store{folder};
        // The path returned by write is used for the existence test and for reading, so the
        // fixture does not have to know how the file is named.
        const std::string written = store.write(PerformancePrivilegedHelperDiagnosticEvidence::make(
            healthyCompletedSnapshot(), "/Applications/Brivane.app"));
        // The overload with an error code does not throw on a file system error; such an error
        // counts as a missing file.
        std::error_code missing;
        if (!std::filesystem::exists(written, missing)) {
            failures.push_back(
                failure("execution.helperEvidence.write", "evidence file should exist"));
        } else {
            // Malformed JSON throws here and ends up in the handler below as one error, without
            // the single field checks.
            const nlohmann::json parsed =
                nlohmann::json::parse(platform::readFileContents(written, 4 * 1024 * 1024));
            // If the top level is not an object, an empty one takes its place. The lookups below
            // then find nothing, and phase, outcome and metadata are each reported as missing.
            const nlohmann::json top = parsed.is_object() ? parsed : nlohmann::json::object();
            // An absent key and a value that is not a string both give an empty string, which
            // differs from the texts expected below. Reading the value without the type test would
            // throw.
            const auto textAt = [](const nlohmann::json& object, const char* key) {
                const auto entry = object.find(key);
                return entry != object.end() && entry->is_string() ? entry->get<std::string>()
                                                                    : std::string();
            };
            if (textAt(top, "phase") != "completed")
                failures.push_back(failure("execution.helperEvidence.phase",
                                           "evidence should include monitor phase"));
            if (textAt(top, "outcome") != "healthy")
                failures.push_back(failure("execution.helperEvidence.outcome",
                                           "evidence should include diagnostic outcome"));
            // The metadata is a nested object, so its presence and its type are tested before the
            // identifier is read from it.
            const auto metadata = top.find("helperMetadata");
            if (metadata == top.end() || !metadata->is_object() ||
                textAt(*metadata, "helperIdentifier") != kFixtureServiceName)
                failures.push_back(failure("execution.helperEvidence.metadata",
                                           "evidence should include helper metadata"));
        }
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.helperEvidence.error", errorText(error)));
    }
    // Placed after the handler, so the folder is removed whether the checks ran through or an
    // exception cut them short.
    removeFixtureDirectory(folder);
    return failures;
}

// Takes the monitor through its snapshots, a diagnostic on the calling thread, one in the
// background and the failure phases. The monitors share one evidence folder, which is removed at
// the end.
Failures validateHelperMonitorFixtures() {
    Failures failures;
    const std::string folder = fixtureFolderPath("brivane-helper-monitor-evidence-");
    // Builds a monitor whose own installer and whose diagnostics use the same double. With two
    // separate doubles, the plan in a snapshot and the diagnostic could see different states.
    const auto monitor = [&](FixtureHelperInstaller::Configuration configuration,
                             std::optional<PerformancePrivilegedTransport> transport) {
        PerformancePrivilegedHelperMonitor made;
        made.installer = installer(std::move(configuration));
        made.diagnostics.installer = made.installer;
        // Without a transport the diagnostics keep their default factory, as the two snapshot
        // fixtures and the registration fixture below do.
        if (transport)
            made.diagnostics.clientFactory = clientFactory(*transport);
        made.evidenceStore = {folder};
        return made;
    };
    // Makes the connection plan directly and asks the monitor for its snapshot, without running a
    // diagnostic. Both are returned by value, so the monitor passed in may be a temporary.
    const auto readiness = [](const PerformancePrivilegedHelperMonitor& made) {
        const auto plan =
            PerformancePrivilegedHelperConnectionPlan::make(*made.installer, appBundleURL());
        return std::pair(plan, made.currentSnapshot(appBundleURL()));
    };

    // Used for three steps: the snapshot, the direct diagnostic and the background run. Its
    // installer starts out enabled, so no registration is needed in between.
    const PerformancePrivilegedHelperMonitor m1 = monitor({enabledFixtureState()}, healthyTransport(2));
    {
        const auto [plan, snapshot] = readiness(m1);
        if (plan.action != Action::connect || !snapshot.isReadyForXPC())
            failures.push_back(failure("execution.helperMonitor.snapshot.ready",
                                       "enabled helper snapshot should be ready for XPC"));
    }
    // The snapshot is kept because the evidence checks below need the file path it carries.
    const PerformancePrivilegedHelperMonitorSnapshot diagnostic = m1.runDiagnostic(appBundleURL(), 10);
    // The result is tested for presence before its outcome is read. Readiness is checked again,
    // because a completed diagnostic must leave the helper usable.
    if (diagnostic.phase != Phase::completed || !diagnostic.diagnosticResult ||
        diagnostic.diagnosticResult->outcome != DiagnosticOutcome::healthy ||
        !diagnostic.isReadyForXPC())
        failures.push_back(failure("execution.helperMonitor.diagnostic.healthy",
                                   "healthy diagnostic should complete and remain XPC-capable"));
    std::error_code ignored;
    // Two different failures: no path was recorded at all, or a path was recorded but the file is
    // not there.
    if (!diagnostic.diagnosticEvidenceURL)
        failures.push_back(failure("execution.helperMonitor.diagnostic.evidence",
                                   "diagnostic should persist an evidence file"));
    else if (!std::filesystem::exists(*diagnostic.diagnosticEvidenceURL, ignored))
        failures.push_back(failure("execution.helperMonitor.diagnostic.evidence.exists",
                                   "diagnostic evidence file should exist"));

    // Off the calling thread: a detached task starts the background run and hands its
    // snapshot over; the fixture waits at most five seconds.
    {
        // The box and the promise are held by shared pointers, and the thread gets its own copies
        // of them and of the monitor. If the wait runs out, this scope ends while the thread may
        // still be working, and references to locals would then dangle.
        const auto box = std::make_shared<FixtureMonitorSnapshotBox>();
        const auto done = std::make_shared<std::promise<void>>();
        std::future<void> signalled = done->get_future();
        std::thread([m1, box, done] {
            // get() blocks the detached thread and not the caller. The snapshot has to be stored
            // before the promise is fulfilled, because that signal tells the waiting side that the
            // box is filled.
            box->store(m1.runDiagnosticInBackground(appBundleURL(), 10).get());
            done->set_value();
        }).detach();
        // After a timeout the box is not read, since nothing says that the snapshot has been
        // stored by then.
        if (signalled.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            failures.push_back(failure("execution.helperMonitor.diagnostic.offMain.timeout",
                                       "off-main diagnostic should complete"));
        } else {
            // An empty box and a phase other than completed are reported alike; the evidence path
            // is looked at only once both are ruled out.
            const auto snapshot = box->snapshot();
            if (!snapshot || snapshot->phase != Phase::completed)
                failures.push_back(failure("execution.helperMonitor.diagnostic.offMain",
                                           "off-main diagnostic should complete with healthy "
                                           "snapshot"));
            else if (!box->snapshot()->diagnosticEvidenceURL)
                failures.push_back(failure("execution.helperMonitor.diagnostic.offMain.evidence",
                                           "off-main diagnostic should persist evidence"));
        }
    }

    {
        // The plan and the snapshot must agree: the next action is the approval, and the helper
        // does not yet count as ready for a connection.
        const auto [plan, snapshot] = readiness(monitor({requiresApprovalFixtureState()}, std::nullopt));
        if (plan.action != Action::approveInSystemSettings || snapshot.isReadyForXPC())
            failures.push_back(failure("execution.helperMonitor.snapshot.approval",
                                       "requiresApproval snapshot should not be XPC-capable"));
    }
    {
        const auto [plan, snapshot] = readiness(monitor(
            {enabledFixtureState(), std::nullopt, std::nullopt, std::vector<std::string>{"missing helper"}},
            std::nullopt));
        // The state is enabled, yet the plan must ask for a repair, and the snapshot message must
        // name the missing part.
        if (plan.action != Action::repairBundle || !contains(snapshot.message, "missing helper"))
            failures.push_back(failure("execution.helperMonitor.snapshot.invalidBundle",
                                       "invalid bundle snapshot should surface repair requirement"));
    }
    {
        // The diagnostic registers the helper, and the double then reports requiresApproval.
        const auto snapshot =
            monitor({notRegisteredFixtureState(), requiresApprovalFixtureState()}, std::nullopt)
                .runDiagnostic(appBundleURL(), 10);
        // Phase and outcome answer different questions here: the outcome says that a registration
        // took place, the phase that the user still has to approve it.
        if (snapshot.phase != Phase::requiresApproval || !snapshot.diagnosticResult ||
            snapshot.diagnosticResult->outcome != DiagnosticOutcome::registered)
            failures.push_back(failure("execution.helperMonitor.diagnostic.registered",
                                       "registered helper should surface post-registration "
                                       "approval requirement"));
    }
    {
        // The installer is ready, so the timeout transport is what makes this run fail.
        const auto snapshot =
            monitor({enabledFixtureState()}, timeoutTransport()).runDiagnostic(appBundleURL(), 10);
        // A failed phase must still carry its diagnostic result, because the outcome in it gives
        // the reason.
        if (snapshot.phase != Phase::failed || !snapshot.diagnosticResult ||
            snapshot.diagnosticResult->outcome != DiagnosticOutcome::xpcFailed)
            failures.push_back(failure("execution.helperMonitor.diagnostic.failed",
                                       "XPC errors should map to failed monitor phase"));
    }
    // Removed last, because the existence checks above need the evidence files to be still on
    // disk.
    removeFixtureDirectory(folder);
    return failures;
}

}  // namespace brivane::performance_selftest
