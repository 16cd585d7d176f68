// The privileged helper's entry. launchd (or systemd) starts it as root with a fixed
// command line; the client requirement comes from its root-owned configuration file,
// or from its environment where there is no such file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "helper/daemon/privileged_helper_daemon.h"
#include "platform/core/locations.h"
#include "platform/core/process_arguments.h"
#include "platform/process/process_runner.h"
#include "platform/service/daemon_configuration.h"
#include "platform/system/account_database.h"

namespace {

#ifdef BRIVANE_HELPER_TEST_OPTIONS
// Test builds only: sockets in a test's folder, the policy's system root under a
// test's folder, and the account database read from a test's passwd- and group-format
// files (so a test user's home lies in that root). Each folder and file must belong to
// the user the helper runs as and be writable by nobody else, so the options can only
// point the helper at things its starter already owns; a client has no way to set them.
constexpr std::string_view kRunDirectoryOption = "--brivane-test-run-directory=";
constexpr std::string_view kSystemRootOption = "--brivane-test-system-root=";
constexpr std::string_view kPasswdFileOption = "--brivane-test-passwd-file=";
constexpr std::string_view kGroupFileOption = "--brivane-test-group-file=";

bool isPrivate(const std::string& path, bool folder) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 &&
           (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isPrivateFolder(const std::string& path) {
    return isPrivate(path, true);
}

// False (with a message) when an option is unusable.
bool applyTestOptions(const std::vector<std::string>& arguments,
                      brivane::PrivilegedHelperOptions& options, std::string& message) {
    std::string passwdFile;
    std::string groupFile;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        std::string value;
        if (argument.starts_with(kRunDirectoryOption)) {
            value = std::string(argument.substr(kRunDirectoryOption.size()));
            options.runDirectory = value;
            options.runDirectoryOwner = ::geteuid();
            options.createRunDirectory = false;
        } else if (argument.starts_with(kSystemRootOption)) {
            value = std::string(argument.substr(kSystemRootOption.size()));
            if (!isPrivateFolder(value)) {
                message = "System root " + value + " is not a private folder of this user.";
                return false;
            }
            brivane::platform::setSystemRoot(value);
        } else if (argument.starts_with(kPasswdFileOption)) {
            passwdFile = std::string(argument.substr(kPasswdFileOption.size()));
        } else if (argument.starts_with(kGroupFileOption)) {
            groupFile = std::string(argument.substr(kGroupFileOption.size()));
        }
    }
    if (passwdFile.empty() != groupFile.empty()) {
        message = "The test account database needs both a passwd and a group file.";
        return false;
    }
    if (!passwdFile.empty()) {
        for (const std::string& file : {passwdFile, groupFile}) {
            if (!isPrivate(file, false)) {
                message = "Account file " + file + " is not a private file of this user.";
                return false;
            }
        }
        options.authority.accounts =
            std::make_shared<const brivane::platform::FileAccountDatabase>(passwdFile, groupFile);
    }
    return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    brivane::platform::setProcessArguments(argc, argv);
    // A closed standard error must not end the helper in the middle of a request; the
    // process runner gives children their default signal dispositions back.
    ::signal(SIGPIPE, SIG_IGN);
    // Commands run as root; whatever they leave behind, even detached from their session,
    // comes back here to be ended with them.
    brivane::platform::becomeChildSubreaper();
    brivane::PrivilegedHelperOptions options;
    if (const char* requirement =
            std::getenv(std::string(brivane::kClientRequirementVariable).c_str()))
        options.clientRequirement = std::string(requirement);
    if (const char* group = std::getenv(std::string(brivane::kAdministratorGroupVariable).c_str());
        group != nullptr && *group != '\0')
        options.authority.administratorGroup = std::string(group);
#ifdef BRIVANE_HELPER_TEST_OPTIONS
    std::string message;
    if (!applyTestOptions(brivane::platform::processArguments(), options, message)) {
        const std::string line = brivane::helperStartFailureLine(message);
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        return brivane::kHelperStartFailureStatus;
    }
#endif
    try {
        if (const auto configuration = brivane::platform::readDaemonConfiguration(
                brivane::platform::daemonConfigurationPath(
                    brivane::kPerformancePrivilegedServiceName)))
            options.clientRequirement = configuration->clientRequirement;
    } catch (const brivane::platform::DaemonConfigurationError& error) {
        // A file someone else could have changed admits nobody, and says why.
        const std::string line = brivane::helperStartFailureLine(error.description());
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        return brivane::kHelperStartFailureStatus;
    }
    return brivane::runPrivilegedHelper(std::move(options));
}
