/*
 * Finds the folder that resources are read from and turns resource names into paths of existing
 * items. The first request for the main bundle searches the candidate folders and keeps the result
 * for the life of the process. A test's override sits beside that result and wins while it is set,
 * so removing it brings the found bundle back without a new search. Both are guarded by one mutex,
 * while a generation counter tells caches about replacements.
 */
#include "platform/core/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane::platform {

namespace {

struct MainState {
    std::mutex mutex;
    std::optional<Bundle> found;     // next to the executable, found on first use
    std::optional<Bundle> override;  // set by a test
    std::atomic<std::uint64_t> generation{0};
};

MainState& state() {
    static MainState s;
    return s;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string executableFolder() {
    // `readlink` writes no terminating zero, so the path is built from the returned length.
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return FileURL(std::string_view(buffer.data(), static_cast<std::size_t>(length)))
        .deletingLastPathComponent()
        .path();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Bundle findMainBundle() {
    const std::string executables = executableFolder();
    std::vector<std::string> candidates;
    if (!executables.empty())
        candidates.push_back(standardizePath(executables + "/../share/brivane"));
    if (const std::string dir = environment("BRIVANE_RESOURCES_DIR"); !dir.empty()) {
        candidates.push_back(standardizePath(dir));
    }
    if (const std::string source = environment("BRIVANE_SOURCE_DIR"); !source.empty()) {
        candidates.push_back(standardizePath(source + "/resources"));
    }
    // Order is priority: the environment variables matter only when the folder beside the
    // executable does not exist.
    for (const std::string& candidate : candidates) {
        if (isFolder(candidate))
            return Bundle(candidate, executables);
    }
    // No resources anywhere: every lookup fails and callers use their built-in defaults.
    return Bundle(candidates.empty() ? std::string() : candidates.front(), executables);
}

// Compares whole segments between slashes, so "icons/../x" is refused while "a..b" passes.
bool isSafeResourceName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    std::size_t start = 0;
    // At the last segment `end` equals the size, so `start` becomes size + 1 and the loop stops.
    // The `<=` also lets the empty segment after a trailing slash be looked at.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

Bundle::Bundle(std::string resourcesPath, std::string executableFolderPath)
    : resourcesPath_(std::move(resourcesPath)),
      executableFolderPath_(std::move(executableFolderPath)) {}

Bundle Bundle::main() {
    MainState& s = state();
    // Held during the search too, so threads that ask at the same time share one result. The
    // bundle is returned as a copy, which a later replacement does not change.
    std::lock_guard lock(s.mutex);
    if (s.override)
        return *s.override;
    if (!s.found)
        s.found = findMainBundle();
    return *s.found;
}

void Bundle::setMainForTesting(std::optional<Bundle> bundle) {
    MainState& s = state();
    std::lock_guard lock(s.mutex);
    s.override = std::move(bundle);
    // Raised after the swap and under the same lock, so a reader that sees the new number and then
    // calls `main()` does not get the bundle from before the swap.
    s.generation.fetch_add(1);
}

std::uint64_t Bundle::mainGeneration() {
    return state().generation.load();
}

std::optional<std::string> Bundle::resourcePath(std::string_view name,
                                                std::string_view extension) const {
    if (resourcesPath_.empty() || !isSafeResourceName(name))
        return std::nullopt;
    // "svg" and ".svg" mean the same: "icons/trash" with either gives <resources>/icons/trash.svg.
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    std::string path = resourcesPath_ + "/" + std::string(name);
    if (!extension.empty())
        path += "." + std::string(extension);
    if (!exists(path))
        return std::nullopt;
    return path;
}

ScopedMainBundle::ScopedMainBundle(Bundle bundle) {
    {
        // The inner block releases the mutex before `setMainForTesting` locks it again; it is not
        // recursive, so holding it would deadlock. Only the override is saved, not the found
        // bundle, so nested objects must end in reverse order to restore the right one.
        MainState& s = state();
        std::lock_guard lock(s.mutex);
        previous_ = s.override;
    }
    Bundle::setMainForTesting(std::move(bundle));
}

ScopedMainBundle::~ScopedMainBundle() {
    Bundle::setMainForTesting(std::move(previous_));
}

}  // namespace brivane::platform
