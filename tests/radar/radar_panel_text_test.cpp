#include "radar/radar_panel_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/directory_listing.h"
#include "platform/system/account_database.h"
#include "radar/residual_radar_view_model.h"
#include "support/fixture_tree.h"
#include "support/manual_scheduler.h"
#include "support/plural_forms.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;
using Block = ResidualRadarViewModel::SingleTrashBlock;

Particle panelResource(const std::string& path, Kind kind, std::int64_t size,
                       std::int64_t children = 0, bool privileged = false) {
    Particle p;
    p.kind = Particle::ResourcePayload{platform::FileURL(path),
                                       platform::FileURL(path).lastPathComponent(),
                                       kind,
                                       size,
                                       privileged,
                                       children,
                                       std::nullopt};
    p.depth = 2;
    return p;
}

TEST(RadarPanelText, SummaryHeaderDistributionAndRows) {
    struct Case {
        std::int64_t files, resources;
        std::string header;
    };
    for (const Case& c :
         {Case{0, 0, "Found 0 residual items"}, Case{0, 5, "Found 5 residual items"},
          Case{3, 5, "Found 8 residual items"}}) {
        EXPECT_EQ(sidePanelHeaderText(c.files, c.resources), c.header);
    }
    EXPECT_EQ(sidePanelDistributionText(3, 1234), "Categories: 3 / Related resources: 1,234");

    const auto rows = recommendationRows(0, 0, 0);
    ASSERT_EQ(rows.size(), 2u);  // clean and review even at 0, no keep row
    EXPECT_EQ(rows[0],
              (RadarRecommendationRow{RadarRecommendation::clean, "Recommended Cleanup", "0"}));
    EXPECT_EQ(rows[1].label, "Needs Review");
    const auto withKeep = recommendationRows(1200, 2, 1);
    ASSERT_EQ(withKeep.size(), 3u);
    EXPECT_EQ(withKeep[0].count, "1,200");
    EXPECT_EQ(withKeep[2], (RadarRecommendationRow{RadarRecommendation::keep, "Keep", "1"}));

    EXPECT_EQ(lastCleanedStatusText(0, false), std::nullopt);
    EXPECT_EQ(lastCleanedStatusText(2, false), "Moved 2 resources to Trash · recoverable");
    EXPECT_EQ(lastCleanedStatusText(2, true), "Dry run: 2 resources would move to the Trash");
}

TEST(RadarPanelText, CleanButtonCountsTheCandidates) {
    struct Case {
        std::int64_t count, bytes;
        std::optional<RadarTrashProgress> progress;
        RadarCleanButtonState expected;
    };
    const std::string available =
        "Move recommended residual resources to Trash. They remain recoverable.";
    for (const Case& c : {
             Case{0, 0, {}, {"Clean 0 Resources", "Can free 0 B", "No cleanable items", false}},
             Case{2, 4096, {}, {"Clean 2 Resources", "Can free 4 KB", available, true}},
             Case{2,
                  4096,
                  RadarTrashProgress{2, 0, "a.log"},
                  {"Moving 1 of 2…", "Can free 4 KB", "a.log", false}},
             Case{2,
                  4096,
                  RadarTrashProgress{2, 2, ""},
                  {"Moving 2 of 2…", "Can free 4 KB", "", false}},
         }) {
        EXPECT_EQ(cleanButtonState(c.count, c.bytes, c.progress), c.expected) << c.expected.title;
    }
}

