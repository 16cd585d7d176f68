/*
 * Checks the real installer and its bundle manifest against a temporary bundle folder and a fake
 * service manager. The manifest says which files a bundle must hold and builds the launchd
 * dictionary. The installer validates the bundle before it registers, passes the work to the
 * service manager, and translates statuses and errors into the helper's own wording. Two tests
 * look at the application as built instead, to confirm that what ships agrees with the manifest.
 * The fixture's bundle starts empty, so a test that needs registration to succeed must call
 * makeSoundBundle() first.
 */
#include "performance/client/performance_privileged_helper_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client_test_support.h"
#include "performance/client/performance_privileged_helper_configuration.h"
#include "performance/client/performance_privileged_helper_preparation.h"
#include "platform/core/bundle.h"
#include "platform/plist/plist.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using client_test::FakeServiceManager;
using Configuration = PerformancePrivilegedHelperConfiguration;
using Status = PerformancePrivilegedHelperStatus;
using PlatformStatus = platform::DaemonServiceStatus;

// Relative to the bundle root. The tests join it to the temporary folder as well as to the real
// bundle.
constexpr const char* kPlist =
    "Contents/Library/LaunchDaemons/com.brivane.performance.privileged-helper.plist";
constexpr const char* kProgram =
    "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper";
constexpr const char* kMissingPlist =
    "Missing daemon plist at "
    "Contents/Library/LaunchDaemons/com.brivane.performance.privileged-helper.plist.";
constexpr const char* kMissingProgram =
    "Missing executable helper at "
    "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper.";

class InstallerTest : public ::testing::Test {
  protected:
    // Validation looks for a plist file and an executable program, so placeholder contents are
    // enough. The executable bit is what matters for the second file.
    void makeSoundBundle() {
        bundle_.write(kPlist, "<plist/>");
        bundle_.writeExecutable(kProgram, "#!/bin/sh\n");
    }

    // Builds a new installer on each call, but all of them share manager_ and the same folder.
    // State set on manager_ is therefore seen by the next installer as well as by one already
    // held.
    PerformancePrivilegedHelperInstaller installer() {
        return PerformancePrivilegedHelperInstaller(
            std::string(Configuration::serviceName), std::string(Configuration::plistName),
            PerformancePrivilegedHelperBundleManifest::standard(), manager_, bundle_.path());
    }

    testing::TempDir bundle_;
    // Shared with the installers, so a test can set answers and read counts while an installer is
    // in use.
    std::shared_ptr<FakeServiceManager> manager_ = std::make_shared<FakeServiceManager>();
};

TEST_F(InstallerTest, TheBundleCheckNamesWhatIsMissingPlistFirst) {
    const auto manifest = PerformancePrivilegedHelperBundleManifest::standard();
    EXPECT_EQ(manifest.daemonPlistRelativePath(), kPlist);
    // The folder is still empty, so both files are reported, and comparing whole vectors fixes
    // their order.
    EXPECT_EQ(manifest.validate(bundle_.path()),
              (std::vector<std::string>{kMissingPlist, kMissingProgram}));

    // A helper that exists but cannot be executed counts as missing.
    bundle_.write(kPlist, "<plist/>");
    // Written without the executable bit; the explicit 0644 then makes the mode certain whatever
    // the file was created with.
    bundle_.write(kProgram, "#!/bin/sh\n");
    ::chmod((bundle_ / kProgram).c_str(), 0644);
    EXPECT_EQ(manifest.validate(bundle_.path()), std::vector<std::string>{kMissingProgram});
    // Nor is a folder an executable helper.
    std::filesystem::remove(bundle_ / kProgram);
    // The file had to go first, since a folder cannot take its name. Folders normally carry
    // execute bits, so a check of permissions alone would accept this one.
    bundle_.mkdir(kProgram);
    // The trailing slash is deliberate: the path is accepted with it and the message stays the
    // same.
    EXPECT_EQ(manifest.validate(bundle_.path() + "/"), std::vector<std::string>{kMissingProgram});

    // Clears the folder out of the way so that the program file can be written under the same
    // name.
    std::filesystem::remove(bundle_ / kProgram);
    makeSoundBundle();
    EXPECT_TRUE(manifest.validate(bundle_.path()).empty());
}

