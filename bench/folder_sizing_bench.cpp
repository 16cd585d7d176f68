// Sizes a generated tree (about 200,000 files in 20,000 folders, with sparse files and
// hard links) with DefaultFilesystemAdapter and with `du -s -B1`, in the same run, and
// prints both times and their ratio. The tree lives in a temporary folder that is
// removed afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/locations.h"
#include "platform/process/process_runner.h"
#include "scan/filesystem_adapter.h"
#include "scan/path_size_cache.h"
#include "temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only the inner folders hold files, so the tree has 100 x 199 x 10 = 199,000 file names; the
// group folders hold nothing but folders.
constexpr int kGroups = 100;
constexpr int kFoldersPerGroup = 199;  // 100 + 100 x 199 = 20,000 folders
constexpr int kFilesPerFolder = 10;
constexpr int kRounds = 5;
constexpr const char* kDu = "/usr/bin/du";

// Sparse files and hard links are counted in files as well, so the last two are parts of that
// number, not additions to it.
struct TreeStats {
    int folders = 0;
    int files = 0;
    int sparseFiles = 0;
    int hardLinks = 0;
};

// Writes the first size bytes of buffer, so size must not exceed the buffer's length. Size 0 skips
// the write and leaves an empty file. A short write counts as a failure and ends the process,
// since a tree with missing data would make the figures meaningless.
void writeFile(const std::string& path, const std::string& buffer, std::size_t size) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || (size > 0 && ::write(fd, buffer.data(), size) != static_cast<ssize_t>(size))) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// Writes one 4,096-byte piece at 2 MiB, then extends the file to 4 MiB, which leaves holes before
// and after the piece. Where the filesystem supports holes, the file's length is far larger than
// the space it takes. The buffer must hold at least 4,096 bytes.
void writeSparseFile(const std::string& path, const std::string& buffer) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    constexpr off_t kLogicalSize = 4 * 1024 * 1024;
    if (fd < 0 || ::pwrite(fd, buffer.data(), 4096, kLogicalSize / 2) != 4096 ||
        ::ftruncate(fd, kLogicalSize) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// The root must exist already, because create_directory makes one level only. Nothing here is
// random, so each run builds the same names, sizes and links.
TreeStats generateTree(const std::string& root) {
    TreeStats stats;
    const std::string buffer(16 * 1024, 'b');
    std::string previousFolderFile;
    // Runs on across folders and groups, so the choices below are spread over the whole tree
    // rather than repeated in each folder.
    long fileIndex = 0;
    for (int g = 0; g < kGroups; ++g) {
        const std::string group = root + "/g" + std::to_string(g);
        fs::create_directory(group);
        ++stats.folders;
        for (int d = 0; d < kFoldersPerGroup; ++d) {
            const std::string folder = group + "/d" + std::to_string(d);
            fs::create_directory(folder);
            ++stats.folders;
            std::string firstFile;
            for (int f = 0; f < kFilesPerFolder; ++f, ++fileIndex) {
                const std::string file = folder + "/file" + std::to_string(f) + ".dat";
                // Tested before the sparse case, so an index that fits both becomes a link: 1649
                // is 97 x 17 and also leaves 49 when divided by 50. Index 49 is file9 of the fifth
                // folder and links to file0 of the fourth.
                if (fileIndex % 50 == 49 && !previousFolderFile.empty()) {
                    fs::create_hard_link(previousFolderFile, file);
                    ++stats.hardLinks;
                } else if (fileIndex % 97 == 0) {
                    writeSparseFile(file, buffer);
                    ++stats.sparseFiles;
                } else {
                    // The remainder is at most 16,383, which stays within the 16 KiB buffer. Index
                    // 1 gives 7,919 bytes, index 2 gives 15,838 and index 3 wraps to 7,373; index
                    // 16,384 gives an empty file.
                    writeFile(file, buffer, static_cast<std::size_t>((fileIndex * 7919) % 16384));
                }
                ++stats.files;
                if (f == 0)
                    firstFile = file;
            }
            // Set only once the folder is full, so a hard link joins two different folders and a
            // walk has to recognise the file across them.
            previousFolderFile = firstFile;
        }
    }
    return stats;
}

std::int64_t runDu(const std::string& root) {
    brivane::platform::ProcessRequest request;
    request.executable = kDu;
    request.arguments = {"-s", "-B1", "--", root};
    request.environment = brivane::platform::minimalEnvironment();
    request.timeout = std::chrono::minutes(10);
    const auto result = brivane::platform::PosixProcessRunner().run(request);
    if (!result.exitedWith(0)) {
        std::fprintf(stderr, "du failed: %s\n", result.standardError.c_str());
        std::exit(1);
    }
    // du prints the total, a tab and the path; atoll stops at the tab. With -B1 the total is in
    // bytes.
    return std::atoll(result.standardOutput.c_str());
}

brivane::DirectoryMeasurement measure(const std::string& root) {
    // A fresh cache each time: the walk itself is what is timed.
    brivane::PathSizeCache cache;
    brivane::DefaultFilesystemAdapter adapter(cache);
    return adapter.measureSize(root, brivane::ScanOptions{41});
}

}  // namespace

int main() {
    if (::access(kDu, X_OK) != 0) {
        std::fprintf(stderr, "%s is missing\n", kDu);
        return 1;
    }
    brivane::bench::TemporaryTree tree("brivane-bench");
    const auto generationStart = Clock::now();
    const TreeStats stats = generateTree(tree.path());
    std::printf("tree: %d folders, %d files (%d sparse, %d hard links) in %.1fs\n", stats.folders,
                stats.files, stats.sparseFiles, stats.hardLinks,
                std::chrono::duration<double>(Clock::now() - generationStart).count());

    // One untimed pass of each so both read a warm cache.
    const brivane::DirectoryMeasurement warm = measure(tree.path());
    const std::int64_t duBytes = runDu(tree.path());

    std::vector<double> adapterSeconds;
    std::vector<double> duSeconds;
    // The two take turns within each round, so a slow change in the machine's load touches both.
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        const auto measured = measure(tree.path());
        adapterSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // Checked after the time is taken, so the comparison isn't counted. The tree doesn't
        // change between rounds, so a different result makes the times worthless.
        if (measured != warm) {
            std::fprintf(stderr, "measurements differ between rounds\n");
            return 1;
        }
        start = Clock::now();
        // Only the time matters here, and it includes starting the du process.
        runDu(tree.path());
        duSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }

    const double adapterTime = brivane::bench::medianOf(adapterSeconds);
    const double duTime = brivane::bench::medianOf(duSeconds);
    std::printf("DefaultFilesystemAdapter: %lld bytes, %lld files, strategy %s\n",
                static_cast<long long>(warm.bytes), static_cast<long long>(warm.itemCount),
                std::string(brivane::measurementStrategyName(warm.strategy)).c_str());
    std::printf("du -s -B1:                %lld bytes (folders' own blocks in, hard links once)\n",
                static_cast<long long>(duBytes));
    // A ratio below 1 means the adapter was faster.
    std::printf("median of %d rounds: adapter %.3fs, du %.3fs, ratio adapter/du %.2f\n", kRounds,
                adapterTime, duTime, adapterTime / duTime);
    return 0;
}