TEST(RadarPanelText, InspectorTitlesSubtitlesAndSections) {
    Particle app;
    app.kind = Particle::AppPayload{"Tool", "com.example.tool", platform::Uuid::random(), 4096};
    Particle category;
    category.kind = Particle::CategoryPayload{Kind::cache, 8192, 1234};
    Particle file;
    file.kind = Particle::FilePayload{
        platform::FileURL("/h/blob"), "blob", Kind::cache, 2048, false, true, {}};
    struct Case {
        Particle particle;
        std::string title, subtitle;
    };
    for (const Case& c : {
             Case{app, "Tool", "com.example.tool  ·  4 KB"},
             Case{category, "Cache", "Resources: 1,234 · 8 KB"},
             Case{panelResource("/h/Caches/t", Kind::cache, 4096), "t", "Cache · 4 KB"},
             Case{panelResource("/h/Caches/t", Kind::cache, 4096, 3), "t",
                  "Cache · 4 KB · 3 child items"},
             Case{file, "blob", "Cache · 2 KB"},
         }) {
        EXPECT_EQ(inspectorTitle(c.particle), c.title);
        EXPECT_EQ(inspectorSubtitle(c.particle), c.subtitle);
    }
    using S = InspectorSection;
    EXPECT_EQ(inspectorSections(app, false),
              (std::vector<S>{S::appExplanation, S::recommendation}));
    EXPECT_EQ(inspectorSections(category, false),
              (std::vector<S>{S::categoryExplanation, S::recommendation}));
    EXPECT_EQ(inspectorSections(file, false),
              (std::vector<S>{S::location, S::info, S::actions, S::recommendation}));
    EXPECT_EQ(inspectorSections(file, true),
              (std::vector<S>{S::location, S::info, S::actions, S::contents, S::recommendation}));
    EXPECT_FALSE(inspectorItemURL(app));
    EXPECT_EQ(inspectorItemURL(file)->path(), "/h/blob");
}

TEST(RadarPanelText, LocationIsTheFolderWithTheHomeAbbreviated) {
    testing::ScopedHome home;
    struct Case {
        std::string item, location;
    };
    for (const Case& c : {Case{home.path() + "/notes", "~"}, Case{home.path() + "/x/notes", "~/x"},
                          Case{"/opt/tool/cache", "/opt/tool"}}) {
        EXPECT_EQ(inspectorLocationText(platform::FileURL(c.item)), c.location) << c.item;
    }
}

TEST(RadarPanelText, InfoRowsFollowWhatCouldBeRead) {
    const Particle gone = panelResource("/h/gone", Kind::log, 500);
    const auto label = [](const std::vector<RadarMetadataRow>& rows) {
        std::vector<std::string> labels;
        for (const auto& row : rows)
            labels.push_back(row.label);
        return labels;
    };
    // Not loaded yet, or moved away: the particle's own facts only.
    EXPECT_EQ(label(inspectorMetadataRows(gone, std::nullopt)),
              (std::vector<std::string>{"Type", "Size"}));
    EXPECT_EQ(label(inspectorMetadataRows(gone, RadarInspectorDetails{})),
              (std::vector<std::string>{"Type", "Size"}));
    RadarInspectorDetails read;
    read.created = platform::WallTime{} + std::chrono::hours(24 * 365 * 50);
    read.modified = read.created;
    read.owner = "tester";
    const auto rows =
        inspectorMetadataRows(panelResource("/h/d", Kind::launchDaemon, 1, 0, true), read);
    EXPECT_EQ(label(rows), (std::vector<std::string>{"Type", "Size", "Created", "Modified", "Owner",
                                                     "Permissions"}));
    EXPECT_EQ(rows[4].value, "tester");
    EXPECT_EQ(rows[5], (RadarMetadataRow{"Permissions", "System protected", true}));
    EXPECT_FALSE(rows[2].value.empty());
}

