/*
 * Checks what the radar's side panel and inspector say and offer, and which files are opened
 * directly instead of being shown in the file manager. The text and state functions get hand-made
 * particles and counts, and their results are compared with literal strings. The open decision is
 * tested mostly on real files in a temporary folder, and the type it assumes for a file is
 * compared with what gio reports, with xdg-mime asked about links, so both tools must be
 * installed. The remaining tests cover the inspector's details, read from disk or loaded through a
 * scheduler the test runs by hand, and singular and plural wording.
 */
#include "radar/radar_panel_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fs/directory_listing.h"
#include "platform/fs/file_to_open.h"
#include "platform/plist/plist.h"
#include "platform/process/process_runner.h"
#include "platform/system/account_database.h"
#include "platform/system/content_types.h"
#include "radar/residual_radar_view_model.h"
#include "support/fixture_tree.h"
#include "support/manual_scheduler.h"
#include "support/plural_forms.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;
using Block = ResidualRadarViewModel::SingleTrashBlock;

// Fills the payload by position, where the privilege flag comes before the child count, the
// reverse of this helper's parameters. The display name is the last part of the path, and a child
// count of 0 leaves the child items out of the subtitle.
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

    // The arguments are the clean, review and keep counts. A keep count of 0 drops its row, so
    // index 2 exists just in the second list, and each size is asserted before the rows are read.
    const auto rows = recommendationRows(0, 0, 0);
    ASSERT_EQ(rows.size(), 2u);  // clean and review even at 0, no keep row
    EXPECT_EQ(rows[0],
              (RadarRecommendationRow{RadarRecommendation::clean, "Recommended Cleanup", "0"}));
    EXPECT_EQ(rows[1].label, "Needs Review");
    const auto withKeep = recommendationRows(1200, 2, 1);
    ASSERT_EQ(withKeep.size(), 3u);
    EXPECT_EQ(withKeep[0].count, "1,200");
    EXPECT_EQ(withKeep[2], (RadarRecommendationRow{RadarRecommendation::keep, "Keep", "1"}));

    // With nothing moved there is no text at all, rather than one about 0 resources.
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
    // Progress holds the total and the number done. The title names the item under way, one past
    // those done but never past the total: 0 done gives min(0 + 1, 2) = 1, and 2 done gives min(2
    // + 1, 2) = 2. While a move runs the button is disabled and its hint is the item's name.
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
    // The child count is added only above 0, as the two rows for t show. The app's subtitle has
    // two spaces on each side of the dot, the other rows have one.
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
    // The second argument adds the contents section, placed just before the recommendation. App
    // and category particles get no location, info or actions, and the app has no item URL either.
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
    // The location is the parent folder, not the item itself: something directly in the home
    // folder gives a bare ~, something one level down gives ~/x, and a path outside the home
    // folder stays whole.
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
    // The last argument marks the particle as privileged, which shows as System protected in
    // rows[5], while the dates and the owner come from the details. The date texts are not
    // compared literally; Created just has to be there.
    const auto rows =
        inspectorMetadataRows(panelResource("/h/d", Kind::launchDaemon, 1, 0, true), read);
    EXPECT_EQ(label(rows), (std::vector<std::string>{"Type", "Size", "Created", "Modified", "Owner",
                                                     "Permissions"}));
    EXPECT_EQ(rows[4].value, "tester");
    EXPECT_EQ(rows[5], (RadarMetadataRow{"Permissions", "System protected", true}));
    EXPECT_FALSE(rows[2].value.empty());
}

