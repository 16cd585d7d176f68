// The exact-duplicates scan where the process runs short of file descriptors, and the
// progress texts it sends: for every so many files, whatever stage reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "clutter/clutter_test_files.h"
#include "clutter/duplicates/duplicate_stage_reads.h"
#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/model/file_status.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kChildScope = "BRIVANE_DESCRIPTOR_LIMIT_SCOPE";
constexpr const char* kChildReport = "BRIVANE_DESCRIPTOR_LIMIT_REPORT";

std::size_t exactGroupCount(const ExactDuplicatesResult& result) {
    std::size_t count = 0;
    for (const auto& group : result.groups)
        count += group.kind == ClutterDuplicateKind::exact ? 1 : 0;
    return count;
}

// Of a file already written back to the disk.
void dropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

struct LimitedScan {
    long exactGroups = -1;  // -1: the child reported nothing
    bool truncated = false;
};

// Runs the scan of `root` in a child process, this test binary again with only the
// child's case, its soft descriptor limit lowered to `limit` before it starts.
LimitedScan scanWithDescriptorLimit(const std::string& root, rlim_t limit,
                                    const std::string& reportPath) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=ExactDuplicatesDescriptorLimit.ChildScan";
    std::vector<std::string> environment = {std::string(kChildScope) + "=" + root,
                                            std::string(kChildReport) + "=" + reportPath};
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                               nullptr};
    struct rlimit lowered {};
    ::getrlimit(RLIMIT_NOFILE, &lowered);
    lowered.rlim_cur = limit;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls safe between fork and exec.
        if (::setrlimit(RLIMIT_NOFILE, &lowered) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    LimitedScan scan;
    std::ifstream report(reportPath);
    std::string truncated;
    if (report >> scan.exactGroups >> truncated)
        scan.truncated = truncated == "true";
    return scan;
}

// Only in the child of the case below: scans the folder it is given and writes the number
// of exact groups and whether the result was partial.
TEST(ExactDuplicatesDescriptorLimit, ChildScan) {
    const char* scope = std::getenv(kChildScope);
    const char* reportPath = std::getenv(kChildReport);
    if (!scope || !reportPath)
        GTEST_SKIP() << "runs only as the child of ReadsEveryGroupOrSaysItIsPartial";
    const auto result =
        ExactDuplicatesScanTask({FileURL(scope, true), true}, ClutterCancellationToken::make())
            .scanGroups({});
    std::ofstream report(reportPath, std::ios::trunc);
    report << exactGroupCount(result) << ' ' << (result.truncated ? "true" : "false") << '\n';
}

// Many groups of eight copies, out of the cache so every reader waits on the disk: with
// few descriptors the scan still finds every group, or says its result is partial, and
// never passes a short result off as whole.
TEST(ExactDuplicatesDescriptorLimit, ReadsEveryGroupOrSaysItIsPartial) {
    TempDir dir;
    constexpr int kSmallGroups = 120;  // compared whole at once
    constexpr int kLargeGroups = 30;   // sampled first, their descriptors held between stages
    for (int group = 0; group < kSmallGroups + kLargeGroups; ++group) {
        const std::size_t size = group < kSmallGroups ? 20'000 : 140'000;
        const std::string bytes = testing::patternBytes(size, static_cast<std::uint32_t>(group));
        for (int copy = 0; copy < 8; ++copy) {
            const std::string path =
                dir / ("g" + std::to_string(group) + "/c" + std::to_string(copy) + ".bin");
            testing::writeFileAt(path, bytes);
        }
    }
    ::sync();
    const TempDir reports;
    for (const rlim_t limit : {48, 64, 1024}) {
        SCOPED_TRACE(limit);
        for (const std::string& path : [&] {
                 std::vector<std::string> paths;
                 for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
                     if (entry.is_regular_file())
                         paths.push_back(entry.path());
                 return paths;
             }())
            dropFromCache(path);
        const LimitedScan scan = scanWithDescriptorLimit(
            dir.path(), limit, reports / ("report" + std::to_string(limit)));
        ASSERT_GE(scan.exactGroups, 0);
        EXPECT_TRUE(scan.exactGroups == kSmallGroups + kLargeGroups || scan.truncated)
            << scan.exactGroups << " groups, truncated " << scan.truncated;
        // Enough descriptors for every reader: nothing is left out.
        EXPECT_EQ(scan.exactGroups, kSmallGroups + kLargeGroups);
    }
}

