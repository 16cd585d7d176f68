// Every caller of the tree walk over one fixture of links, hard links, hidden and
// package folders, an unreadable folder and (where the test may mount one) another file
// system: what each reports, with the files each counts named.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "applications/engine/measuring_resource_size_provider.h"
#include "clutter/model/clutter_walk.h"
#include "helper/apps/apps_directory_measurement.h"
#include "performance/scan/performance_mail_preflight_snapshot.h"
#include "platform/process/process_runner.h"
#include "scan/file_size.h"
#include "scan/filesystem_adapter.h"
#include "scan/path_size_cache.h"
#include "scan/scan_read_record.h"
#include "support/fixture_tree.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::FixtureTree;

// Files of the fixture by name, with sizes told apart.
const std::map<std::string, std::uint64_t> kFiles = {
    {"a.bin", 10'000},
    {"sub/b.bin", 70'000},
    {"sub/deeper/c.bin", 5'000},
    {"hard1.bin", 30'000},
    {".hidden/h.bin", 20'000},
    {".dotfile", 1'000},
    {"Thing.app/Contents/x.bin", 40'000},
    {"node_modules/n.bin", 8'000},
    {"locked/l.bin", 50'000},
    {"V10/MailData/Envelope Index", 3'000},
    {"V9/MailData/Envelope Index", 2'000},
};
// Another name of hard1.bin.
constexpr const char* kHardLink = "sub/hard2.bin";
// On the mounted file system.
const std::map<std::string, std::uint64_t> kMountedFiles = {
    {"mnt/m.bin", 60'000},
    {"mnt/V99/MailData/Envelope Index", 4'000},
};

// The folder the fixture is made in: the Mail folder of a home of its own, so the Mail
// probe looks at it too; every folder above it open to the user the walks run as.
class TreeMeasureFixture {
  public:
    TreeMeasureFixture() : tree_(home_.path() + "/Library/Mail") {
        ::chmod(home_.path().c_str(), 0755);
        ::chmod((home_.path() + "/Library").c_str(), 0755);
        for (const auto& [name, size] : kFiles)
            tree_.file(name).size(size);
        tree_.hardLink(kHardLink, "hard1.bin");
        tree_.symlink("linkToSub", "sub");
        tree_.symlink("linkToFile", "a.bin");
        tree_.symlink("dangling", "missing");
        tree_.folder("locked").mode(0);
    }
    ~TreeMeasureFixture() {
        if (mounted_)
            ::umount2(tree_.path("mnt").c_str(), MNT_DETACH);
    }

    // A small tmpfs at mnt/ holding kMountedFiles; the reason when it cannot be made.
    std::string mount() {
        tree_.folder("mnt");
        if (::mount("brivane-test", tree_.path("mnt").c_str(), "tmpfs", 0, "size=4m,mode=0755") !=
            0)
            return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        mounted_ = true;
        for (const auto& [name, size] : kMountedFiles)
            tree_.file(name).size(size);
        return {};
    }

    const std::string& root() const { return tree_.root(); }
    const FixtureTree& tree() const { return tree_; }

  private:
    testing::ScopedHome home_;
    FixtureTree tree_;
    bool mounted_ = false;
};

std::string relativeTo(const std::string& root, const std::string& path) {
    return path.starts_with(root + "/") ? path.substr(root.size() + 1) : path;
}

// One line per caller: its figures, then the relative names of the regular files it
// counted where it tells them.
std::string callerFigures(const std::string& root) {
    std::ostringstream out;

    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    for (const auto& [label, options] : {std::pair{"measureSize", ScanOptions(41)},
                                         std::pair{"measureSizeCrossing", ScanOptions(57)},
                                         std::pair{"measureSizeHiddenFolders", ScanOptions(43)}}) {
        PathSizeCache ownCache;  // each measurement walks
        const DirectoryMeasurement measured =
            DefaultFilesystemAdapter(ownCache).measureSize(root, options);
        out << label << " bytes=" << measured.bytes << " items=" << measured.itemCount
            << " strategy=" << measurementStrategyName(measured.strategy)
            << " timedOut=" << measured.timedOut << "\n";
    }
    {
        std::int64_t bytes = 0;
        std::set<std::string> names;
        for (const FilesystemFileSnapshot& file : adapter.listFiles(root, ScanOptions(41))) {
            bytes += file.size;
            names.insert(relativeTo(root, file.path));
        }
        out << "listFiles bytes=" << bytes << " files=" << names.size() << "\n";
    }
    {
        std::int64_t bytes = 0;
        std::set<std::string> names;
        for (const FilesystemFileSnapshot& file :
             adapter.listFilesWithEnumerator(root, ScanOptions(10), std::nullopt, {})) {
            bytes += file.size;
            names.insert(relativeTo(root, file.path));
        }
        out << "listFilesWithEnumerator bytes=" << bytes << " files=" << names.size() << "\n";
    }
    out << "legacyDirectorySize bytes=" << legacyDirectorySize(root) << "\n";
    {
        std::int64_t bytes = 0;
        std::int64_t entries = 0;
        std::int64_t files = 0;
        walkClutterScope({platform::FileURL(root, true), true}, [&](const ClutterWalkEntry& entry) {
            ++entries;
            if (entry.status && entry.status->isRegularFile) {
                ++files;
                bytes += entry.status->allocatedSize;
            }
            return ClutterWalkAction::proceed;
        });
        out << "clutterWalk bytes=" << bytes << " files=" << files << " entries=" << entries
            << "\n";
    }
    {
        const AppsDirectoryMeasurementResult measured = AppsDirectoryMeasurer{}.measure(root);
        if (measured.measurement)
            out << "helperMeasure bytes=" << measured.measurement->totalSize
                << " files=" << measured.measurement->itemCount << "\n";
        else
            out << "helperMeasure failed\n";
    }
    {
        const ResourceSizeMeasurement measured = MeasuringResourceSizeProvider::measure(root);
        out << "resourceSize bytes=" << measured.bytes << " entries=" << measured.entries
            << " stoppedEarly=" << measured.stoppedEarly << "\n";
    }
    {
        const PerformanceMailPreflightSnapshot snapshot = PerformanceMailPreflightSnapshot::probe();
        out << "mailPreflight index="
            << (snapshot.envelopeIndexPath ? relativeTo(root, *snapshot.envelopeIndexPath) : "none")
            << " bytes=" << snapshot.databaseBytes << "\n";
    }
    return out.str();
}

std::string readText(const platform::FolderTreeWalkResult& read) {
    return std::string("end=") + platform::folderTreeWalkEndName(read.end) +
           " unreadable=" + std::to_string(read.unreadableFolders);
}

// One line per caller: how its walk ended and what it could not read, as it tells it.
std::string callerReads(const std::string& root) {
    std::ostringstream out;
    {
        PathSizeCache cache;
        out << "measureSize "
            << readText(DefaultFilesystemAdapter(cache).measureSize(root, ScanOptions(41)).read)
            << "\n";
    }
    {
        // The listing tells its scan's record.
        const auto record = std::make_shared<ScanReadRecord>();
        const ScopedScanReadRecord installed(record);
        PathSizeCache cache;
        DefaultFilesystemAdapter(cache).listFiles(root, ScanOptions(41));
        out << "listFiles " << readText(record->result()) << "\n";
    }
    {
        platform::FolderTreeWalkResult read;
        legacyDirectorySize(root, {}, &read);
        out << "legacyDirectorySize " << readText(read) << "\n";
    }
    out << "clutterWalk "
        << readText(
               walkClutterScope({platform::FileURL(root, true), true},
                                [](const ClutterWalkEntry&) { return ClutterWalkAction::proceed; }))
        << "\n";
    {
        const AppsDirectoryMeasurementResult measured = AppsDirectoryMeasurer{}.measure(root);
        out << "helperMeasure " << (measured.measurement ? "measured" : measured.errorDescription)
            << "\n";
    }
    out << "resourceSize stoppedEarly=" << MeasuringResourceSizeProvider::measure(root).stoppedEarly
        << "\n";
    return out.str();
}

// What each caller printed, by caller.
std::map<std::string, std::string> byCaller(const std::string& output) {
    std::map<std::string, std::string> figures;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        figures[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return figures;
}

// The figures each caller reported, by caller.
std::map<std::string, std::string> figuresAsUnprivileged(const std::string& root) {
    const testing::ForkedChildResult child = testing::runInForkedChild(
        {testing::kNobody, std::nullopt, std::nullopt}, [&] { return callerFigures(root); });
    EXPECT_TRUE(child.exitedNormally) << child.output;
    return byCaller(child.output);
}

struct CallerCase {
    std::string caller;
    // The regular files (of every readable one, the hard link's second name too) that it
    // leaves out.
    std::set<std::string> leftOut;
    // Whether it walks into the file system mounted inside.
    bool crossesMounts = false;
    // The figures, with %B for the bytes of the files counted, %N for their number and
    // %E for the entries visited.
    std::string figures;
    std::int64_t entries = 0;
    std::int64_t entriesWithMount = 0;
};

const std::string kPackageFile = "Thing.app/Contents/x.bin";
const std::string kHiddenFile = ".hidden/h.bin";
const std::string kDotFile = ".dotfile";

const std::vector<CallerCase> kCallerCases = {
    {"measureSize", {kPackageFile}, false, "bytes=%B items=%N strategy=fts timedOut=0"},
    {"measureSizeCrossing", {kPackageFile}, true, "bytes=%B items=%N strategy=fts timedOut=0"},
    {"measureSizeHiddenFolders",
     {kPackageFile, kHiddenFile},
     false,
     "bytes=%B items=%N strategy=fts timedOut=0"},
    {"listFiles", {kPackageFile}, false, "bytes=%B files=%N"},
    {"listFilesWithEnumerator", {kDotFile, kHiddenFile}, true, "bytes=%B files=%N"},
    {"legacyDirectorySize", {}, true, "bytes=%B"},
    {"clutterWalk",
     {kDotFile, kHiddenFile, kPackageFile},
     true,
     "bytes=%B files=%N entries=%E",
     20,
     25},
    // Measures the folder it holds on its own file system: nothing mounted inside counts.
    {"helperMeasure", {}, false, "bytes=%B files=%N"},
    // Stays on the volume it starts on; the mount point itself is an entry.
    // The locked folder makes its figure a part.
    {"resourceSize", {}, false, "bytes=%B entries=%E stoppedEarly=1", 25, 26},
};

std::string expectedFigures(const CallerCase& row, const FixtureTree& tree, bool mounted) {
    std::vector<std::string> counted;
    for (const auto& [name, size] : kFiles) {
        if (name != "locked/l.bin")
            counted.push_back(name);
    }
    counted.push_back(kHardLink);
    if (mounted && row.crossesMounts) {
        for (const auto& [name, size] : kMountedFiles)
            counted.push_back(name);
    }
    std::erase_if(counted, [&](const std::string& name) { return row.leftOut.contains(name); });
    std::int64_t bytes = 0;
    for (const std::string& name : counted)
        bytes += tree.allocatedSize(name);
    std::string text = row.figures;
    const auto replace = [&](std::string_view mark, std::int64_t value) {
        if (const auto at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), std::to_string(value));
    };
    replace("%B", bytes);
    replace("%N", static_cast<std::int64_t>(counted.size()));
    replace("%E", mounted ? row.entriesWithMount : row.entries);
    return text;
}

void expectCallerFigures(TreeMeasureFixture& fixture, bool mounted) {
    const std::map<std::string, std::string> figures = figuresAsUnprivileged(fixture.root());
    for (const CallerCase& row : kCallerCases) {
        SCOPED_TRACE(row.caller);
        ASSERT_TRUE(figures.contains(row.caller));
        EXPECT_EQ(figures.at(row.caller), expectedFigures(row, fixture.tree(), mounted));
    }
    // The highest version folder's index, found past links, the unreadable folder and
    // the mount alike.
    EXPECT_EQ(figures.at("mailPreflight"), "index=V10/MailData/Envelope Index bytes=3000");
}

TEST(TreeMeasureCallers, FiguresOverLinksHardLinksPackagesAndAnUnreadableFolder) {
    TreeMeasureFixture fixture;
    expectCallerFigures(fixture, false);
}

// Short of descriptors every caller still reads the whole tree, down to two free (the
// root and the folder it reads); with none, each says it could not read it, and none
// passes the part it has off as the whole.
TEST(TreeMeasureCallers, ShortOfDescriptorsEachCallerReadsWholeOrSaysItCouldNot) {
    TreeMeasureFixture fixture;
    // Made while descriptors last, as the program makes it at its start; and every
    // caller run once, since a sanitizer's first look at a type needs a descriptor of
    // its own (the children inherit what it learnt).
    platform::defaultProcessRunner();
    callerReads(fixture.root());
    AppsDirectoryMeasurer{}.measure(fixture.root() + "/missing");
    const auto run = [&](std::optional<unsigned long> spare,
                         const std::function<std::string()>& body) {
        const testing::ForkedChildResult child =
            testing::runInForkedChild({testing::kNobody, std::nullopt, spare}, body);
        EXPECT_TRUE(child.exitedNormally) << spare.value_or(999) << ": " << child.output;
        return byCaller(child.output);
    };
    const std::string root = fixture.root();
    const auto wholeFigures = run(std::nullopt, [&] { return callerFigures(root); });
    const auto wholeReads = run(std::nullopt, [&] { return callerReads(root); });
    // With descriptors to spare only the locked folder is left out, and said to be.
    const std::map<std::string, std::string> lockedOnly = {
        {"measureSize", "end=complete unreadable=1"},
        {"listFiles", "end=complete unreadable=1"},
        {"legacyDirectorySize", "end=complete unreadable=1"},
        {"clutterWalk", "end=complete unreadable=1"},
        {"helperMeasure", "measured"},
        {"resourceSize", "stoppedEarly=1"},
    };
    EXPECT_EQ(wholeReads, lockedOnly);
    for (const unsigned long spare : {10ul, 2ul}) {
        SCOPED_TRACE(spare);
        EXPECT_EQ(run(spare, [&] { return callerFigures(root); }), wholeFigures);
        EXPECT_EQ(run(spare, [&] { return callerReads(root); }), wholeReads);
    }
    const std::map<std::string, std::string> nothingRead = {
        {"measureSize", "end=outOfDescriptors unreadable=1"},
        {"listFiles", "end=outOfDescriptors unreadable=1"},
        {"legacyDirectorySize", "end=outOfDescriptors unreadable=1"},
        {"clutterWalk", "end=outOfDescriptors unreadable=1"},
        {"helperMeasure", "Cannot open the folder " + root + ": Too many open files"},
        {"resourceSize", "stoppedEarly=1"},
    };
    EXPECT_EQ(run(0, [&] { return callerReads(root); }), nothingRead);
}

TEST(TreeMeasureCallers, FiguresWithAnotherFileSystemMountedInside) {
    TreeMeasureFixture fixture;
    if (const std::string refused = fixture.mount(); !refused.empty())
        GTEST_SKIP() << refused;
    expectCallerFigures(fixture, true);
}

}  // namespace
}  // namespace brivane