TEST(RadarPanelText, MoveToTrashStateAndOpensProgramsInTheFileManager) {
    // Moving needs both no block and a false second argument; if either fails, the action is
    // disabled. The authorization block also gives its reason in the text.
    EXPECT_EQ(moveToTrashActionState(Block::none, false),
              (RadarActionState{true, 1, "Move to Trash"}));
    EXPECT_FALSE(moveToTrashActionState(Block::none, true).enabled);
    EXPECT_EQ(
        moveToTrashActionState(Block::requiresAuthorization, false),
        (RadarActionState{false, 0.4,
                          "Authorization required - single-item deletion is not supported yet."}));
    EXPECT_FALSE(moveToTrashActionState(Block::applicationItem, false).enabled);

    using Kind = platform::FileToOpen::Kind;
    // From here to the end of this test Kind means the kind of file to open, not the resource kind
    // used elsewhere.
    struct Case {
        std::string name;
        Kind kind;
        bool executable, reveals;
    };
    // These rows pass the facts directly, with no file behind them. Extensions match in either
    // letter case, as run.SH shows. For a folder the name counts and the executable flag does not:
    // Folder opens with the flag set, Tool.app is held back without it.
    for (const Case& c : {
             Case{"a.log", Kind::regularFile, false, false},
             Case{"helper", Kind::regularFile, true, true},
             Case{"Tool.desktop", Kind::regularFile, false, true},
             Case{"run.SH", Kind::regularFile, false, true},
             Case{"go.command", Kind::regularFile, false, true},
             Case{"Folder", Kind::folder, true, false},  // a folder's search bit is no program
             Case{"Tool.app", Kind::folder, false, true},
             Case{"pipe", Kind::other, false, true},
         }) {
        RadarOpenFacts facts{c.name, c.kind, c.executable, "words", false};
        EXPECT_EQ(opensInFileManagerInstead(facts, platform::ContentTypes::desktop()), c.reveals)
            << c.name;
    }
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("tool").size(10).mode(0755);
    tree.file("notes.txt").size(10).mode(0644);
    // The same decision taken from a path on disk. tool has no extension and is held back by its
    // mode 0755. A path that leads to nothing also gives true, so a file that has vanished is not
    // handed to a handler.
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
    // Mode 0644 keeps the mode from being the reason in these rows; report is the one row with
    // 0755. The ELF literals are split after \x7f because E is a hex digit and would be read as
    // part of the escape.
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
    // The link's own name gives no hint, so the result has to come from the ELF header of helper
    // behind it.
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
    // Literals that hold a zero byte are given with their length, 5 for blob.txt and 16 for
    // shot.webp, because a std::string built from the bare literal would stop at the first zero.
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
        // an image of another format is still an image; an empty file holds nothing
        {"photo.jpg", "GIF89a", false},
        {"empty.png", "", false},
        // types nobody named but a document's, and binary bytes under a text name
        {"document.pdf", "%PDF-1.7", true},
        {"blob.txt", std::string("ab\0cd", 5), true},
        // a page a viewer renders, whatever its first line
        {"Notes.MD", "# Title\n", true},
        // a name without a type: its bytes decide alone
        {"data", "plain words", false},
        {"notes.txt.", "plain words", false},
        // passive, by name and content alike
        {"notes.txt", "plain words", false},
        {"compare.log", "a < b, 3<4\n", false},
        {"app.log", "", false},
        {"settings.json", "{\"a\": 1}", false},
        {"Info.plist",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><dict/></plist>",
         false},
        {"Prefs.plist", platform::writeBinaryPropertyList(platform::PlistValue("prefs")), false},
        {"Truncated.plist", "bplist00", true},  // no property list
        {"photo.png", "\x89PNG\r\n\x1a\n", false},
        {"photo.JPEG", "\xff\xd8\xff\xe0", false},
        {"anim.gif", "GIF89a", false},
        {"shot.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), false},
    };
    // Each file is written and judged in the same pass because names repeat with other bytes:
    // notes.txt is first a page and later plain words. Writing all files first would leave the
    // last bytes for both rows. The trace shows the bytes too, so that a failure tells which row
    // it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.bytes);
        tree.file(c.name).contents(c.bytes).mode(0644);
        EXPECT_EQ(opensInFileManagerInstead(dir.path() + "/" + c.name), c.reveals);
    }
    // A launcher's header past a page of comments is still found.
    tree.file("late.txt").contents(std::string(400, '#') + "\n" + entry).mode(0644);
    // The launcher header starts at byte 401, after 400 # signs and a line break, and .txt is a
    // passive name, so a look at just the first few hundred bytes would miss it.
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/late.txt"));
}

