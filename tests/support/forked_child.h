// Runs a piece of a test in a child process, so that what it changes about the process
// (its user, its limit of open files) ends with it, and hands back what it printed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace brivane::testing {

struct ForkedChildSetup {
    // Give up root for this user before the body runs (nothing happens when the test
    // does not run as root), so permissions hold as they do for an ordinary user.
    std::optional<uid_t> unprivilegedUser;
    // The limit of open descriptors the body runs under.
    std::optional<unsigned long> openFileLimit;
    // Or a limit that leaves this many descriptors free above those open when the body
    // starts.
    std::optional<unsigned long> spareDescriptors;
};

struct ForkedChildResult {
    bool exitedNormally = false;
    // What the body returned, or why there is nothing (the setup was refused).
    std::string output;
};

// The body must not rely on other threads of the test: only the calling thread goes on
// in the child.
ForkedChildResult runInForkedChild(const ForkedChildSetup& setup,
                                   const std::function<std::string()>& body);

// The user "nobody" stands for.
inline constexpr uid_t kNobody = 65534;

}  // namespace brivane::testing
