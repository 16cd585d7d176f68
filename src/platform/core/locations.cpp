#include "platform/core/locations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane::platform {

namespace {

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}

std::string& rootStorage() {
    static std::string root = "/";
    return root;
}

// Counts the changes of the root, so a thread can tell its copy is current without
// taking the lock: every path a scan judges asks for the root, from many threads.
std::atomic<std::uint64_t>& rootGeneration() {
    static std::atomic<std::uint64_t> generation{1};
    return generation;
}

std::string trimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The home as every rule compares it: standardised, and with its links resolved, so a
// home reached through a link or spelt with "//" is the folder the paths below it
// resolve into. A home that cannot be resolved (not there yet) stays as written. The
// last answer is kept, since the rules ask for the home on every path they judge.
std::string resolvedHome(const std::string& written) {
    // Kept by each thread, so the many threads of a scan do not queue for one lock.
    thread_local std::string lastWritten;
    thread_local std::string lastResolved;
    if (!lastWritten.empty() && written == lastWritten)
        return lastResolved;
    const std::unique_ptr<char, decltype(&free)> resolved(realpath(written.c_str(), nullptr),
                                                          &free);
    if (!resolved)
        return standardizePath(written);
    std::string home = standardizePath(resolved.get());
    lastWritten = written;
    lastResolved = home;
    return home;
}

}  // namespace

void setSystemRoot(std::string root) {
    root = trimTrailingSlashes(root.empty() ? std::string("/") : std::move(root));
    std::lock_guard lock(rootMutex());
    rootStorage() = std::move(root);
    rootGeneration().fetch_add(1, std::memory_order_release);
}

std::string systemRoot() {
    thread_local std::uint64_t seen = 0;
    thread_local std::string root;
    if (rootGeneration().load(std::memory_order_acquire) != seen) {
        std::lock_guard lock(rootMutex());
        root = rootStorage();
        seen = rootGeneration().load(std::memory_order_relaxed);
    }
    return root;
}

std::string systemPath(std::string_view absolutePath) {
    const std::string root = systemRoot();
    if (root == "/")
        return std::string(absolutePath);
    if (absolutePath.empty() || absolutePath.front() != '/') {
        return root + "/" + std::string(absolutePath);
    }
    if (absolutePath == "/")
        return root;
    return root + std::string(absolutePath);
}

std::string homeDirectory() {
    std::string written = "/";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        written = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        written = pw->pw_dir;
    }
    return resolvedHome(written);
}

std::string homePath(std::string_view relative) {
    std::string home = homeDirectory();
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    if (relative.empty())
        return home;
    if (home != "/")
        home += '/';
    return home + std::string(relative);
}

std::string expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~')
        return std::string(path);
    const std::size_t slash = path.find('/');
    const std::string user(path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1));
    std::string home;
    if (user.empty()) {
        home = homeDirectory();
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr || found->pw_dir == nullptr) {
            return std::string(path);
        }
        home = trimTrailingSlashes(found->pw_dir);
    }
    if (slash == std::string_view::npos)
        return home;
    const std::string_view rest = path.substr(slash + 1);
    return rest.empty() ? home : (home == "/" ? "/" : home + "/") + std::string(rest);
}

std::string temporaryDirectory() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        return trimTrailingSlashes(tmp);
    }
    return "/tmp";
}

std::optional<std::string> perUserTemporaryDirectory() {
    const std::string folder = temporaryDirectory();
    const std::size_t slash = folder.rfind('/');
    if (folder.empty() || folder.front() != '/' || slash == 0 || slash == std::string::npos)
        return std::nullopt;
    const std::string parent = folder.substr(0, slash);
    struct stat own {};
    struct stat above {};
    if (::lstat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode) ||
        ::lstat(parent.c_str(), &above) != 0 || !S_ISDIR(above.st_mode)) {
        return std::nullopt;
    }
    const uid_t user = ::geteuid();
    constexpr mode_t othersWrite = S_IWGRP | S_IWOTH;
    if (own.st_uid != user || above.st_uid != user || (own.st_mode & othersWrite) != 0 ||
        (above.st_mode & othersWrite) != 0) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace brivane::platform
