/*
 * Forks the test process and brings back, through one pipe, what the child wrote and whether it
 * exited with status 0. Both runners share the fork and the collecting: one applies the setup and
 * calls the body in the forked copy, the other executes this same binary again with a gtest
 * filter. The child writes and ends; the parent reads to the end of the pipe, then waits.
 * ScopedSpareDescriptors does not fork: it lowers the limit of the running process, counting free
 * descriptors as the setup does.
 */
#include "support/forked_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>

namespace brivane::testing {

namespace {

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take just part of the text, so each round goes on from `done`; an error
        // other than an interruption gives up silently and the reader gets what was written so
        // far.
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

// A pipe (made with `flags`) and a fork: the child's id (0 in the child), or -1 with why.
pid_t forkWithPipe(int (&pipeFds)[2], int flags, std::string& failed) {
    if (::pipe2(pipeFds, flags) != 0) {
        failed = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        failed = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    return child;
}

// Reads what the child writes to `output` (closing it after) and waits for it to end.
ForkedChildResult collectChild(pid_t child, int output) {
    std::string text;
    char buffer[4096];
    // Read to the end before waiting: a child with more output than the pipe holds blocks in
    // write, and waiting first would leave both stuck.
    for (;;) {
        const ssize_t count = ::read(output, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(output);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, text};
}

std::string lowerOpenFileLimit(unsigned long wanted) {
    struct rlimit limit {};
    // The hard limit goes down too, so an unprivileged body cannot raise the soft one again.
    limit.rlim_cur = wanted;
    limit.rlim_max = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::string("cannot lower the open-file limit: ") + std::strerror(errno);
    return {};
}

// The lowest limit below which exactly `spare` descriptor numbers are free.
unsigned long limitLeavingSpare(unsigned long spare) {
    std::set<int> open;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        // The listing's own descriptor is free again afterwards.
        const int own = ::dirfd(listing);
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                open.insert(std::atoi(entry->d_name));
        }
        ::closedir(listing);
    }
    unsigned long limit = 0;
    // Counts free numbers from 0 up. With 0, 1, 2 and 5 open and two to spare, 3 and 4 are counted
    // and the result is 5: descriptor 5 stays open above the limit, and a third new one is
    // refused.
    for (unsigned long free = 0; free < spare; ++limit) {
        if (!open.contains(static_cast<int>(limit)))
            ++free;
    }
    return limit;
}

// Returns the reason the setup failed, or "" when it held.
std::string applySetup(const ForkedChildSetup& setup) {
    if (setup.unprivilegedUser && ::geteuid() == 0) {
        const uid_t user = *setup.unprivilegedUser;
        // Groups go before the user: once the user id is given up, the process may no longer
        // change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
            ::setresuid(user, user, user) != 0)
            return std::string("cannot give up root: ") + std::strerror(errno);
    }
    // Takes precedence over `openFileLimit` when both are set.
    if (setup.spareDescriptors)
        return lowerOpenFileLimit(limitLeavingSpare(*setup.spareDescriptors));
    if (setup.openFileLimit)
        return lowerOpenFileLimit(*setup.openFileLimit);
    return {};
}

}  // namespace

ScopedSpareDescriptors::ScopedSpareDescriptors(unsigned long spare) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        error_ = std::string("cannot read the open-file limit: ") + std::strerror(errno);
        return;
    }
    saved_ = limit.rlim_cur;
    // The soft limit alone moves; with the hard one kept, the destructor can raise it again
    // without root.
    limit.rlim_cur = limitLeavingSpare(spare);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        error_ = std::string("cannot lower the open-file limit: ") + std::strerror(errno);
        return;
    }
    lowered_ = true;
}

ScopedSpareDescriptors::~ScopedSpareDescriptors() {
    struct rlimit limit {};
    // Reads the limits afresh so that the hard limit is written back as it stands now; after a
    // failed constructor nothing is touched.
    if (!lowered_ || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

ForkedChildResult runTestCaseAlone(const std::string& testName,
                                   const std::vector<std::string>& environment) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {false, std::string("readlink: ") + std::strerror(errno)};
    // readlink does not terminate what it writes; the byte held back from the buffer size is for
    // this.
    self[length] = '\0';
    const std::string filter = "--gtest_filter=" + testName;
    // The caller's entries come first, so for a name present twice a getenv that scans from the
    // front, as glibc's does, finds the caller's value.
    std::vector<std::string> entries = environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    // Filled once `entries` is complete, since growing it could move the strings pointed to, and
    // before the fork, since the child must not allocate.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {self, const_cast<char*>(filter.c_str()), nullptr};
    int pipeFds[2];
    std::string failed;
    // Close-on-exec shuts both original ends in the new program; the dup2 copies on standard
    // output and error do not carry the flag and stay open.
    const pid_t child = forkWithPipe(pipeFds, O_CLOEXEC, failed);
    if (child < 0)
        return {false, failed};
    if (child == 0) {
        // Only calls safe between fork and exec.
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end has to be closed by now, or the read would never see the end of the
    // pipe.
    return collectChild(child, pipeFds[0]);
}

ForkedChildResult runInForkedChild(const ForkedChildSetup& setup,
                                   const std::function<std::string()>& body) {
    int pipeFds[2];
    std::string failed;
    const pid_t child = forkWithPipe(pipeFds, 0, failed);
    if (child < 0)
        return {false, failed};
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string refused = applySetup(setup);
        if (!refused.empty()) {
            writeAll(pipeFds[1], refused);
            ::_exit(2);
        }
        // Statuses 2 (setup refused) and 3 (body threw) both reach the caller as `exitedNormally`
        // false, with the reason as output.
        int status = 0;
        std::string output;
        try {
            output = body();
        } catch (const std::exception& error) {
            output = std::string("threw: ") + error.what();
            status = 3;
        }
        // Leaving through _exit skips the exit handlers and stdio buffers copied from the parent,
        // which would otherwise run or be flushed twice.
        writeAll(pipeFds[1], output);
        ::close(pipeFds[1]);
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    return collectChild(child, pipeFds[0]);
}

}  // namespace brivane::testing
