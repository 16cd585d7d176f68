// The groups of the performance self-test, one operation each, and the temporary root
// and home the execution side runs in. The frame runs them in its fixed order; the
// tests call them one by one.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "performance/execution/performance_execution_coordinator.h"
#include "performance/selftest/performance_safety_validation.h"

namespace brivane::performance_selftest {

using Failures = PerformanceSafetyValidation::Failures;

// A temporary folder for one run: a home (HOME points there while the object lives),
// the tools the capabilities look for as stub executables below a tools root, an account
// database whose entry for this user has that home, and the helper's record folder. The
// previous HOME comes back and the folder is removed when the object goes, so a run
// leaves nothing outside it.
class FixtureEnvironment {
  public:
    FixtureEnvironment();
    ~FixtureEnvironment();
    FixtureEnvironment(const FixtureEnvironment&) = delete;
    FixtureEnvironment& operator=(const FixtureEnvironment&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& home() const { return home_; }
    // Whether the stub of a system tool ("/usr/bin/dscacheutil") is executable.
    bool isExecutableTool(const std::string& path) const;
    const std::string& passwdPath() const { return passwdPath_; }
    const std::string& groupPath() const { return groupPath_; }
    const std::string& helperRecordsPath() const { return recordsPath_; }

  private:
    std::string folder_;
    std::string home_;
    std::string toolsRoot_;
    std::string passwdPath_;
    std::string groupPath_;
    std::string recordsPath_;
    std::optional<std::string> previousHome_;
};

// The fake home of the decision fixtures.
inline constexpr const char* kPolicyFixtureHome = "/home/fixture";

// The text a failure quotes for an error: the case and message of the project's error
// types, else the message.
std::string errorText(const std::exception& error);
std::string currentErrorText();

// "<temporary folder>/<prefix><UUID>" (the UUID upper-case); nothing is created.
std::string fixtureFolderPath(const std::string& prefix);

// A failure record.
PerformanceSafetyValidation::ExecutionFixtureFailure failure(std::string name,
                                                             std::string reason);

// Whether the group asks the frame to stop the run.
enum class GroupVerdict { proceed, stop };

// Capability groups, in run order (each appends to `failures`).
GroupVerdict validateDNSCapability(const FixtureEnvironment& environment, Failures& failures);
GroupVerdict validateRepairDiskCapability(const FixtureEnvironment& environment,
                                          Failures& failures);
GroupVerdict validatePeriodicCapability(const FixtureEnvironment& environment,
                                        Failures& failures);
GroupVerdict validateSpotlightCapability(const FixtureEnvironment& environment,
                                         Failures& failures);
GroupVerdict validatePurgeableCapability(const FixtureEnvironment& environment,
                                         Failures& failures);
GroupVerdict validatePurgeableTimeout(const FixtureEnvironment& environment, Failures& failures);
GroupVerdict validateRAMCapability(const FixtureEnvironment& environment, Failures& failures);
GroupVerdict validateMailCapability(const FixtureEnvironment& environment, Failures& failures);
GroupVerdict validateMailTimeout(const FixtureEnvironment& environment, Failures& failures);
GroupVerdict validateMailRunning(const FixtureEnvironment& environment, Failures& failures);
GroupVerdict validateMailWriteAheadLog(const FixtureEnvironment& environment,
                                       Failures& failures);

// The coordinator of the plan fixtures: the feature's own stores (under the run's
// home), the helper's runner and the closed memory gate. Only planned and dry-run.
PerformanceExecutionCoordinator makeSelfTestCoordinator();
std::string flushDNSTitle();
// Four tasks dry-run; the report is kept for the launch-item backup checks.
PerformanceExecutionReport validateDryRunFixtures(const PerformanceExecutionCoordinator& coordinator,
                                                  Failures& failures);
void validatePurgeablePlanFixture(const PerformanceExecutionCoordinator& coordinator,
                                  Failures& failures);
void validateLaunchItemBackupFixtures(const PerformanceExecutionReport& report,
                                      Failures& failures);

// Sub-validations, each returning its own list.
Failures validateRAMReleaseFixtures();
Failures validateExecutionIOFixtures();
Failures validateRollbackFixture(const std::string& folder);
Failures validateLiveExecutionFixtures();
Failures validateXPCTransportFixtures();
Failures validateXPCCodecFixtures();
Failures validatePrivilegedServiceCoreFixture(const FixtureEnvironment& environment);
Failures validatePrivilegedServiceCoreRestoreFixture(const FixtureEnvironment& environment);
Failures validateHelperInstallerFixtures();
Failures validateHelperDiagnosticsFixtures();
Failures validateHelperEvidenceFixtures();
Failures validateHelperMonitorFixtures();

}  // namespace brivane::performance_selftest
