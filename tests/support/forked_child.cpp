#include "support/forked_child.h"

#include <dirent.h>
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
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

// Returns the reason the setup failed, or "" when it held.
std::string applySetup(const ForkedChildSetup& setup) {
    if (setup.unprivilegedUser && ::geteuid() == 0) {
        const uid_t user = *setup.unprivilegedUser;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
            ::setresuid(user, user, user) != 0)
            return std::string("cannot give up root: ") + std::strerror(errno);
    }
    std::optional<unsigned long> wanted = setup.openFileLimit;
    if (setup.spareDescriptors) {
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
        // The lowest limit below which exactly that many numbers are free.
        unsigned long limit = 0;
        for (unsigned long free = 0; free < *setup.spareDescriptors; ++limit) {
            if (!open.contains(static_cast<int>(limit)))
                ++free;
        }
        wanted = limit;
    }
    if (wanted) {
        struct rlimit limit {};
        limit.rlim_cur = *wanted;
        limit.rlim_max = *wanted;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return std::string("cannot lower the open-file limit: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace

ForkedChildResult runInForkedChild(const ForkedChildSetup& setup,
                                   const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {false, std::string("fork: ") + std::strerror(errno)};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string refused = applySetup(setup);
        if (!refused.empty()) {
            writeAll(pipeFds[1], refused);
            ::_exit(2);
        }
        int status = 0;
        std::string output;
        try {
            output = body();
        } catch (const std::exception& error) {
            output = std::string("threw: ") + error.what();
            status = 3;
        }
        writeAll(pipeFds[1], output);
        ::close(pipeFds[1]);
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, output};
}

}  // namespace brivane::testing
