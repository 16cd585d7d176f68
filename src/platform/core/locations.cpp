#include "platform/core/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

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

std::string trimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

void setSystemRoot(std::string root) {
    root = trimTrailingSlashes(root.empty() ? std::string("/") : std::move(root));
    std::lock_guard lock(rootMutex());
    rootStorage() = std::move(root);
}

std::string systemRoot() {
    std::lock_guard lock(rootMutex());
    return rootStorage();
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
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return trimTrailingSlashes(home);
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return trimTrailingSlashes(pw->pw_dir);
    }
    return "/";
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

}  // namespace brivane::platform
