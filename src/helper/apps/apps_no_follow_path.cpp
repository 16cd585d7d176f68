#include "helper/apps/apps_no_follow_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace brivane {

AppsFd::~AppsFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

AppsFd& AppsFd::operator=(AppsFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int AppsFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

AppsFd openFolderNoFollow(std::string_view absolutePath, int flags) {
    if (absolutePath.empty() || absolutePath.front() != '/') {
        errno = EINVAL;
        return AppsFd();
    }
    std::vector<std::string> components;
    std::size_t pos = 0;
    while (pos < absolutePath.size()) {
        const std::size_t next = absolutePath.find('/', pos);
        const std::size_t end = next == std::string_view::npos ? absolutePath.size() : next;
        const std::string_view part = absolutePath.substr(pos, end - pos);
        if (part == "." || part == "..") {
            errno = EINVAL;  // a checked path is already resolved
            return AppsFd();
        }
        if (!part.empty())
            components.emplace_back(part);
        pos = end + 1;
    }
    const int common = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    AppsFd current(::open("/", (components.empty() ? flags : O_PATH) | common));
    for (std::size_t i = 0; current && i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        current = AppsFd(
            ::openat(current.get(), components[i].c_str(), (last ? flags : O_PATH) | common));
    }
    if (!current)
        return current;
    // O_PATH with O_NOFOLLOW would open a link itself: make sure it is a folder.
    struct stat info {};
    if (::fstat(current.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        errno = ELOOP;
        return AppsFd();
    }
    return current;
}

bool splitParent(std::string_view absolutePath, AppsPathSplit& out) {
    while (absolutePath.size() > 1 && absolutePath.back() == '/')
        absolutePath.remove_suffix(1);
    if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath == "/")
        return false;
    const std::size_t slash = absolutePath.rfind('/');
    out.name = std::string(absolutePath.substr(slash + 1));
    out.parent = slash == 0 ? "/" : std::string(absolutePath.substr(0, slash));
    return !out.name.empty() && out.name != "." && out.name != "..";
}

std::string errnoDescription(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace brivane
