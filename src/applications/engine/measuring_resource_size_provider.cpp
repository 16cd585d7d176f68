#include "applications/engine/measuring_resource_size_provider.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "platform/core/unique_fd.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

// The layout getdents64 fills in; the kernel headers do not export it to user space.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

std::string joined(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

}  // namespace

ResourceSizeMeasurement MeasuringResourceSizeProvider::measure(
    const std::string& path, std::optional<platform::MonotonicTime> deadline,
    const CancellationCheck& isCancelled) {
    ResourceSizeMeasurement result;
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return result;
    if (S_ISREG(status.st_mode))
        return {static_cast<std::int64_t>(status.st_size), false, 1};
    if (!S_ISDIR(status.st_mode))
        return result;

    const auto shouldStop = [&] {
        if (isCancelled && isCancelled())
            return true;
        return deadline && platform::monotonicNow() >= *deadline;
    };
    auto buffer = std::make_unique<char[]>(kBufferBytes);
    std::vector<std::string> stack{path};
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        if (shouldStop()) {
            result.stoppedEarly = true;
            break;
        }
        const platform::UniqueFd fd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd)
            continue;
        bool stopped = false;
        for (;;) {
            if (shouldStop()) {
                stopped = true;
                break;
            }
            const long read = ::syscall(SYS_getdents64, fd.get(), buffer.get(), kBufferBytes);
            if (read <= 0)
                break;
            for (long offset = 0; offset < read;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.get() + offset);
                offset += entry->d_reclen;
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                ++result.entries;
                unsigned char type = entry->d_type;
                struct stat child {};
                const bool needsStatus = type == DT_REG || type == DT_UNKNOWN;
                const bool haveStatus = needsStatus && ::fstatat(fd.get(), entry->d_name, &child,
                                                                 AT_SYMLINK_NOFOLLOW) == 0;
                if (type == DT_UNKNOWN && haveStatus)
                    type = S_ISDIR(child.st_mode) ? DT_DIR : S_ISREG(child.st_mode) ? DT_REG : 0;
                if (type == DT_DIR && !name.empty())
                    stack.push_back(joined(folder, name));
                else if (type == DT_REG && haveStatus)
                    result.bytes = addSaturating(result.bytes, allocatedFileSize(child));
            }
        }
        if (stopped) {
            result.stoppedEarly = true;
            break;
        }
    }
    return result;
}

std::vector<AppResource> MeasuringResourceSizeProvider::sizeResources(
    const std::vector<AppResource>& resources, const std::function<bool()>& isCancelled) const {
    std::vector<AppResource> sized;
    sized.reserve(resources.size());
    for (const AppResource& resource : resources) {
        AppResource copy = resource;
        if (copy.size <= 0) {
            const auto deadline =
                platform::monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::duration<double>(perResourceDeadline));
            copy.size =
                measure(platform::standardizePath(copy.url.path()), deadline, isCancelled).bytes;
        }
        sized.push_back(std::move(copy));
    }
    return sized;
}

}  // namespace brivane
