/*
 * Builds and removes a very deep chain of folders, going down by descriptor so that the steps
 * below the root use names of one part. ScopedDeepTree puts such a chain in a scratch folder and
 * clears it away in its destructor.
 */
#include "support/deep_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace brivane::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void writeFile(int folder, std::size_t bytes) {
    const int fd = ::openat(folder, "f.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot make a file of the deep tree");
    const std::string data(bytes, 'x');
    const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(bytes);
    ::close(fd);
    if (!written)
        fail("cannot write a file of the deep tree");
}

}  // namespace

DeepTree makeDeepTree(const std::string& root, std::size_t depth, std::size_t fileEvery,
                      std::size_t fileBytes) {
    std::filesystem::create_directories(root);
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        fail("cannot open " + root);
    DeepTree tree{depth, 0, 0};
    // Runs depth + 1 times, for the root and each folder below it. The file comes before the depth
    // test, so the last level can have one: depth 4 with a file every 2 levels gives files at 0, 2
    // and 4.
    for (std::size_t level = 0;; ++level) {
        if (fileEvery > 0 && level % fileEvery == 0) {
            writeFile(folder, fileBytes);
            ++tree.files;
            tree.bytes += static_cast<std::int64_t>(fileBytes);
        }
        if (level == depth)
            break;
        if (::mkdirat(folder, "d", 0755) != 0 && errno != EEXIST)
            fail("cannot make a folder of the deep tree");
        // The parent is closed once its child is open, so at most two folders are held at any
        // depth.
        const int child = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        if (child < 0)
            fail("cannot open a folder of the deep tree");
        folder = child;
    }
    ::close(folder);
    return tree;
}

namespace {

std::string scratchFolder() {
    for (const std::string& base :
         {std::string("/dev/shm"), std::filesystem::temp_directory_path().string()}) {
        std::string pattern = base + "/brivane-deep-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            return pattern;
    }
    fail("cannot make a folder for the deep tree");
}

}  // namespace

ScopedDeepTree::ScopedDeepTree(std::size_t depth, std::size_t fileEvery, std::size_t fileBytes)
    : folder_(scratchFolder()), root_(folder_ + "/deep") {
    tree_ = makeDeepTree(root_, depth, fileEvery, fileBytes);
}

ScopedDeepTree::~ScopedDeepTree() {
    // Every level held open, then emptied from the bottom up: no path is looked up whole.
    std::vector<int> levels;
    int at = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (at >= 0) {
        levels.push_back(at);
        at = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // From the deepest level up: only an empty folder can be removed, and the round before has
    // already taken away the d inside this one. At a level without f.bin the first unlink fails,
    // and its result is not looked at.
    for (std::size_t i = levels.size(); i-- > 0;) {
        ::unlinkat(levels[i], "f.bin", 0);
        if (i > 0)
            ::unlinkat(levels[i - 1], "d", AT_REMOVEDIR);
        ::close(levels[i]);
    }
    // With an error code remove_all reports a failed removal instead of throwing, which a
    // destructor must not do.
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

}  // namespace brivane::testing
