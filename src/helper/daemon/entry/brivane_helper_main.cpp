// The privileged helper's entry. launchd (or systemd) starts it as root with a fixed
// command line; the client requirement comes from its environment.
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

namespace {

#ifdef BRIVANE_HELPER_TEST_OPTIONS
// Test builds only: sockets in a test's folder and the policy's system root under a
// test's folder. Both folders must belong to the user the helper runs as and be
// writable by nobody else, so the options can only narrow what the helper touches to
// a folder its starter already owns; a client has no way to set them.
constexpr std::string_view kRunDirectoryOption = "--brivane-test-run-directory=";
constexpr std::string_view kSystemRootOption = "--brivane-test-system-root=";

bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// False (with a message) when an option is unusable.
bool applyTestOptions(const std::vector<std::string>& arguments,
                      brivane::PrivilegedHelperOptions& options, std::string& message) {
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
        }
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
#ifdef BRIVANE_HELPER_TEST_OPTIONS
    std::string message;
    if (!applyTestOptions(brivane::platform::processArguments(), options, message)) {
        const std::string line = brivane::helperStartFailureLine(message);
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        return brivane::kHelperStartFailureStatus;
    }
#endif
    return brivane::runPrivilegedHelper(std::move(options));
}