TEST_F(InstallerTest, TheLaunchdDictionaryRoutesBothServicesAndTheBundleShipsIt) {
    auto manifest = PerformancePrivilegedHelperBundleManifest::standard();
    const platform::PlistValue dictionary = manifest.launchdPlistDictionary();
    std::vector<std::string> keys;
    // Collects the keys so the full set can be compared. An extra key fails the test too, and
    // EnvironmentVariables is absent while no client requirement is set.
    for (const auto& [key, value] : dictionary.dictionary())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"BundleProgram", "KeepAlive", "Label", "MachServices",
                                        "RunAtLoad", "StandardErrorPath", "StandardOutPath"}));
    EXPECT_EQ(dictionary.stringForKey("Label"), Configuration::serviceName);
    EXPECT_EQ(dictionary.stringForKey("BundleProgram"), kProgram);
    EXPECT_EQ(dictionary.booleanForKey("RunAtLoad"), true);
    EXPECT_EQ(dictionary.booleanForKey("KeepAlive"), true);
    EXPECT_EQ(dictionary.stringForKey("StandardOutPath"),
              "/var/log/brivane-performance-helper.log");
    EXPECT_EQ(dictionary.stringForKey("StandardErrorPath"),
              "/var/log/brivane-performance-helper.err");
    // Both service names must be listed; comparing the whole dictionary catches one that is
    // dropped or added.
    EXPECT_EQ(*dictionary.dictionaryForKey("MachServices"),
              (platform::PlistDictionary{{"com.brivane.apps.privileged-helper", true},
                                         {"com.brivane.performance.privileged-helper", true}}));

    // What the application bundle carries is this same dictionary.
    const std::string shipped = platform::Bundle::main().resourcesPath() + "/" + kPlist;
    // Compares parsed values, so layout and key order in the shipped file do not matter, but any
    // change to the manifest must be made in that file too.
    EXPECT_EQ(platform::readPropertyListFile(shipped), dictionary);

    // With a requirement, the daemon gets it in its environment.
    manifest.clientRequirement = "uid=501";
    EXPECT_EQ(*manifest.launchdPlistDictionary().dictionaryForKey("EnvironmentVariables"),
              (platform::PlistDictionary{{"BRIVANE_HELPER_CLIENT_REQUIREMENT", "uid=501"}}));
}

// Depends on the built application rather than the fixture's folder, so it fails if the build
// leaves the helper or its plist out of place.
TEST_F(InstallerTest, TheApplicationAsBuiltCarriesTheHelperWhereItsPlistSaysSo) {
    const std::string bundle = platform::runningApplicationBundlePath();
    EXPECT_TRUE(PerformancePrivilegedHelperBundleManifest::standard().validate(bundle).empty())
        << bundle;
    // The plist names the program relative to the bundle, and that must be the same path
    // validate() has just found.
    EXPECT_EQ(platform::readPropertyListFile(bundle + "/" + kPlist).stringForKey("BundleProgram"),
              kProgram);
}

TEST_F(InstallerTest, StatusesReadInTheHelpersWords) {
    struct Case {
        platform::DaemonServiceState platform;
        Status status;
        std::string message;
    };
    // Each pair holds a platform status and an optional detail. An empty detail adds nothing,
    // while the last case shows a detail appended after one space.
    const Case cases[] = {
        {{PlatformStatus::notRegistered, {}},
         Status::notRegistered,
         "Privileged helper is not registered."},
        {{PlatformStatus::enabled, {}}, Status::enabled, "Privileged helper is enabled."},
        {{PlatformStatus::requiresApproval, {}},
         Status::requiresApproval,
         "Privileged helper requires user approval in System Settings."},
        {{PlatformStatus::notFound, {}},
         Status::notFound,
         "Privileged helper plist was not found in the app bundle."},
        {{PlatformStatus::unavailable, {}},
         Status::unavailable,
         "Privileged helper status is unavailable."},
        {{PlatformStatus::unavailable, "systemd is not running on this machine."},
         Status::unavailable,
         "Privileged helper status is unavailable. systemd is not running on this machine."},
    };
    for (const auto& c : cases) {
        // The bundle is empty throughout this test, so reading the state does not depend on a
        // valid bundle.
        manager_->state = c.platform;
        const auto state = installer().currentState();
        EXPECT_EQ(state, client_test::helperState(c.status, c.message));
    }
    // back() on an empty vector is undefined, so the test stops here if no query was recorded.
    ASSERT_FALSE(manager_->services.empty());
    EXPECT_EQ(manager_->services.back().bundlePath, bundle_.path());
    EXPECT_EQ(manager_->services.back().plistName, Configuration::plistName);
}

