/*
 * Checks the monitor, which reports the helper's condition as a snapshot and records each
 * diagnostic as a JSON file. A current snapshot only reads the plan: it registers nothing and
 * writes nothing. A diagnostic run prepares the helper, asks for its health when it can, sets the
 * phase from the result, and then tries to save evidence, including after a failure. The fixture
 * joins a fake installer, a chosen client factory and a temporary evidence folder, so the tests
 * can compare a snapshot with the file it left.
 */
#include "performance/client/performance_privileged_helper_monitor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client_test_support.h"
#include "platform/text/json.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using client_test::FakeInstaller;
using client_test::helperState;
using Phase = PerformancePrivilegedHelperMonitorPhase;
using Status = PerformancePrivilegedHelperStatus;

// Not opened by the fake installer; it matters as text, because it appears in the evidence.
const std::string kMonitorBundle = "/Applications/Brivane.app";

// The default helper for these tests: it accepts the request and returns matching protocol and
// identifier, so any failure comes from the installer or from a factory the test supplies.
PerformancePrivilegedHelperDiagnostics::ClientFactory healthyHelper() {
    return [](auto, const std::string&, double) {
        return PerformancePrivilegedOperationClient{[](const PerformanceCommandRequest& r) {
            return PerformancePrivilegedResponse{
                r.requestID,
                r.operation.capability(),
                0,
                "helper-health-ok protocol=2",
                "",
                PerformancePrivilegedHelperMetadata{2, "com.brivane.performance.privileged-helper",
                                                    "0.2.6", "8", "/h", 0, 7}};
        }};
    };
}

class MonitorTest : public ::testing::Test {
  protected:
    // The same installer goes to the monitor and to its diagnostics, so both see one registration
    // state. Pass another factory to make the health check fail.
    PerformancePrivilegedHelperMonitor monitor(
        std::shared_ptr<FakeInstaller> installer,
        PerformancePrivilegedHelperDiagnostics::ClientFactory factory = healthyHelper()) {
        // Evidence goes into a subfolder that does not exist at first. That lets tests tell that
        // nothing was written, or block the folder with a file of that name.
        return {installer, {installer, std::move(factory)}, {evidence_ / "Evidence"}};
    }

    // A missing folder counts as no evidence, and the check is needed because iterating over a
    // missing directory throws. The order of the entries is unspecified, so callers compare a
    // single file or a count.
    std::vector<std::string> evidenceFiles() const {
        std::vector<std::string> files;
        if (fs::is_directory(evidence_ / "Evidence")) {
            for (const auto& entry : fs::directory_iterator(evidence_ / "Evidence"))
                files.push_back(entry.path().string());
        }
        return files;
    }

    testing::TempDir evidence_;
};

// Goes through the phases a plan can give without a diagnostic; only an enabled helper in a valid
// bundle is ready.
TEST_F(MonitorTest, SnapshotsOfThePlan) {
    struct Case {
        std::shared_ptr<FakeInstaller> installer;
        Phase phase;
        bool ready;
    };
    const Case cases[] = {
        {std::make_shared<FakeInstaller>(client_test::enabledState()), Phase::readyForXPC, true},
        {std::make_shared<FakeInstaller>(helperState(Status::notRegistered, "n")),
         Phase::readyToRegister, false},
        {std::make_shared<FakeInstaller>(helperState(Status::requiresApproval, "r")),
         Phase::requiresApproval, false},
        {std::make_shared<FakeInstaller>(client_test::enabledState(), std::nullopt, std::nullopt,
                                         std::vector<std::string>{"missing helper"}),
         Phase::invalidBundle, false},
        {std::make_shared<FakeInstaller>(helperState(Status::unavailable, "u")), Phase::unavailable,
         false},
    };
    for (const auto& c : cases) {
        const auto snapshot = monitor(c.installer).currentSnapshot(kMonitorBundle);
        EXPECT_EQ(snapshot.phase, c.phase);
        EXPECT_EQ(snapshot.isReadyForXPC(), c.ready);
        // Without a diagnostic, the message is the plan's own.
        EXPECT_EQ(snapshot.message, snapshot.connectionPlan->message());
        EXPECT_FALSE(snapshot.diagnosticResult || snapshot.diagnosticEvidenceURL);
        // Even the notRegistered case must not register; looking at the state has no side effect.
        EXPECT_EQ(c.installer->registerCalls, 0);
    }
    // These two checks pick cases by position, so the order of the table above matters.
    EXPECT_EQ(monitor(cases[0].installer).currentSnapshot(kMonitorBundle).message,
              "Privileged helper is ready for XPC.");
    EXPECT_NE(monitor(cases[3].installer).currentSnapshot(kMonitorBundle).message.find("missing helper"),
              std::string::npos);
    EXPECT_TRUE(evidenceFiles().empty());
}