// Restores the soft descriptor limit at the end of a test.
class ScopedDescriptorLimit {
  public:
    explicit ScopedDescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    struct rlimit saved_ {};
};

// Out of descriptors, an open gives back those the scan holds between stages and tries
// again; with none to give back it says it failed for want of one, not because of the file.
TEST(ExactDuplicatesDescriptorLimit, AnOpenOutOfDescriptorsClosesTheHeldOnesAndTriesAgain) {
    TempDir dir;
    const std::string path = testing::writePattern(dir / "a.bin", 20'000, 1);
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    const FileStatus walked = fileStatusFrom(status);
    const DuplicateCandidate candidate{FileURL(path, false), walked.logicalSize, walked.identity,
                                       walked.dates.modifiedAt};

    std::vector<platform::UniqueFd> filler;
    HeldFiles held(3, 3);
    {
        const int highest = [] {
            int fd = 0;
            for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
                fd = std::max(fd, std::stoi(entry.path().filename().string()));
            return fd;
        }();
        ScopedDescriptorLimit limit(static_cast<rlim_t>(highest + 8));
        // Every descriptor the limit leaves taken: three held, the rest filler.
        for (std::size_t file = 0; file < 3; ++file)
            held.keep(file, std::move(openCandidateFile(candidate, nullptr).value));
        ASSERT_EQ(held.held(), 3u);
        for (;;) {
            platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!fd)
                break;
            filler.push_back(std::move(fd));
        }

        const auto withoutHeld = openCandidateFile(candidate, nullptr);
        EXPECT_EQ(withoutHeld.outcome, StageReadOutcome::failed);
        EXPECT_TRUE(withoutHeld.noDescriptor);
        const auto relieved = openCandidateFile(candidate, &held);
        EXPECT_EQ(relieved.outcome, StageReadOutcome::read);
        EXPECT_TRUE(relieved.value);
        EXPECT_EQ(held.held(), 0u);
        // Holds none from then on.
        held.keep(0, std::move(filler.back()));
        filler.pop_back();
        EXPECT_EQ(held.held(), 0u);
    }
    filler.clear();
}

// Progress texts count files: every 50th of the sample stages' (which the smallest files
// skip, being read whole at once; their first read counts instead), every 25th of the
// comparisons', besides every 200th entry of the walk.
struct ProgressCase {
    const char* name;
    int groups;
    int copies;
    std::size_t size;
    std::size_t sizeStep;  // from one group to the next
    int expectedTexts;
};

class ExactDuplicatesProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ExactDuplicatesProgress, GoesForEverySoManyFiles) {
    const ProgressCase& param = GetParam();
    TempDir dir;
    for (int group = 0; group < param.groups; ++group) {
        const std::string bytes =
            testing::patternBytes(param.size + param.sizeStep * static_cast<std::size_t>(group),
                                  static_cast<std::uint32_t>(group + 1));
        for (int copy = 0; copy < param.copies; ++copy)
            testing::writeFileAt(
                dir / ("f" + std::to_string(group) + "_" + std::to_string(copy) + ".bin"), bytes);
    }
    std::mutex lock;
    int texts = 0;
    const auto result =
        ExactDuplicatesScanTask({FileURL(dir.path(), true), true}, ClutterCancellationToken::make())
            .scanGroups([&](const std::string&) {
                std::lock_guard guard(lock);
                ++texts;
            });
    EXPECT_EQ(exactGroupCount(result), static_cast<std::size_t>(param.groups));
    EXPECT_EQ(texts, param.expectedTexts);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ExactDuplicatesProgress,
    ::testing::Values(
        // 600 files: 3 of the walk, 12 of their first read, 24 of the comparisons.
        ProgressCase{"PairsOfSmallFilesEachOfItsOwnSize", 300, 2, 20'000, 1, 3 + 12 + 24},
        // The same of one size: 12 each of the first block and the sample, 24 compared.
        ProgressCase{"PairsOfSmallFilesOfOneSize", 300, 2, 20'000, 0, 3 + 12 + 12 + 24},
        // 60 files: 2 each of the head and tail stages, 3 of the comparisons.
        ProgressCase{"GroupsOfSixLargerFiles", 10, 6, 140'000, 0, 2 + 2 + 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivane
