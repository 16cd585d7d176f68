// The candidate walk lists folders on several threads and judges entries one at a time;
// it must take the same files, and stop at the same entry under any cap, as a plain walk
// that judges every entry by its whole path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <unordered_set>

#include "clutter/clutter_test_files.h"
#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/duplicates/file_content_type.h"
#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_walk.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::ScopedHome;
namespace fs = std::filesystem;

struct Walked {
    std::vector<std::pair<std::string, std::int64_t>> candidates;
    bool whole = true;
    bool operator==(const Walked&) const = default;
};

// The plain walk: one thread, every entry judged by its whole path.
Walked plainCandidates(const ClutterScanScope& scope, std::int64_t cap) {
    Walked walked;
    struct IdentityHash {
        std::size_t operator()(const FileIdentity& id) const noexcept {
            return std::hash<std::uint64_t>{}(id.inode ^ id.device);
        }
    };
    std::unordered_set<FileIdentity, IdentityHash> taken;
    std::int64_t handled = 0;
    walkClutterScope(scope, [&](const ClutterWalkEntry& entry) {
        if (handled >= cap) {
            walked.whole = false;
            return ClutterWalkAction::stop;
        }
        if (isExcludedFromClutterScan(entry.url))
            return ClutterWalkAction::skipDescendants;
        ++handled;
        const auto& status = entry.status;
        if (!status || status->isDirectory || status->isSymbolicLink)
            return ClutterWalkAction::proceed;
        if (!taken.insert(status->identity).second)
            return ClutterWalkAction::proceed;
        if (!status->isRegularFile || status->logicalSize < 16'384)
            return ClutterWalkAction::proceed;
        if (isDeveloperArtifact(entry.url) && !isUserContentType(entry.url))
            return ClutterWalkAction::proceed;
        walked.candidates.emplace_back(entry.url.path(), status->logicalSize);
        return ClutterWalkAction::proceed;
    });
    return walked;
}

Walked taskCandidates(const ClutterScanScope& scope, std::int64_t cap, std::size_t listers) {
    ExactDuplicatesLimits limits;
    limits.walkEntryCap = cap;
    limits.walkListers = listers;
    const ExactDuplicatesScanTask task(scope, ClutterCancellationToken::make(), limits);
    std::vector<DuplicateCandidate> candidates;
    Walked walked;
    walked.whole = task.collectSizeCandidates(candidates, {},
                                              platform::monotonicNow() + std::chrono::hours(1));
    for (const DuplicateCandidate& candidate : candidates)
        walked.candidates.emplace_back(candidate.url.path(), candidate.size);
    return walked;
}

// A home with every kind of place and entry the walk treats apart.
void makeHome(const ScopedHome& home) {
    const auto file = [&](const std::string& relative, std::size_t size = 20'000) {
        return testing::writePattern(home.dir() / relative, size, 1);
    };
    file("Library/Caches/cached.bin");
    file("Library2/kept.bin");
    file("go/pkg/mod/module.bin");
    file("go/pkgs/kept.bin");
    file("go/src/kept.bin");
    file("src/node_modules/lib/a.bin");
    file("src/node_modules2/kept.bin");
    file("Code/vendor/x.bin");
    file("Code/Vendor/x.bin");
    file("Downloads/Tool.app/Contents/big.bin");
    file("Downloads/Thing.BUNDLE/big.bin");
    file("Downloads/Shots.photoslibrary/big.bin");  // a package: never entered
    file("Downloads/report.pdf");
    file("Downloads/small.pdf", 16'383);
    file("Downloads/edge.pdf", 16'384);
    file(".hidden/secret.bin");
    file("Documents/.dotfile.bin");
    file("Documents/app.min.css");
    file("Documents/style.css");
    file("Documents/code.ts");
    std::string stream = testing::patternBytes(20'002, 2);
    stream[0] = stream[188] = 0x47;
    testing::writeFileAt(home.dir() / "Documents/clip.ts", stream);
    // One file under a developer's name first and a user's name later: taken by neither.
    const std::string code = file("Links/a.js");
    fs::create_hard_link(code, home.dir() / "Links/b.bin");
    // One file under two user names: taken once, by the first.
    const std::string photo = file("Links/c.jpg");
    fs::create_hard_link(photo, home.dir() / "Links/d.jpg");
    fs::create_symlink(photo, home.dir() / "Links/e.jpg");
    fs::create_directory_symlink(home.dir() / "Documents", home.dir() / "Links/docs");
    for (int i = 0; i < 30; ++i)
        file("Many/f" + std::to_string(100 + i) + ".bin", 16'384 + static_cast<std::size_t>(i));
}

TEST(ExactDuplicatesWalk, TakesAndCutsLikeThePlainWalkUnderEveryCap) {
    ScopedHome home;
    makeHome(home);
    const ClutterScanScope scope{FileURL(home.path(), true), true};
    const Walked all = plainCandidates(scope, 200'000);
    ASSERT_TRUE(all.whole);
    // Sanity: the cases above reach the walk as intended.
    std::set<std::string> names;
    for (const auto& [path, size] : all.candidates)
        names.insert(path.substr(home.path().size() + 1));
    for (const char* taken : {"Library2/kept.bin", "go/pkgs/kept.bin", "Code/Vendor/x.bin",
                              "Downloads/report.pdf", "Downloads/edge.pdf", "Documents/style.css",
                              "Documents/clip.ts", "Links/c.jpg", "src/node_modules2/kept.bin"})
        EXPECT_TRUE(names.contains(taken)) << taken;
    for (const char* left :
         {"Library/Caches/cached.bin", "go/pkg/mod/module.bin", "Code/vendor/x.bin",
          "Downloads/Tool.app/Contents/big.bin", "Downloads/small.pdf", "Documents/code.ts",
          "Links/b.bin", "Links/d.jpg", "Documents/app.min.css"})
        EXPECT_FALSE(names.contains(left)) << left;

    // The entries the walk handles: the smallest cap that cuts nothing.
    std::int64_t entries = 0;
    while (!plainCandidates(scope, entries).whole)
        ++entries;
    EXPECT_GE(entries, 60);
    for (const std::size_t listers : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(listers) + " listers");
        // Every cap from none to past the last entry; the cap is tested at the entry after
        // the last one handled, excluded or not.
        for (std::int64_t cap = 0; cap <= entries + 1; ++cap)
            ASSERT_EQ(taskCandidates(scope, cap, listers), plainCandidates(scope, cap))
                << "cap " << cap;
    }
}

TEST(ExactDuplicatesWalk, ARootInsideAnExcludedPlaceOrADirectScopeLikeThePlainWalk) {
    ScopedHome home;
    makeHome(home);
    for (const ClutterScanScope& scope : {
             ClutterScanScope{FileURL(home.path() + "/Library", true), true},
             ClutterScanScope{FileURL(home.path() + "/src/node_modules", true), true},
             ClutterScanScope{FileURL(home.path() + "/Downloads/Tool.app", true), true},
             ClutterScanScope{FileURL(home.path() + "/Many", true), false},
             ClutterScanScope{FileURL(home.path() + "/Links", true), false},
         }) {
        SCOPED_TRACE(scope.root.path());
        for (const std::int64_t cap : {3, 200'000})
            EXPECT_EQ(taskCandidates(scope, cap, 2), plainCandidates(scope, cap));
    }
    EXPECT_TRUE(
        plainCandidates({FileURL(home.path() + "/Library", true), true}, 9).candidates.empty());
}

}  // namespace
}  // namespace brivane
