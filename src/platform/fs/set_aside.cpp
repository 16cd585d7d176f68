#include "platform/fs/set_aside.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace brivane::platform {

namespace {

constexpr int kMostAttempts = 1000;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// 0, or the errno of the failed rename.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : errno;
}

}  // namespace

std::string setAsideName(std::string_view fileName, std::string_view label, WallTime now,
                         int attempt) {
    // A leading dot is part of the stem, not an extension.
    const auto dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = hasExtension ? fileName.substr(0, dot) : fileName;
    const std::string_view extension = hasExtension ? fileName.substr(dot) : std::string_view();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string name = std::string(stem) + "." + std::string(label) + "-" + stamp;
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name + std::string(extension);
}

bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    const int error = renameWithoutReplacing(from, to);
    if (error == 0)
        return true;
    if (error == ENOENT)
        return false;
    throw SetAsideError("Could not move " + from + " to " + to + ": " + std::strerror(error));
}

std::string setAsideUnderDatedName(const std::string& path, std::string_view label, WallTime now) {
    const std::string folder = folderOf(path);
    const std::string fileName = path.substr(folder.size());
    for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
        const std::string target = folder + setAsideName(fileName, label, now, attempt);
        const int error = renameWithoutReplacing(path, target);
        if (error == 0)
            return target;
        if (error != EEXIST)
            throw SetAsideError("Could not keep " + path + " as " + target + ": " +
                                std::strerror(error));
    }
    throw SetAsideError("Could not keep " + path + ": every name for it is taken");
}

}  // namespace brivane::platform
