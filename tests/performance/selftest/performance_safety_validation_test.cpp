// The performance self-test over the real performance code: it passes, it works only in
// folders of its own, and its doubles behave as its fixtures rely on.
#include "performance/selftest/performance_safety_validation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "performance/client/performance_privileged_client_error.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace performance_selftest;
using Kind = PerformanceSafetyValidation::DecisionKind;

// Puts each failure on a line of its own, so a failed assertion names the fixtures and their
// reasons. No failures give an empty text.
std::string listed(const PerformanceSafetyValidation::Failures& failures) {
    std::string text;
    for (const auto& failure : failures)
        text += failure.name + ": " + failure.reason + "\n";
    return text;
}

// Walks the whole tree, so a file deep inside a left-over folder is found too. The folder must
// exist, because the iterator throws when it cannot open it.
std::vector<std::string> entriesBelow(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path().string());
    return entries;
}

TEST(PerformanceSafetyValidation, EveryFixturePassesAndNothingIsLeftBehind) {
    testing::ScopedHome home;
    testing::TempDir temporary;
    // Temporary files are sent to a folder that starts empty, so whatever the run leaves there
    // shows up in the last check.
    testing::ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.path());

    EXPECT_TRUE(PerformanceSafetyValidation::validatePolicyFixtures().empty());
    const auto failures = PerformanceSafetyValidation::validateExecutionFixtures();
    // The list is kept in a variable so that its text can be printed when the check fails.
    EXPECT_TRUE(failures.empty()) << listed(failures);

    // The run's home went back, and neither it nor the temporary folder holds anything.
    EXPECT_EQ(std::getenv("HOME"), home.path());
    // Comparing with an empty list, instead of asking whether it is empty, makes a failure print
    // the paths left behind.
    EXPECT_EQ(entriesBelow(home.path()), std::vector<std::string>{});
    EXPECT_EQ(entriesBelow(temporary.path()), std::vector<std::string>{});
}

TEST(PerformanceSafetyValidation, TheUsersFolderNameNeverChangesAVerdict) {
    // "driver" is a high-risk keyword; the decision fixtures use a fake home of their own.
    testing::TempDir root;
    // Declared after the folder it points to, so it is destroyed first and HOME does not outlive
    // that folder.
    testing::ScopedEnvironmentVariable home("HOME", root.mkdir("driver"));
    EXPECT_TRUE(PerformanceSafetyValidation::validatePolicyFixtures().empty());
}

// An empty reason and a filled one both reduce to the plain kind. The two allowing decisions have
// to stay distinct, since a fixture could otherwise not tell an automatic task from a manual one.
TEST(PerformanceSafetyValidation, DecisionKindsDropTheReason) {
    EXPECT_EQ(PerformanceSafetyValidation::kindOf(PerformanceSafetyDecision::requiresConfirmation("")),
              Kind::requiresConfirmation);
    EXPECT_EQ(PerformanceSafetyValidation::kindOf(PerformanceSafetyDecision::blocked("why")),
              Kind::blocked);
    EXPECT_NE(PerformanceSafetyValidation::kindOf(PerformanceSafetyDecision::allowAuto()),
              PerformanceSafetyValidation::kindOf(PerformanceSafetyDecision::allowManual()));
    EXPECT_EQ(PerformanceSafetyValidation::name(Kind::requiresAdminAuthorization),
              "requiresAdminAuthorization");
}

TEST(PerformanceSafetyValidationDoubles, TheInstallerCountsAdoptsAndThenThrows) {
    // The arguments are the starting state, the state to adopt on registering, and the error text
    // to throw.
    FixtureHelperInstaller both({notRegisteredFixtureState(), requiresApprovalFixtureState(),
                                 std::string("Operation not permitted")});
    EXPECT_THROW(both.registerHelper(), FixtureHelperRegistrationError);
    // The exception does not undo the change: the second state is already in place and the call
    // has been counted once.
    EXPECT_EQ(both.currentState(), requiresApprovalFixtureState());
    EXPECT_EQ(both.registerCallCount(), 1);

    // With no state to adopt and no error, registering returns the starting state but still counts
    // the call. The bundle problems come back as given, for a path that leads nowhere.
    FixtureHelperInstaller plain({enabledFixtureState(), std::nullopt, std::nullopt,
                                  std::vector<std::string>{"missing helper"}});
    EXPECT_EQ(plain.registerHelper(), enabledFixtureState());
    EXPECT_EQ(plain.registerCallCount(), 1);
    EXPECT_EQ(plain.validateBundle("/anywhere"), std::vector<std::string>{"missing helper"});
}

TEST(PerformanceSafetyValidationDoubles, TransportsAndExecutorsAnswerAsTheFixturesExpect) {
    CommandRecorder recorder;
    // The output is the path, a space and then the arguments, so with no arguments the trailing
    // space remains. The call also leaves one entry in the recorder.
    EXPECT_EQ(recordingCommandExecutor(recorder, "/usr/bin/true", {}).standardOutput,
              "/usr/bin/true ");
    EXPECT_EQ(recorder.values().size(), 1u);

    // A well-formed request for a periodic script, which is not the capability the flush transport
    // answers.
    const PerformanceCommandRequest other{platform::Uuid::random(),
                                          PerformancePrivilegedOperation::runPeriodicScript("daily"),
                                          "/usr/sbin/periodic", {"daily"}};
    // The refusal comes as an ordinary response, not an exception. It repeats the request's own ID
    // and capability, so only the status 78 and the error text mark it as refused.
    const PerformancePrivilegedResponse refused = mockFlushTransport()(other);
    EXPECT_EQ(refused.requestID, other.requestID);
    EXPECT_EQ(refused.capability, PerformancePrivilegedCapability::runPeriodicScript);
    EXPECT_EQ(refused.terminationStatus, 78);
    EXPECT_EQ(refused.standardError, "unexpected capability");
    EXPECT_FALSE(refused.helperMetadata);

    // Caught by hand because both the error case and its text are checked; a transport that
    // returns normally reaches ADD_FAILURE.
    try {
        (void)timeoutTransport()(other);
        ADD_FAILURE() << "the time-out transport answered";
    } catch (const PerformancePrivilegedClientError& error) {
        EXPECT_EQ(error.errorCase(), PerformancePrivilegedClientError::Case::timeout);
        EXPECT_STREQ(error.what(), "fixture timeout");
    }
}

}  // namespace
}  // namespace brivane
