// Runs a piece of a test in a child process, so that what it changes about the process
// (its user, its limit of open files) ends with it, and hands back what it printed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// For as long as it lives, this process's (soft) limit of open descriptors leaves exactly
// `spare` numbers free above those open when it was made; the limit is as before after.
class ScopedSpareDescriptors {
  public:
    explicit ScopedSpareDescriptors(unsigned long spare);
    ~ScopedSpareDescriptors();
    ScopedSpareDescriptors(const ScopedSpareDescriptors&) = delete;
    ScopedSpareDescriptors& operator=(const ScopedSpareDescriptors&) = delete;
    // Why the limit could not be lowered, "" when it was.
    const std::string& error() const { return error_; }

  private:
    unsigned long saved_ = 0;
    bool lowered_ = false;
    std::string error_;
};

// Runs the one case of this test binary named `testName` ("Suite.Case") in a process of
// its own, started afresh, so threads and pools of this one (or their absence after a
// fork) are no concern of it; `environment` entries ("NAME=value") are added to ours.
// Whether it passed, with what it printed.
ForkedChildResult runTestCaseAlone(const std::string& testName,
                                   const std::vector<std::string>& environment);

// The user "nobody" stands for.
inline constexpr uid_t kNobody = 65534;

}  // namespace brivane::testing