// The type the desktop gives a file, as its opener asks for it: GNOME's xdg-mime asks gio,
// which reads the shared MIME-info database by name and by content. Empty when the tool
// cannot be run.
std::string desktopTypeOf(const std::string& path) {
    // XDG_CURRENT_DESKTOP makes xdg-mime take its GNOME branch whatever desktop the test itself
    // runs under.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "XDG_CURRENT_DESKTOP=GNOME"};
    // These variables decide which MIME databases are read, so the tool has to see the values this
    // process has. An unset one is left out, since getenv then returns null and no string can be
    // made from that.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    platform::ProcessRequest request;
    request.executable = "/usr/bin/xdg-mime";
    request.arguments = {"query", "filetype", path};
    request.environment = environment;
    request.timeout = std::chrono::seconds(60);
    const platform::ProcessResult result = platform::defaultProcessRunner().run(request);
    std::string type = result.standardOutput;
    while (!type.empty() && (type.back() == '\n' || type.back() == ' '))
        type.pop_back();
    // A run that ends with another exit code also gives an empty string, so whatever it printed is
    // not taken for a type.
    return result.exitedWith(0) ? type : std::string();
}

// The same for many files at once, from gio itself (what GNOME's xdg-mime runs), by path.
std::map<std::string, std::string> desktopTypesOf(const std::vector<std::string>& paths) {
    platform::ProcessRequest request;
    request.executable = "/usr/bin/gio";
    request.arguments = {"info", "-a", "standard::content-type"};
    request.arguments.insert(request.arguments.end(), paths.begin(), paths.end());
    request.environment = {"PATH=/usr/bin:/bin"};
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        if (const char* value = std::getenv(name))
            request.environment.push_back(std::string(name) + "=" + value);
    request.timeout = std::chrono::seconds(60);
    const std::string output = platform::defaultProcessRunner().run(request).standardOutput;
    std::map<std::string, std::string> types;
    std::string path;
    std::istringstream lines(output);
    // gio prints a block for each file, with the local path line before the attributes, so path
    // remembers which file a later type line belongs to. The type line is indented and is
    // therefore searched for rather than matched at the start. The offsets 12 and 24 are the
    // lengths of the two labels. A file without a type line gets no entry.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("local path: "))
            path = line.substr(12);
        else if (const auto at = line.find("standard::content-type: "); at != std::string::npos)
            types[path] = line.substr(at + 24);
    }
    return types;
}

