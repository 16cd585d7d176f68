// Runs the exact-duplicates task once over a corpus made by clutter_duplicates_corpus and
// compares its exact groups with the corpus's truth. Groups are compared as sets of
// files (device and inode), so a hard link counts as the file it names.
//
//   clutter_duplicates_bench <corpus folder> [truth file]
//
// Prints the time of the run and, with a truth file, the comparison; exits 1 when the
// groups differ. Without one it only scans, as the timed runs do.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clutter/duplicates/exact_duplicates_scan_task.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    using namespace brivane;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [truth file]\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const ExactDuplicatesScanTask task({platform::FileURL(argv[1], true), true},
                                       ClutterCancellationToken::make());
    const ExactDuplicatesResult result = task.scanGroups({});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (argc < 3) {
        std::printf("brivane seconds=%.3f groups=%zu\n", seconds, result.groups.size());
        return 0;
    }

    std::set<Group> truth;
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
        Group group;
        std::istringstream fields(line);
        for (std::string path; std::getline(fields, path, '\t');)
            group.insert(idOf(path));
        truth.insert(group);
    }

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
    std::size_t missing = 0, extra = 0;
    for (const Group& group : truth)
        missing += found.contains(group) ? 0 : 1;
    for (const Group& group : found)
        extra += truth.contains(group) ? 0 : 1;
    std::printf(
        "brivane seconds=%.3f true=%zu found=%zu missing=%zu false=%zu suspicious=%zu "
        "truncated=%s groups=%s\n",
        seconds, truth.size(), found.size(), missing, extra, suspicious,
        result.truncated ? "true" : "false", missing == 0 && extra == 0 ? "equal" : "differ");
    return missing == 0 && extra == 0 ? 0 : 1;
}