TEST(RadarPanelText, MoveToTrashStateAndOpensProgramsInTheFileManager) {
    EXPECT_EQ(moveToTrashActionState(Block::none, false),
              (RadarActionState{true, 1, "Move to Trash"}));
    EXPECT_FALSE(moveToTrashActionState(Block::none, true).enabled);
    EXPECT_EQ(
        moveToTrashActionState(Block::requiresAuthorization, false),
        (RadarActionState{false, 0.4,
                          "Authorization required - single-item deletion is not supported yet."}));
    EXPECT_FALSE(moveToTrashActionState(Block::applicationItem, false).enabled);

    struct Case {
        std::string path;
        bool regular, executable, reveals;
    };
    for (const Case& c : {
             Case{"/h/a.log", true, false, false}, Case{"/h/helper", true, true, true},
             Case{"/h/Tool.desktop", true, false, true}, Case{"/h/run.SH", true, false, true},
             Case{"/h/go.command", true, false, true},
             Case{"/h/Folder", false, true, false},  // a folder's search bit is no program
         }) {
        EXPECT_EQ(opensInFileManagerInstead(c.path, c.regular, c.executable), c.reveals) << c.path;
    }
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("tool").size(10).mode(0755);
    tree.file("notes.txt").size(10).mode(0644);
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/tool"));
    EXPECT_FALSE(opensInFileManagerInstead(dir.path() + "/notes.txt"));
    EXPECT_FALSE(opensInFileManagerInstead(dir.path()));
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/missing"));
}

// Open hands nothing to the desktop that could run: not by its type, not by its first
// bytes, not by its mode. Documents and plain folders open.
TEST(RadarPanelText, OpenShowsWhatCouldRunInTheFileManager) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    struct Case {
        std::string name;
        std::string bytes;
        unsigned mode;
        bool reveals;
    };
    const Case cases[] = {
        {"Tool.jar", "PK\x03\x04", 0644, true},
        {"setup.exe", "MZ\x90", 0644, true},
        {"Tool-x86_64.AppImage",
         "\x7f"
         "ELF",
         0644, true},
        {"Tool.desktop", "[Desktop Entry]\nExec=tool\n", 0644, true},
        {"install.sh", "echo hi\n", 0644, true},
        {"Run Me.command", "echo hi\n", 0644, true},
        {"update.py", "print(1)\n", 0644, true},
        {"launch.jnlp", "<jnlp/>", 0644, true},
        {"Tool.msi", "x", 0644, true},
        {"package.deb", "!<arch>\n", 0644, true},
        {"cleanup", "#!/bin/sh\nrm -rf ~\n", 0644, true},  // a script by its first line
        {"helper",
         "\x7f"
         "ELF\x02\x01",
         0644, true},                              // a program by its header
        {"notes.TXT", "#!/bin/sh\n", 0644, true},  // a script whatever its name
        {"report", "plain words", 0755, true},     // runnable by its mode
        {"notes.txt", "plain words", 0644, false},
        {"photo.jpg", "\xff\xd8\xff", 0644, false},
        {"empty.log", "", 0644, false},
        {"install.sh.txt", "plain words", 0644, false},  // the last extension counts
    };
    for (const Case& c : cases)
        tree.file(c.name).contents(c.bytes).mode(c.mode);
    std::filesystem::create_directories(dir.path() + "/Tool.app/Contents");
    std::filesystem::create_directories(dir.path() + "/Saved Logs");
    std::filesystem::create_symlink(dir.path() + "/helper", dir.path() + "/shortcut");
    for (const Case& c : cases)
        EXPECT_EQ(opensInFileManagerInstead(dir.path() + "/" + c.name), c.reveals) << c.name;
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/Tool.app"));  // an application bundle
    EXPECT_FALSE(opensInFileManagerInstead(dir.path() + "/Saved Logs"));
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/shortcut"));  // what opening follows to
    // A pipe is shown, and never read (which would wait for a writer).
    ASSERT_EQ(::mkfifo((dir.path() + "/pipe").c_str(), 0644), 0);
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/pipe"));
}

