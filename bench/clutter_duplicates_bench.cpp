// The exact-duplicates benchmark's program, used by clutter_duplicates_bench.sh.
//
//   clutter_duplicates_bench scan <corpus folder> [truth file]
//       Runs the exact-duplicates task once and prints one line: wall and user CPU
//       seconds of the scan, the peak resident memory of the process, the groups and,
//       with a truth file, how they compare with it. Groups are compared as sets of files
//       (device and inode), so a hard link counts as the file it names. Exits 1 when the
//       groups differ from the truth.
//   clutter_duplicates_bench evict <corpus folder>
//       Drops every file's pages from the page cache (posix_fadvise DONTNEED, file by
//       file: the rest of the machine's cache stays) and prints how many pages stayed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clutter/duplicates/exact_duplicates_scan_task.h"

namespace {

namespace fs = std::filesystem;

using FileId = std::pair<std::uint64_t, std::uint64_t>;
using Group = std::set<FileId>;

FileId idOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        std::perror(path.c_str());
        return {0, 0};
    }
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

int scan(const std::string& corpus, const char* truthPath) {
    using namespace brivane;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const ExactDuplicatesScanTask task({platform::FileURL(corpus, true), true},
                                       ClutterCancellationToken::make());
    const ExactDuplicatesResult result = task.scanGroups({});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);

    std::set<Group> found;
    std::size_t suspicious = 0;
    for (const ClutterDuplicateGroup& group : result.groups) {
        if (group.kind != ClutterDuplicateKind::exact) {
            ++suspicious;
            continue;
        }
        Group members;
        for (const ClutterDuplicateItem& item : group.items)
            members.insert(idOf(item.url.path()));
        found.insert(members);
    }
    std::printf("wall=%.3f user=%.3f sys=%.3f maxrss_kib=%ld exact=%zu suspicious=%zu truncated=%s",
                wall, seconds(after.ru_utime) - seconds(before.ru_utime),
                seconds(after.ru_stime) - seconds(before.ru_stime), after.ru_maxrss, found.size(),
                suspicious, result.truncated ? "true" : "false");
    if (!truthPath) {
        std::printf("\n");
        return 0;
    }
    std::set<Group> truth;
    std::ifstream in(truthPath);
    for (std::string line; std::getline(in, line);) {
        Group group;
        std::istringstream fields(line);
        for (std::string path; std::getline(fields, path, '\t');)
            group.insert(idOf(path));
        truth.insert(group);
    }
    std::size_t missing = 0, extra = 0;
    for (const Group& group : truth)
        missing += found.contains(group) ? 0 : 1;
    for (const Group& group : found)
        extra += truth.contains(group) ? 0 : 1;
    std::printf(" true=%zu missing=%zu false=%zu groups=%s\n", truth.size(), missing, extra,
                missing == 0 && extra == 0 ? "equal" : "differ");
    return missing == 0 && extra == 0 ? 0 : 1;
}

int evict(const std::string& corpus) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t files = 0, pages = 0, stayed = 0;
    std::vector<unsigned char> resident;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        struct stat status {};
        ::fstat(fd, &status);
        const auto size = static_cast<std::size_t>(status.st_size);
        if (size > 0) {
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                resident.assign((size + page - 1) / page, 0);
                if (::mincore(map, size, resident.data()) == 0) {
                    for (const unsigned char flag : resident)
                        stayed += flag & 1;
                }
                pages += resident.size();
                ::munmap(map, size);
            }
        }
        ::close(fd);
        ++files;
    }
    std::printf("evicted files=%zu pages=%zu stayed=%zu\n", files, pages, stayed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scan" && argc >= 3)
        return scan(argv[2], argc > 3 ? argv[3] : nullptr);
    if (mode == "evict" && argc == 3)
        return evict(argv[2]);
    std::fprintf(stderr,
                 "usage: %s scan <corpus folder> [truth file]\n       %s evict <corpus folder>\n",
                 argv[0], argv[0]);
    return 2;
}