TEST_F(MonitorTest, AHealthyDiagnosticWritesItsEvidenceWithSortedKeys) {
    // This instant is 2026-03-05 14:07:09.042 UTC, which the file name and generatedAt below must
    // both show.
    const platform::ManualClock clock(platform::WallTime{std::chrono::milliseconds(1772719629042)});
    // The lambda holds a reference to the clock, so the clock is declared first and destroyed
    // last.
    const platform::ClockOverride frozen([&] { return clock.wall(); }, nullptr);
    const auto snapshot = monitor(std::make_shared<FakeInstaller>(client_test::enabledState()))
                              .runDiagnostic(kMonitorBundle + "/", 10);
    EXPECT_EQ(snapshot.phase, Phase::completed);
    EXPECT_TRUE(snapshot.isReadyForXPC());
    ASSERT_TRUE(snapshot.diagnosticEvidenceURL);
    // Equality with a one-element list shows that the run wrote exactly one file and that the
    // snapshot points to it.
    EXPECT_EQ(evidenceFiles(), std::vector<std::string>{*snapshot.diagnosticEvidenceURL});
    const std::string name = fs::path(*snapshot.diagnosticEvidenceURL).filename().string();
    // In the file name hyphens replace the colons and the dot before the milliseconds, so
    // 14:07:09.042 becomes 14-07-09-042.
    const std::string stamp = "2026-03-05T14-07-09-042Z-";
    ASSERT_TRUE(name.starts_with(stamp) && name.ends_with(".json")) << name;
    // Cuts out what lies between the stamp and the 5 characters of ".json". With a 25-character
    // stamp and a 36-character ID, the name is 66 long and 36 remain.
    const std::string id = name.substr(stamp.size(), name.size() - stamp.size() - 5);
    EXPECT_TRUE(platform::Uuid::parse(id));
    EXPECT_EQ(id, platform::Uuid::parse(id)->string());  // upper case

    const std::string text = testing::readFile(*snapshot.diagnosticEvidenceURL);
    const platform::Json json = platform::parseJson(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // The whole list is compared, so adding, renaming or dropping a field in the evidence must be
    // reflected here.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "appBundlePath", "finalAction", "finalStatus", "generatedAt",
                        "helperMetadata", "id", "initialAction", "initialStatus", "message",
                        "outcome", "phase", "plistName", "responseStandardError",
                        "responseStandardOutput", "responseTerminationStatus", "serviceName"}));
    std::vector<std::string> metadataKeys;
    for (const auto& [key, value] : json["helperMetadata"].items())
        metadataKeys.push_back(key);
    EXPECT_EQ(metadataKeys,
              (std::vector<std::string>{"executablePath", "helperBuild", "helperIdentifier",
                                        "helperVersion", "pid", "protocolVersion", "uid"}));
    // Keys appear in the text in that order, each on a line of its own.
    EXPECT_LT(text.find("\"appBundlePath\""), text.find("\"finalAction\""));
    EXPECT_LT(text.find("\"responseTerminationStatus\""), text.find("\"serviceName\""));
    EXPECT_EQ(json["phase"], "completed");
    EXPECT_EQ(json["outcome"], "healthy");
    // The run was given this path with a trailing slash; the evidence stores it without one.
    EXPECT_EQ(json["appBundlePath"], kMonitorBundle);
    // Same instant as the file name, but in whole seconds: the 42 milliseconds are dropped.
    EXPECT_EQ(json["generatedAt"], "2026-03-05T14:07:09Z");
    EXPECT_EQ(json["initialAction"], "connect");
    EXPECT_EQ(json["finalStatus"], "enabled");
    EXPECT_EQ(json["helperMetadata"]["helperIdentifier"],
              "com.brivane.performance.privileged-helper");

    const auto decoded = PerformancePrivilegedHelperDiagnosticEvidence::decode(text);
    // Decoding and encoding again must give the same text, so no field is lost and the layout is
    // stable.
    EXPECT_EQ(decoded.encode(), text);
    EXPECT_EQ(decoded.outcome, "healthy");
}

