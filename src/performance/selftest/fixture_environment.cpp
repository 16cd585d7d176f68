/*
 * Builds a temporary folder tree for a self-test run and points HOME into it while the object
 * lives. The constructor lays down a home, stub tools and account files that name the current
 * user; the destructor puts HOME back and then removes the tree. HOME belongs to the whole
 * process, so two such objects must be destroyed in reverse order of creation.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/error.h"
#include "platform/core/locations.h"
#include "platform/core/uuid.h"
#include "performance/scan/performance_scan_context.h"

namespace brivane::performance_selftest {

namespace fs = std::filesystem;

namespace {

// The tools the capabilities look for, as a root-relative path each.
constexpr const char* kStubTools[] = {
    "/usr/bin/dscacheutil", "/usr/bin/killall",     "/usr/bin/mdutil",
    "/usr/sbin/periodic",   "/etc/periodic/daily",  "/etc/periodic/weekly",
    "/etc/periodic/monthly", "/usr/bin/tmutil",     "/usr/sbin/purge",
};

void writeFile(const fs::path& path, const std::string& text, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close, because buffered text may reach the disk only then and a late write
    // error would otherwise be missed.
    if (!out)
        throw Error("Could not write the self-test fixture " + path.string() + ".");
    fs::permissions(path, permissions);
}

}  // namespace

FixtureEnvironment::FixtureEnvironment() {
    folder_ = fixtureFolderPath("brivane-performance-safety-");
    home_ = folder_ + "/home";
    toolsRoot_ = folder_ + "/tools";
    passwdPath_ = folder_ + "/accounts/passwd";
    groupPath_ = folder_ + "/accounts/group";
    recordsPath_ = folder_ + "/helper-records";
    fs::create_directories(home_ + "/Library/LaunchAgents");
    fs::permissions(folder_, fs::perms::owner_all);
    for (const char* tool : kStubTools)
        writeFile(toolsRoot_ + tool, "#!/bin/sh\nexit 0\n", fs::perms::owner_all);

    // This user, with the run's home; the account files are read only by the service
    // core of the fixtures, so the peer it serves owns that home.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const std::string user = "brivane-fixture";
    writeFile(passwdPath_,
              user + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + "::" + home_ +
                  ":/bin/sh\n",
              fs::perms::owner_read | fs::perms::owner_write);
    writeFile(groupPath_, user + ":x:" + std::to_string(gid) + ":\n",
              fs::perms::owner_read | fs::perms::owner_write);

    // Copied at once, since setenv may invalidate the pointer that getenv returned.
    if (const char* home = std::getenv("HOME"))
        previousHome_ = home;
    ::setenv("HOME", home_.c_str(), 1);
}

FixtureEnvironment::~FixtureEnvironment() {
    // An empty optional means HOME was unset before, which differs from set to an empty string.
    if (previousHome_)
        ::setenv("HOME", previousHome_->c_str(), 1);
    else
        ::unsetenv("HOME");
    removeFixtureDirectory(folder_);
}

// "/usr/bin/tmutil" is looked up as toolsRoot_ + "/usr/bin/tmutil"; empty and relative paths are
// refused.
bool FixtureEnvironment::isExecutableTool(const std::string& path) const {
    return !path.empty() && path.front() == '/' && isExecutableFileAtPath(toolsRoot_ + path);
}

// Composes a path and creates nothing; the random UUID keeps runs apart.
std::string fixtureFolderPath(const std::string& prefix) {
    return platform::temporaryDirectory() + "/" + prefix + platform::Uuid::random().string();
}

}  // namespace brivane::performance_selftest