// Open decides by the types the desktop gives the file, checked here against the desktop's
// own answer: everything that runs code or carries script under a passive name, launchers
// and links under any name, go to the file manager; plain text, images and property lists
// that parse open.
TEST(RadarPanelText, OpenDecidesByTheDesktopsOwnTypes) {
    // A missing tool fails the test with the install hint instead of letting it pass with nothing
    // compared.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/gio"))
        << "scripts/bootstrap installs gio (libglib2.0-bin), which GNOME's opener asks";
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    // The key is itself markup. A binary property list stores ASCII strings as plain bytes, so
    // sniffing can find the tag even though the file parses.
    platform::PlistDictionary withPage;
    withPage["<head><script>alert(1)</script>"] = platform::PlistValue(true);
    struct Case {
        std::string name;
        std::string bytes;
        std::string desktopType;  // what shared-mime-info makes of it
        bool reveals;
    };
    // The type alone does not decide. style.plist and good.plist are both application/xml, yet the
    // stylesheet instruction holds the first one back. node.conf, action.ini and launcher are
    // text/plain like data.conf, but their first lines name an interpreter or a desktop entry
    // section. py2.cfg, with no #! line, is plain text to the desktop and opens.
    const Case cases[] = {
        // property lists: only one that parses, typed as one
        {"bin.plist", "bplist00<head><script>alert(1)</script>", "text/html", true},
        {"page.plist", platform::writeBinaryPropertyList(platform::PlistValue("<head>x</head>")),
         "text/html", true},
        {"body.plist", "<body onload=\"alert(1)\">", "text/html", true},
        {"doctype.plist", "<!DOCTYPE HTML><plist/>", "text/html", true},
        {"style.plist",
         "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"x.xsl\"?>\n"
         "<plist version=\"1.0\"><dict/></plist>\n",
         "application/xml", true},
        {"good.plist",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
         "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
         "version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>\n",
         "application/xml", false},
        {"Prefs.plist", platform::writeBinaryPropertyList(platform::PlistValue(withPage)),
         "text/html", true},  // parses, but what the desktop sees first is a page
        {"Binary.plist", platform::writeBinaryPropertyList(platform::PlistValue("prefs")),
         "application/octet-stream", false},
        // names without a glob, holding code, a launcher, a link or a document
        {"perl.conf", "#!/usr/bin/perl\nsystem(\"xterm\");\n", "application/x-perl", true},
        {"perl2.conf", "use strict;\nsystem(\"xterm\");\n", "application/x-perl", true},
        {"py.cfg", "#!/usr/bin/env python3\nimport os\n", "text/x-python3", true},
        {"js.conf", "function f(){}\ndocument.write(1);\n", "text/x-matlab", true},
        {"node.conf", "#!/usr/bin/env node\nrequire(\"child_process\")\n", "text/plain", true},
        {"bom.ini", "\xef\xbb\xbf#!/bin/sh\nxterm\n", "application/x-shellscript", true},
        {"shortcut.text", "[InternetShortcut]\nURL=file:///usr/bin/xterm\n",
         "application/x-mswinurl", true},
        {"ref.conf", "[Flatpak Ref]\nName=org.example.App\nUrl=https://e.example/repo\n",
         "application/vnd.flatpak.ref", true},
        {"reg.cfg", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n",
         "text/x-ms-regedit", true},
        {"action.ini", "[Desktop Action new]\nExec=xterm\n", "text/plain", true},
        {"ps.conf", "%!PS-Adobe-3.0\n/x { } def\n", "application/postscript", true},
        {"pdf.cfg", "%PDF-1.7\n1 0 obj << /OpenAction << /S /JavaScript /JS (app.alert(1)) >>\n",
         "application/pdf", true},
        {"rtf.ini", "{\\rtf1\\ansi hello}\n", "application/rtf", true},
        {"ole.text", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0\0\0", 12),
         "application/x-ole-storage", true},
        {"launcher", "[Desktop Entry]\nExec=xterm\n", "text/plain", true},
        // names with a glob the desktop goes by
        {"late.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", "application/x-desktop",
         true},
        {"run.sh", "#!/bin/sh\nxterm\n", "application/x-shellscript", true},
        {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml", true},
        {"notes.md", "# Title\n", "text/markdown", true},
        {"photo.png2", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml", true},
        // passive by name and by content
        {"data.conf", "plain words\n", "text/plain", false},
        {"data", "plain words\n", "text/plain", false},
        {"py2.cfg", "import os\nos.system(\"xterm\")\n", "text/plain", false},
        {"notes.txt", "plain words\n", "text/plain", false},
        {"notes.txt.", "hello", "text/plain", false},
        {"compare.log", "a < b\n", "text/x-log", false},
        {"settings.json", "{\"a\": 1}", "application/json", false},
        {"a.yaml", "x: 1\n", "application/x-yaml", false},
        {"a.toml", "a = 1\n", "application/toml", false},
        {"a.csv", "a,b\n", "text/csv", false},
        {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png", false},
        {"photo.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10), "image/jpeg", false},
        {"anim.gif", "GIF89a", "image/gif", false},
    };
    std::vector<std::string> paths;
    // Names are unique in this table, unlike the one in the test above, so the files can be
    // written up front and their types fetched in one gio run, keyed by path.
    for (const Case& c : cases) {
        tree.file(c.name).contents(c.bytes).mode(0644);
        paths.push_back(dir.path() + "/" + c.name);
    }
    const std::map<std::string, std::string> desktopTypes = desktopTypesOf(paths);
    const platform::ContentTypes& types = platform::ContentTypes::desktop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/" + c.name;
        // The guess is made from the name and the first sniffLength() bytes, so it can be compared
        // with gio's answer for the same file before the final decision is checked.
        const platform::ContentTypeGuess guess =
            types.guess(c.name, platform::FileToOpen::hold(path)->head(types.sniffLength()));
        if (!c.desktopType.empty()) {
            // gio and the program's own guess must both name the expected type. If just this check
            // fails, the installed MIME database differs from the table; if just the next one
            // fails, the guess differs from the desktop. A path gio did not report reads as an
            // empty type instead of making at() throw.
            EXPECT_EQ(desktopTypes.count(path) ? desktopTypes.at(path) : "", c.desktopType);
            EXPECT_EQ(guess.chosen, c.desktopType);
        }
        EXPECT_EQ(opensInFileManagerInstead(path), c.reveals) << guess.chosen;
    }
}

// A link is judged by the file it leads to, and what the desktop is handed is the file
// that was judged: swapping the name for a launcher after the check opens nothing else.
TEST(RadarPanelText, OpenJudgesALinksTargetAndHandsOverWhatItChecked) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("late.desktop").contents("[Desktop Entry]\nType=Application\nExec=xterm\n");
    tree.file("run.sh").contents("#!/bin/sh\nxterm\n");
    tree.file("notes.txt").contents("plain words\n");
    // The targets are relative, so they resolve inside the temporary folder. Names are set against
    // content: two passive names lead to a launcher and a script, and a launcher's name leads to
    // plain text. The answer has to follow the target in both directions.
    std::filesystem::create_symlink("late.desktop", dir.path() + "/link.txt");
    std::filesystem::create_symlink("run.sh", dir.path() + "/link2.txt");
    std::filesystem::create_symlink("notes.txt", dir.path() + "/notes-link.desktop");
    // Without the tool desktopTypeOf returns an empty string, and the two type checks below would
    // fail without saying why.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdg-mime"))
        << "scripts/bootstrap installs xdg-utils, whose opener asks the type";
    EXPECT_EQ(desktopTypeOf(dir.path() + "/link.txt"), "application/x-desktop");
    EXPECT_EQ(desktopTypeOf(dir.path() + "/link2.txt"), "application/x-shellscript");
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/link.txt"));
    EXPECT_TRUE(opensInFileManagerInstead(dir.path() + "/link2.txt"));
    EXPECT_FALSE(opensInFileManagerInstead(dir.path() + "/notes-link.desktop"));

    // Checked, then the name turned into a link to the launcher: the path handed over is
    // still the checked file.
    const std::string path = dir.path() + "/notes.txt";
    struct stat checked {};
    ASSERT_EQ(::stat(path.c_str(), &checked), 0);
    const std::optional<std::string> target = radarOpenTarget(path);
    ASSERT_TRUE(target);
    EXPECT_NE(*target, path);
    // From here on the old name leads to the launcher. A target that went through that name would
    // now reach late.desktop, which has another inode and other contents.
    std::filesystem::remove(path);
    std::filesystem::create_symlink("late.desktop", path);
    struct stat opened {};
    ASSERT_EQ(::stat(target->c_str(), &opened), 0);
    // An inode number is unique only within one device, so both numbers are needed to show that it
    // is the same file.
    EXPECT_EQ(opened.st_ino, checked.st_ino);
    EXPECT_EQ(opened.st_dev, checked.st_dev);
    std::ifstream in(*target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "plain words\n");
    // Another process of this user reaches it by that path too (the handler is one).
    platform::ProcessRequest cat;
    // A path that depends on the process reading it, such as one under /proc/self, would fail
    // here: inside cat it would stand for cat's own files.
    cat.executable = "/bin/cat";
    cat.arguments = {*target};
    EXPECT_EQ(platform::defaultProcessRunner().run(cat).standardOutput, "plain words\n");
}

TEST(RadarInspectorDetails, ChildrenAreTheTwelveLargestVisibleOnes) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    // The three folders lie one above, at and one below the limit of 12. Sizes grow by 10 with the
    // index, from 100 for c0 to 220 for c12, so the order by size is the reverse of the numbering
    // and c0 is the one left out of 13.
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
    // The note depends on the number listed, not on whether something was left out: f12 lists all
    // its 12 files and still has the note. A folder holding just dot files is still a folder, with
    // an empty list.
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
    // The expected order is taken from listDirectory itself, so the test assumes nothing about how
    // names are ordered. Six files stay below the limit of 12, so both lists must have the same
    // length.
    const auto listing = platform::listDirectory(dir.path() + "/same");
    const auto same = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/same"));
    ASSERT_EQ(same.children.size(), listing->size());
    for (std::size_t i = 0; i < listing->size(); ++i)
        EXPECT_EQ(same.children[i].url.path(), (*listing)[i].path);

    const auto file = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/f11/c0"));
    EXPECT_FALSE(file.isFolder);
    EXPECT_TRUE(file.children.empty());
    EXPECT_TRUE(file.modified);
    // A path that leads to nothing gives default details, the same value for which the info rows
    // show just Type and Size.
    const auto missing = loadRadarInspectorDetails(platform::FileURL(dir.path() + "/nothing"));
    EXPECT_EQ(missing, RadarInspectorDetails{});
}

TEST(RadarInspectorDetails, TheOwnerIsTheAccountOfTheFilesUid) {
    testing::TempDir dir;
    // The test's own uid goes into a made-up account file, so the owner's name does not depend on
    // the machine's accounts. The file looked at is that passwd file itself, just created by this
    // user. Both streams are temporaries, closed at the end of their statements, so the text is
    // written before the database is given the paths.
    std::ofstream(dir.path() + "/passwd")
        << "tester:x:" << getuid() << ":" << getgid() << "::/home/tester:/bin/sh\n";
    std::ofstream(dir.path() + "/group") << "";
    const platform::FileAccountDatabase accounts(dir.path() + "/passwd", dir.path() + "/group");
    EXPECT_EQ(loadRadarInspectorDetails(platform::FileURL(dir.path() + "/passwd"), accounts).owner,
              "tester");
}

TEST(RadarInspectorDetails, TheLoaderReadsOffTheMainThreadOncePerItem) {
    // Work given to this scheduler waits until drain(), which lets the test look at the loader
    // both before and after a load has run.
    auto scheduler = std::make_shared<testing::ManualScheduler>();
    int loads = 0;
    // The reader numbers its results, o1 and then o2, so an answer shows whether the item was read
    // again or came from an earlier load.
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
    // Had the question above queued another load, this drain would run it and the count would
    // become 2.
    scheduler->drain();
    EXPECT_EQ(loads, 1);

    // invalidate forgets this item: the next question finds nothing and starts a new load, which
    // answers o2.
    loader.invalidate(a);
    EXPECT_FALSE(loader.details(a));
    scheduler->drain();
    EXPECT_EQ(loader.details(a)->owner, "o2");

    // A new graph drops a load still running.
    EXPECT_FALSE(loader.details(platform::FileURL("/h/b")));
    // The load of /h/b is still queued here. After clear() its result is dropped without a signal,
    // so loaded stays at two entries, both for /h/a. What was already loaded is forgotten as well,
    // so a has no details any more.
    loader.clear();
    scheduler->drain();
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loader.details(a));
    // Runs the load the last question queued, so that it is not left waiting when the test ends.
    scheduler->drain();
}

TEST(RadarPanelText, CountTextsHaveOneAndOtherForms) {
    // Builds the texts for one count, in the same order as the pairs of expected forms below. The
    // second header splits n into one file and n - 1 resources, 1 + 0 and then 1 + 1, so the word
    // form has to follow the sum and not one part. The size stays at 4096 bytes, so just the count
    // changes a text.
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