// The desktop chooses a handler by content as well as by name: a file opens only when
// both say it is passive. A launcher under any name, a page and a vector image (which
// carry script) and a type nobody named go to the file manager.
TEST(RadarPanelText, OpenGoesByTheTypeTheDesktopWouldGive) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n";
    struct Case {
        std::string name;
        std::string bytes;
        bool reveals;
    };
    const Case cases[] = {
        // launchers, whatever the name says
        {"launcher", entry, true},
        {"Old.kdelnk", "[KDE Desktop Entry]\nExec=tool\n", true},
        {"x.desktop.", entry, true},
        {"readme.txt", "# notes\n\n" + entry, true},
        {"Tool.directory", "[Desktop Entry]\nType=Directory\n", true},
        // pages and vector images
        {"index.html", "<html><script>alert(1)</script></html>", true},
        {"page.htm", "<p>hi</p>", true},
        {"page.xhtml", "<?xml version=\"1.0\"?><html/>", true},
        {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>", true},
        {"logo.svgz", "\x1f\x8b\x08", true},
        {"notes.txt", "<!DOCTYPE html><script>alert(1)</script>", true},  // sniffed as a page
        {"hidden.log", "\xef\xbb\xbf  <html>", true},
        {"later.txt", "notes\n\n<script>alert(1)</script>", true},  // a tag anywhere
        {"Info.plist", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"/>",
         true},
        // images whose bytes are not of their name's format
        {"photo.png", "<svg/>", true},
        {"photo.jpg", "GIF89a", true},
        {"empty.png", "", true},
        // types nobody named, and binary bytes under a text name
        {"document.pdf", "%PDF-1.7", true},
        {"data", "plain words", true},
        {"notes.txt.", "plain words", true},
        {"blob.txt", std::string("ab\0cd", 5), true},
        // passive, by name and content alike
        {"notes.txt", "plain words", false},
        {"compare.log", "a < b, 3<4\n", false},
        {"Notes.MD", "# Title\n", false},
        {"app.log", "", false},
        {"settings.json", "{\"a\": 1}", false},
        {"Info.plist",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><dict/></plist>",
         false},
        {"Prefs.plist", "bplist00", false},
        {"photo.png", "\x89PNG\r\n\x1a\n", false},
        {"photo.JPEG", "\xff\xd8\xff\xe0", false},
        {"anim.gif", "GIF89a", false},
        {"shot.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.bytes);
        tree.file(c.name).contents(c.bytes).mode(0644);
        EXPECT_EQ(opensInFileManagerInstead(dir.path() + "/" + c.name), c.reveals);
        EXPECT_EQ(opensInFileManagerInstead(c.name, true, false, c.bytes), c.reveals);
    }
    // A launcher's header past a page of comments is still found.
    tree.file("late.txt").contents(std::string(400, '#') + "\n" + entry).mode(0644);
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/late.txt"));
}

TEST(RadarInspectorDetails, ChildrenAreTheTwelveLargestVisibleOnes) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    for (int n : {13, 12, 11}) {
        for (int i = 0; i < n; ++i)
            tree.file("f" + std::to_string(n) + "/c" + std::to_string(i)).size(100 + 10 * i);
    }
    tree.file("hidden/.a").size(10);
    tree.file("hidden/.b").size(10);
    struct Case {
        std::string folder;
        std::size_t listed;
        bool note;
    };
    for (const Case& c : {Case{"f13", 12, true}, Case{"f12", 12, true}, Case{"f11", 11, false},
                          Case{"hidden", 0, false}}) {
        const auto details =
            loadRadarInspectorDetails(platform::FileURL(dir.path() + "/" + c.folder));
        EXPECT_TRUE(details.isFolder);
        ASSERT_EQ(details.children.size(), c.listed) << c.folder;
        EXPECT_EQ(showsTopChildrenNote(details.children.size()), c.note) << c.folder;
        if (c.listed > 0) {
            EXPECT_GT(details.children.front().size, details.children.back().size);
        }
    }
    // The largest of 13 leaves out the smallest.
    const auto f13 = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/f13"));
    EXPECT_EQ(f13.children.front().url.lastPathComponent(), "c12");
    EXPECT_EQ(f13.children.back().url.lastPathComponent(), "c1");

    // Equal sizes keep the listing's order.
    for (int i = 0; i < 6; ++i)
        tree.file("same/s" + std::to_string(i)).size(64);
    const auto listing = platform::listDirectory(dir.path() + "/same");
    const auto same = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/same"));
    ASSERT_EQ(same.children.size(), listing->size());
    for (std::size_t i = 0; i < listing->size(); ++i)
        EXPECT_EQ(same.children[i].url.path(), (*listing)[i].path);

    const auto file = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/f11/c0"));
    EXPECT_FALSE(file.isFolder);
    EXPECT_TRUE(file.children.empty());
    EXPECT_TRUE(file.modified);
    const auto missing = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/nothing"));
    EXPECT_EQ(missing, RadarInspectorDetails{});
}

