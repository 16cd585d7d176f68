// The exact-duplicates benchmark's program, used by clutter_duplicates_bench.sh.
//
//   clutter_duplicates_bench scan <corpus folder> [groups file]
//       Runs the exact-duplicates task once and prints one line: wall and user CPU
//       seconds of the scan, the peak resident memory of the process, the number of
//       groups and whether the result is partial. With a groups file it writes the
//       exact groups there as the peers do: one path a line, a blank line after each group.
//   clutter_duplicates_bench check <truth file> <groups file>
//       Compares groups written by any of the tools with the truth and prints
//       "true=N missing=N false=N groups=equal|differ". Groups are compared as sets of
//       files (device and inode), so a hard link counts as the file it names, and a
//       "group" of one file under several names is no group. Exits 1 when they differ.
//   clutter_duplicates_bench evict <corpus folder> [every N]
//       Drops the pages of every file (or of every Nth file, only its first 4 KiB) from
//       the page cache with posix_fadvise DONTNEED, file by file: the rest of the
//       machine's cache stays. Prints how many pages stayed.
//   clutter_duplicates_bench resident <corpus folder>
//       Prints the share of the corpus's pages in the page cache.
//   clutter_duplicates_bench measure <line file> <command> [arguments]
//       Runs the command and writes one line to the line file: its wall, user and system
//       seconds, and what it read: MiB from the disk, MiB through read calls and the
//       number of read calls. The counts do not depend on the machine's load.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Groups in the peers' format: paths a line, a blank line after each group.
std::set<Group> readGroups(const char* path, std::size_t* singleFileGroups) {
    std::set<Group> groups;
    std::ifstream in(path);
    Group group;
    const auto close = [&] {
        if (group.size() >= 2)
            groups.insert(group);
        else if (!group.empty() && singleFileGroups)
            ++*singleFileGroups;
        group.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            close();
        else
            group.insert(idOf(line));
    }
    close();
    return groups;
}

int check(const char* truthPath, const char* groupsPath) {
    std::set<Group> truth;
    std::ifstream in(truthPath);
    for (std::string line; std::getline(in, line);) {
        Group group;
        std::istringstream fields(line);
        for (std::string path; std::getline(fields, path, '\t');)
            group.insert(idOf(path));
        truth.insert(group);
    }
    std::size_t linked = 0;
    const std::set<Group> found = readGroups(groupsPath, &linked);
    std::size_t missing = 0, extra = 0;
    for (const Group& group : truth)
        missing += found.contains(group) ? 0 : 1;
    for (const Group& group : found)
        extra += truth.contains(group) ? 0 : 1;
    std::printf("true=%zu missing=%zu false=%zu linked_only=%zu groups=%s\n", truth.size(), missing,
                extra, linked, missing == 0 && extra == 0 ? "equal" : "differ");
    return missing == 0 && extra == 0 ? 0 : 1;
}

int scan(const std::string& corpus, const char* groupsPath) {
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

    std::size_t exact = 0, suspicious = 0;
    std::FILE* out = groupsPath ? std::fopen(groupsPath, "w") : nullptr;
    for (const ClutterDuplicateGroup& group : result.groups) {
        if (group.kind != ClutterDuplicateKind::exact) {
            ++suspicious;
            continue;
        }
        ++exact;
        if (!out)
            continue;
        for (const ClutterDuplicateItem& item : group.items)
            std::fprintf(out, "%s\n", item.url.path().c_str());
        std::fputs("\n", out);
    }
    if (out)
        std::fclose(out);
    std::printf(
        "wall=%.3f user=%.3f sys=%.3f maxrss_kib=%ld exact=%zu suspicious=%zu truncated=%s\n", wall,
        seconds(after.ru_utime) - seconds(before.ru_utime),
        seconds(after.ru_stime) - seconds(before.ru_stime), after.ru_maxrss, exact, suspicious,
        result.truncated ? "true" : "false");
    return 0;
}

// Calls `visit` with an open descriptor and the size of every regular file, in walk order.
template <typename Visit>
void forEachFile(const std::string& corpus, const Visit& visit) {
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat status {};
        ::fstat(fd, &status);
        visit(fd, static_cast<std::size_t>(status.st_size));
        ::close(fd);
    }
}

// Pages of the file in the page cache, and all its pages.
std::pair<std::size_t, std::size_t> residentPages(int fd, std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (size == 0)
        return {0, 0};
    std::vector<unsigned char> resident((size + page - 1) / page, 0);
    std::size_t cached = 0;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
        if (::mincore(map, size, resident.data()) == 0) {
            for (const unsigned char flag : resident)
                cached += flag & 1;
        }
        ::munmap(map, size);
    }
    return {cached, resident.size()};
}

int resident(const std::string& corpus) {
    std::size_t cached = 0, pages = 0;
    forEachFile(corpus, [&](int fd, std::size_t size) {
        const auto [in, all] = residentPages(fd, size);
        cached += in;
        pages += all;
    });
    std::printf("resident=%.1f%% pages=%zu cached=%zu\n",
                pages ? 100.0 * static_cast<double>(cached) / static_cast<double>(pages) : 0.0,
                pages, cached);
    return 0;
}

int evict(const std::string& corpus, std::size_t every) {
    std::size_t files = 0, pages = 0, stayed = 0;
    forEachFile(corpus, [&](int fd, std::size_t size) {
        if (every > 1) {
            if (files++ % every == 0)
                ::posix_fadvise(fd, 0, 4096, POSIX_FADV_DONTNEED);
            return;
        }
        ++files;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        const auto [in, all] = residentPages(fd, size);
        stayed += in;
        pages += all;
    });
    std::printf("evicted files=%zu pages=%zu stayed=%zu\n", files, pages, stayed);
    return 0;
}

// A field of /proc/<pid>/io, read while the finished child waits to be reaped.
long long ioField(const std::string& io, const char* name) {
    const std::size_t at = io.find(std::string(name) + ": ");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + std::strlen(name) + 2);
}

int measure(const char* linePath, char** command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(command[0], command);
        std::perror(command[0]);
        ::_exit(127);
    }
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string io;
    {
        std::ifstream in("/proc/" + std::to_string(child) + "/io");
        io.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::FILE* out = std::fopen(linePath, "w");
    if (!out) {
        std::perror(linePath);
        return 1;
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    std::fprintf(out, "%.3f %.3f %.3f %.1f %.1f %lld\n", wall, seconds(usage.ru_utime),
                 seconds(usage.ru_stime), static_cast<double>(ioField(io, "read_bytes")) / kMiB,
                 static_cast<double>(ioField(io, "rchar")) / kMiB, ioField(io, "syscr"));
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scan" && argc >= 3)
        return scan(argv[2], argc > 3 ? argv[3] : nullptr);
    if (mode == "check" && argc == 4)
        return check(argv[2], argv[3]);
    if (mode == "evict" && (argc == 3 || argc == 4))
        return evict(argv[2], argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1);
    if (mode == "resident" && argc == 3)
        return resident(argv[2]);
    if (mode == "measure" && argc >= 4)
        return measure(argv[2], argv + 3);
    std::fprintf(stderr,
                 "usage: %s scan <corpus folder> [groups file]\n"
                 "       %s check <truth file> <groups file>\n"
                 "       %s evict <corpus folder> [every N]\n"
                 "       %s resident <corpus folder>\n"
                 "       %s measure <line file> <command> [arguments]\n",
                 argv[0], argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