TEST_F(InstallerTest, RegistrationChecksTheBundleThenAwaitsApprovalThenIsEnabled) {
    // A broken bundle never reaches the service manager.
    try {
        // Nothing has been written to the bundle yet, so both files are missing and their messages
        // are joined by a space in the error.
        installer().registerHelper();
        FAIL() << "a broken bundle was registered";
    } catch (const PerformancePrivilegedHelperInstallerError& error) {
        EXPECT_EQ(error.errorCase(),
                  PerformancePrivilegedHelperInstallerError::Case::invalidBundle);
        EXPECT_EQ(error.description(), std::string("Privileged helper bundle is invalid: ") +
                                           kMissingPlist + " " + kMissingProgram);
    }
    EXPECT_EQ(manager_->registerCalls, 0);

    makeSoundBundle();
    // One installer is kept for the rest of the test, to show that it follows later changes in the
    // service manager.
    auto helper = installer();
    // The fake starts at notRegistered and moves to requiresApproval on registration. The outcome
    // is therefore registered, while the final plan, made from the new state, asks for approval.
    const auto prepared = preparePrivilegedHelper(helper, bundle_.path());
    EXPECT_EQ(manager_->registerCalls, 1);
    EXPECT_EQ(prepared.outcome, PerformancePrivilegedHelperPreparationOutcome::registered);
    // The state's message and the plan's message are separate texts with slightly different
    // wording; callers may see either.
    EXPECT_EQ(prepared.finalPlan.readiness.state.message,
              "Privileged helper requires user approval in System Settings.");
    EXPECT_EQ(prepared.finalPlan.message(),
              "Privileged helper requires approval in System Settings.");

    // The user allows it: the next look finds it enabled, and nothing registers again.
    manager_->state = {PlatformStatus::enabled, {}};
    // Approval happens outside the installer, so the status must be read again and not remembered
    // from the registration.
    EXPECT_EQ(helper.currentState().message, "Privileged helper is enabled.");
    EXPECT_EQ(preparePrivilegedHelper(helper, bundle_.path()).outcome,
              PerformancePrivilegedHelperPreparationOutcome::ready);
    EXPECT_EQ(manager_->registerCalls, 1);
}

TEST_F(InstallerTest, PlatformErrorsAreWrappedAndUnregistrationNeedsNoBundle) {
    // Without a sound bundle registration would stop at the bundle check, and the service
    // manager's error would not be reached.
    makeSoundBundle();
    manager_->registerError = "The administrator's authorisation was dismissed.";
    try {
        installer().registerHelper();
        FAIL() << "no error";
    } catch (const PerformancePrivilegedHelperInstallerError& error) {
        EXPECT_EQ(error.description(),
                  "Privileged helper registration failed: The administrator's authorisation was "
                  "dismissed.");
        // The debug form gives the error case and the quoted platform message, without the
        // sentence used for people.
        EXPECT_EQ(error.debugDescription(),
                  "registrationFailed(\"The administrator's authorisation was dismissed.\")");
    }

    // Removes the plist and the program, so a helper can still be unregistered when its bundle is
    // damaged or gone.
    std::filesystem::remove_all(bundle_ / "Contents");
    manager_->state = {PlatformStatus::enabled, {}};
    // The returned state reflects the removal: enabled before the call, notRegistered after it.
    EXPECT_EQ(installer().unregisterHelper().status, Status::notRegistered);
    EXPECT_EQ(manager_->unregisterCalls, 1);
    manager_->unregisterError = "pkexec is not installed.";
    // The inner catch checks the text and the outer macro checks the type. If nothing is thrown
    // the macro fails, so no separate FAIL is needed.
    EXPECT_THROW(
        {
            try {
                installer().unregisterHelper();
            } catch (const PerformancePrivilegedHelperInstallerError& error) {
                EXPECT_EQ(error.description(),
                          "Privileged helper unregistration failed: pkexec is not installed.");
                // Passes the same exception on; without this the macro would see no throw and
                // fail.
                throw;
            }
        },
        PerformancePrivilegedHelperInstallerError);
}

}  // namespace
}  // namespace brivane