TEST_F(MonitorTest, FailuresStillLeaveEvidenceAndAFailedCheckIsNotReady) {
    // The plan connects, but the helper fails its check: not ready.
    const auto failing =
        monitor(std::make_shared<FakeInstaller>(client_test::enabledState()),
                [](auto, const std::string&, double) {
                    return PerformancePrivilegedOperationClient{
                        [](const auto&) -> PerformancePrivilegedResponse {
                            // Thrown from the transport, as a connection failure would be; the
                            // text "gone" must reach the snapshot unchanged.
                            throw PerformancePrivilegedClientError::helperUnavailable("gone");
                        }};
                });
    const auto failed = failing.runDiagnostic(kMonitorBundle, 10);
    EXPECT_EQ(failed.phase, Phase::failed);
    EXPECT_EQ(failed.message, "gone");
    // The plan still says connect, so readiness cannot be judged from the plan alone once a
    // diagnostic has failed.
    EXPECT_EQ(failed.connectionPlan->action, PerformancePrivilegedHelperConnectionAction::connect);
    EXPECT_FALSE(failed.isReadyForXPC());
    EXPECT_TRUE(failed.diagnosticEvidenceURL);

    // Registered during the diagnostic, now waiting for approval.
    const auto pending =
        monitor(std::make_shared<FakeInstaller>(helperState(Status::notRegistered, "n"),
                                                helperState(Status::requiresApproval, "r")))
            .runDiagnostic(kMonitorBundle, 10);
    // The phase follows the state after registration, not the notRegistered state the run began
    // with.
    EXPECT_EQ(pending.phase, Phase::requiresApproval);
    EXPECT_FALSE(pending.isReadyForXPC());

    // A registration error: no plan, no result, the error's text; evidence all the same.
    const auto refused = monitor(std::make_shared<FakeInstaller>(
                                     helperState(Status::notRegistered, "n"), std::nullopt,
                                     "Privileged helper registration failed: denied"))
                             .runDiagnostic(kMonitorBundle, 10);
    // Unlike the diagnostics' own run(), the monitor catches the registration error and turns it
    // into a failed snapshot.
    EXPECT_EQ(refused.phase, Phase::failed);
    EXPECT_EQ(refused.message, "Privileged helper registration failed: denied");
    EXPECT_FALSE(refused.connectionPlan || refused.diagnosticResult);
    ASSERT_TRUE(refused.diagnosticEvidenceURL);
    const platform::Json json =
        platform::parseJson(testing::readFile(*refused.diagnosticEvidenceURL));
    // Fields with nothing to report are left out of the file, so a reader must allow for their
    // absence.
    EXPECT_FALSE(json.contains("outcome") || json.contains("finalAction") ||
                 json.contains("responseTerminationStatus"));
    EXPECT_EQ(json["phase"], "failed");
    // The three runs share one folder and each left its own file; none replaced another.
    EXPECT_EQ(evidenceFiles().size(), 3u);
}

TEST_F(MonitorTest, EvidenceThatCannotBeWrittenLeavesTheAnswerAlone) {
    // A plain file with the folder's name keeps the folder from being created, so saving must
    // fail.
    evidence_.write("Evidence", "a file where the folder should be");
    const auto snapshot = monitor(std::make_shared<FakeInstaller>(client_test::enabledState()))
                              .runDiagnostic(kMonitorBundle, 10);
    // The result of the check stands; the lack of an evidence path is the only sign that saving
    // failed.
    EXPECT_EQ(snapshot.phase, Phase::completed);
    EXPECT_EQ(snapshot.message, "helper-health-ok protocol=2");
    EXPECT_FALSE(snapshot.diagnosticEvidenceURL);
}

TEST_F(MonitorTest, TheBackgroundDiagnosticLeavesTheMainThread) {
    // Started from the main thread, it completes, since the work is done elsewhere.
    auto future = monitor(std::make_shared<FakeInstaller>(client_test::enabledState()))
                      .runDiagnosticInBackground(kMonitorBundle, 10);
    // The monitor was a temporary and is already gone here, so the background work cannot rely on
    // it. The wait is limited to 20 seconds, and a future deferred until get() would fail this
    // check as well.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto snapshot = future.get();
    EXPECT_EQ(snapshot.phase, Phase::completed);
    ASSERT_TRUE(snapshot.diagnosticEvidenceURL);
    // The evidence is written before the future delivers its snapshot, so the path can be used at
    // once.
    EXPECT_TRUE(fs::exists(*snapshot.diagnosticEvidenceURL));
}

}  // namespace
}  // namespace brivane