TEST(RadarInspectorDetails, TheOwnerIsTheAccountOfTheFilesUid) {
    testing::TempDir dir;
    std::ofstream(dir.path() + "/passwd")
        << "tester:x:" << getuid() << ":" << getgid() << "::/home/tester:/bin/sh\n";
    std::ofstream(dir.path() + "/group") << "";
    const platform::FileAccountDatabase accounts(dir.path() + "/passwd", dir.path() + "/group");
    EXPECT_EQ(loadRadarInspectorDetails(platform::FileURL(dir.path() + "/passwd"), accounts).owner,
              "tester");
}

TEST(RadarInspectorDetails, TheLoaderReadsOffTheMainThreadOncePerItem) {
    auto scheduler = std::make_shared<testing::ManualScheduler>();
    int loads = 0;
    RadarInspectorDetailsLoader loader(scheduler, [&](const platform::FileURL&) {
        ++loads;
        RadarInspectorDetails d;
        d.owner = "o" + std::to_string(loads);
        return d;
    });
    std::vector<std::string> loaded;
    auto connection =
        loader.loaded.connect([&](const std::string& path) { loaded.push_back(path); });
    const platform::FileURL a("/h/a");
    EXPECT_FALSE(loader.details(a));
    EXPECT_FALSE(loader.details(a));  // asked again while it loads: still one load
    EXPECT_TRUE(loader.isLoading(a));
    EXPECT_EQ(loads, 0);  // nothing read on the asking thread
    scheduler->drain();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"/h/a"}));
    EXPECT_EQ(loader.details(a)->owner, "o1");
    scheduler->drain();
    EXPECT_EQ(loads, 1);

    loader.invalidate(a);
    EXPECT_FALSE(loader.details(a));
    scheduler->drain();
    EXPECT_EQ(loader.details(a)->owner, "o2");

    // A new graph drops a load still running.
    EXPECT_FALSE(loader.details(platform::FileURL("/h/b")));
    loader.clear();
    scheduler->drain();
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loader.details(a));
    scheduler->drain();
}

TEST(RadarPanelText, CountTextsHaveOneAndOtherForms) {
    const auto texts = [](std::int64_t n) {
        return std::vector<std::string>{
            sidePanelHeaderText(0, n),
            sidePanelHeaderText(1, n - 1),  // one real file among them
            lastCleanedStatusText(n, false).value_or(""),
            lastCleanedStatusText(n, true).value_or(""),
            cleanButtonState(n, 4096, std::nullopt).title,
            inspectorSubtitle(panelResource("/h/Caches/t", Kind::cache, 4096, n)),
            RadarTrashConfirmation{n, 4096}.question(),
        };
    };
    testing::expectOneAndOtherForms(
        texts,
        {
            {"Found 1 residual item", "Found 2 residual items"},
            {"Found 1 residual item", "Found 2 residual items"},
            {"Moved 1 resource to Trash · recoverable", "Moved 2 resources to Trash · recoverable"},
            {"Dry run: 1 resource would move to the Trash",
             "Dry run: 2 resources would move to the Trash"},
            {"Clean 1 Resource", "Clean 2 Resources"},
            {"Cache · 4 KB · 1 child item", "Cache · 4 KB · 2 child items"},
            {"Move 1 item (4 KB) to the Trash?", "Move 2 items (4 KB) to the Trash?"},
        });
}

}  // namespace
}  // namespace brivane
