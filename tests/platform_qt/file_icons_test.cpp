/*
 * Tests how a request for a file, a file type or an application becomes an icon, first through
 * resolveIconSource and makeIcon directly and later through IconCache. The fixture points Qt's
 * process-wide theme settings at a temporary theme with a few known icons and puts the old
 * settings back afterwards. Tests write files and bundles into a second temporary folder and
 * compare the icon name or image size they get. The cache tests drive a VirtualScheduler by hand,
 * so they decide when resolutions run and when results arrive.
 */
#include "platform/qt/file_icons.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageWriter>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/scheduler.h"
#include "platform/plist/plist.h"
#include "support/app_bundle_fixture.h"
#include "support/temp_dir.h"
#include "qt_test_arguments.h"

namespace brivane::platform::qt {
namespace {

// An icon theme of its own, with only the icons named here, and a folder of files,
// folders and bundles to look at.
class FileIconsTest : public ::testing::Test {
  protected:
    // Theme search paths, theme name and fallback name are static state in QIcon, shared by the
    // whole process, so they are saved before anything changes them.
    void SetUp() override {
        savedSearchPaths_ = QIcon::themeSearchPaths();
        savedTheme_ = QIcon::themeName();
        savedFallback_ = QIcon::fallbackThemeName();
        // Qt looks only in directories that the index lists and describes, so a new icon folder
        // below needs an entry in Directories and a section of its own here.
        theme_.write("test-icons/index.theme",
                     "[Icon Theme]\nName=test-icons\nDirectories=48x48/mimetypes,48x48/places,"
                     "48x48/apps\n\n"
                     "[48x48/mimetypes]\nSize=48\nContext=MimeTypes\nType=Fixed\n\n"
                     "[48x48/places]\nSize=48\nContext=Places\nType=Fixed\n\n"
                     "[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
        for (const char* icon :
             {"mimetypes/text-plain", "mimetypes/image-png", "mimetypes/application-x-generic",
              "places/folder", "apps/application-x-executable", "apps/my-editor"}) {
            savePng(theme_ / (std::string("test-icons/48x48/") + icon + ".png"), 48);
        }
        // This replaces the search list instead of adding to it, so the machine's own theme
        // folders do not decide the results.
        QIcon::setThemeSearchPaths({QString::fromStdString(theme_.path())});
        QIcon::setThemeName(QStringLiteral("test-icons"));
    }
    // Runs even when a test stops at a failed ASSERT, and before app_ and the temporary folders
    // are destroyed, so the next test does not inherit a theme path that no longer exists.
    void TearDown() override {
        QIcon::setThemeSearchPaths(savedSearchPaths_);
        QIcon::setThemeName(savedTheme_);
        QIcon::setFallbackThemeName(savedFallback_);
    }

    // An ASSERT in a helper returns from the helper only: if saving fails, the test is marked as
    // failed but the caller carries on. Parent folders are created first because QImage::save does
    // not make them.
    static void savePng(const std::string& path, int side) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    }

    // The theme name of the icon made for the request, or "image WxH" for one made from
    // an image file.
    static std::string shown(const IconRequest& request) {
        const IconSource source = resolveIconSource(request);
        const QIcon icon = makeIcon(source);
        if (icon.isNull())
            return "none";
        // The source tells the two kinds apart, since an icon made from an image file has no theme
        // name to report. If the icon listed no sizes, value(0) would give an invalid QSize and
        // the result would read "image -1x-1".
        if (!source.images.empty()) {
            const QSize size = icon.availableSizes().value(0);
            return "image " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        }
        return icon.name().toStdString();
    }

    // Declared first, so it is constructed before the other members and destroyed after them; Qt
    // needs the application object before pixmaps can be used.
    QGuiApplication app_{testing::qtArgc, testing::qtArgv};
    testing::TempDir theme_;
    testing::TempDir files_;
    QStringList savedSearchPaths_;
    QString savedTheme_;
    QString savedFallback_;
};

TEST_F(FileIconsTest, FilesAndFileTypesTakeTheirTypesIconOrAGenericOne) {
    files_.mkdir("Photos");
    files_.write("notes-without-extension", "plain words\n");
    files_.write("Report.PDF", "%PDF-1.4\n");
    struct Case {
        IconRequest request;
        const char* icon;
    };
    // The fileType cases rest on the name and the optional MIME type: "Photos/" is a folder by its
    // trailing slash, "Photos" by its inode/directory type, and "holiday.PNG" shows that the
    // extension's case does not matter. The file cases use real paths, except gone.txt, which does
    // not exist and still gets the icon its name suggests.
    const Case cases[] = {
        {IconRequest::fileType("notes.txt"), "text-plain"},
        {IconRequest::fileType("anything", "image/png"), "image-png"},
        {IconRequest::fileType("holiday.PNG"), "image-png"},
        // The theme has no PDF icon: the generic document stands in.
        {IconRequest::fileType("Report.pdf"), "application-x-generic"},
        {IconRequest::fileType("data.no-such-extension"), "application-x-generic"},
        {IconRequest::fileType("Photos/"), "folder"},
        {IconRequest::fileType("Photos", "inode/directory"), "folder"},
        {IconRequest::file(files_ / "Photos"), "folder"},
        // A file that exists is also known by what it holds.
        {IconRequest::file(files_ / "notes-without-extension"), "text-plain"},
        {IconRequest::file(files_ / "Report.PDF"), "application-x-generic"},
        {IconRequest::file(files_ / "gone.txt"), "text-plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.request), c.icon) << c.request.path << " " << c.request.mimeType;
}

TEST_F(FileIconsTest, AnApplicationsIconComesFromItsBundleElseTheGenericOne) {
    // A macOS-shaped bundle whose Info.plist names its icon file.
    testing::writeAppBundle(
        files_.path(), "Viewer.app",
        PlistDictionary{{"CFBundleIdentifier", PlistValue("com.example.viewer")},
                        {"CFBundleIconFile", PlistValue("Viewer.png")}});
    // The images in this test have sides of 32, 24 and 16 pixels, so the size in a result tells
    // which file the icon came from.
    savePng(files_ / "Viewer.app/Contents/Resources/Viewer.png", 32);
    // One that names a file outside its resources.
    testing::writeAppBundle(
        files_.path(), "Sly.app",
        PlistDictionary{{"CFBundleIdentifier", PlistValue("com.example.sly")},
                        {"CFBundleIconFile", PlistValue("../../../Viewer.png")}});
    testing::writeAppBundle(files_.path(), "Plain.app",
                            testing::infoWithIdentifier("com.example.plain"));
    // Bundles with a .desktop file: a theme name, and an image beside it.
    files_.write("Editor.app/editor.desktop",
                 "[Desktop Entry]\nName=Editor\nIconTheme=x\nIcon[de]=german\nIcon = my-editor\n"
                 "[Desktop Action new]\nIcon=other\n");
    // The test theme has no icon called "logo", so the name can only be met by logo.png in the
    // same folder.
    files_.write("Painter.app/painter.desktop", "[Desktop Entry]\nIcon=logo\n");
    savePng(files_ / "Painter.app/logo.png", 24);
    // A .desktop file itself, naming an image by its absolute path.
    savePng(files_ / "pixmaps/tool.png", 16);
    // The / operator binds tighter than +, so the full path is built first and then placed between
    // "Icon=" and the newline.
    files_.write("tool.desktop", "[Desktop Entry]\nIcon=" + files_ / "pixmaps/tool.png" + "\n");
    files_.write("broken.desktop",
                 "[Desktop Entry]\nIcon=" + files_ / "pixmaps/missing.png" + "\n");

    struct Case {
        const char* bundle;
        const char* icon;
    };
    // Editor.app yields my-editor only if the key is matched whole, with the spaces around the
    // equals sign ignored. IconTheme, Icon[de] and the Icon in the second group are near misses
    // that must not be taken. Where no usable icon is named or found, the generic application icon
    // is expected.
    const Case cases[] = {
        {"Viewer.app", "image 32x32"},
        {"Sly.app", "application-x-executable"},
        {"Plain.app", "application-x-executable"},
        {"Editor.app", "my-editor"},
        {"Painter.app", "image 24x24"},
        {"tool.desktop", "image 16x16"},
        {"broken.desktop", "application-x-executable"},
        {"Missing.app", "application-x-executable"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(IconRequest::application(files_ / c.bundle)), c.icon) << c.bundle;
    // A path that is a bundle shows as the application.
    EXPECT_EQ(shown(IconRequest::file(files_ / "Viewer.app")), "image 32x32");
}

TEST_F(FileIconsTest, WithoutADesktopSessionAnInstalledFullThemeIsUsed) {
    // A full theme installed where Qt looks, beside a hicolor that lacks the icon.
    testing::TempDir installed;
    // With an empty Directories list this theme counts as installed but can supply no icon.
    installed.write("hicolor/index.theme", "[Icon Theme]\nName=hicolor\nDirectories=\n");
    installed.write("Adwaita/index.theme",
                    "[Icon Theme]\nName=Adwaita\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
    savePng(installed / "Adwaita/48x48/apps/x-office-calendar.png", 48);
    files_.write("Calendar.app/Calendar.desktop", "[Desktop Entry]\nIcon=x-office-calendar\n");
    const std::string nowhere = files_.mkdir("no-themes");
    makeIcon(IconSource{});  // its own first look happens under this test's session theme

    // In the first case breeze is not installed, so the choice moves on to Adwaita, which is found
    // in the second search path. In the second case Adwaita is installed but not among the
    // preferred names, so hicolor is the answer. No match and no search paths both give an empty
    // string.
    const struct {
        std::vector<std::string> searchPaths;
        std::vector<std::string> preferred;
        std::string found;
    } cases[] = {
        {{nowhere, installed.path()}, {"breeze", "Adwaita", "hicolor"}, "Adwaita"},
        {{installed.path()}, {"breeze", "hicolor"}, "hicolor"},
        {{nowhere}, {"Adwaita", "hicolor"}, ""},
        {{}, {"Adwaita"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installedIconTheme(c.searchPaths, c.preferred), c.found) << c.found;

    // No session: no theme named, or only hicolor.
    QIcon::setThemeSearchPaths({QString::fromStdString(installed.path())});
    for (const QString& session : {QString(), QStringLiteral("hicolor")}) {
        // Set again on each pass, because the previous pass ended with Adwaita as the theme name.
        QIcon::setThemeName(session);
        QIcon::setFallbackThemeName(QString());
        // Fixes the starting point: before the fallback is applied not even the generic
        // application icon can be found, so the later success is due to that call.
        ASSERT_EQ(shown(IconRequest::application(files_ / "Calendar.app")), "none");
        useInstalledIconThemeFallback();
        EXPECT_EQ(QIcon::themeName(), QStringLiteral("Adwaita"));
        EXPECT_EQ(shown(IconRequest::application(files_ / "Calendar.app")), "x-office-calendar");
    }

    // A session's own theme is left as it is.
    QIcon::setThemeSearchPaths(
        {QString::fromStdString(theme_.path()), QString::fromStdString(installed.path())});
    QIcon::setThemeName(QStringLiteral("test-icons"));
    QIcon::setFallbackThemeName(QString());
    // Adwaita can be reached through the second search path here, so the unchanged theme shows
    // that it was passed over and not merely missing.
    useInstalledIconThemeFallback();
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("test-icons"));
    EXPECT_NE(QIcon::fallbackThemeName(), QStringLiteral("Adwaita"));
}

TEST_F(FileIconsTest, AnIcnsFileNamedWithoutItsExtensionIsFound) {
    // ICNS support comes from an optional Qt image plugin, so its absence skips the test instead
    // of failing it.
    if (!QImageWriter::supportedImageFormats().contains("icns"))
        GTEST_SKIP() << "no icns writer to make the fixture";
    testing::writeAppBundle(files_.path(), "Mac.app",
                            PlistDictionary{{"CFBundleIdentifier", PlistValue("com.example.mac")},
                                            {"CFBundleIconFile", PlistValue("AppIcon")}});
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // QImage::save does not create folders, so Resources has to exist before the icon is written.
    files_.mkdir("Mac.app/Contents/Resources");
    ASSERT_TRUE(image.save(
        QString::fromStdString(files_ / "Mac.app/Contents/Resources/AppIcon.icns"), "ICNS"));
    EXPECT_EQ(shown(IconRequest::application(files_ / "Mac.app")), "image 64x64");
}

TEST_F(FileIconsTest, KeysAreOnePerPathOrPerKindOfFile) {
    // A type's key follows its extension, ignoring case, so many files share one cached icon.
    // Without an extension the whole name counts, again ignoring case: Makefile and makefile
    // match, README does not.
    EXPECT_EQ(IconRequest::fileType("a.TXT").cacheKey(), IconRequest::fileType("b.txt").cacheKey());
    EXPECT_NE(IconRequest::fileType("a.txt").cacheKey(), IconRequest::fileType("a.png").cacheKey());
    EXPECT_EQ(IconRequest::fileType("Makefile").cacheKey(),
              IconRequest::fileType("makefile").cacheKey());
    EXPECT_NE(IconRequest::fileType("Makefile").cacheKey(),
              IconRequest::fileType("README").cacheKey());
    // Paths are normalized before they become keys, so "/a/./b.txt" and "/a/b.txt" do not take two
    // cache entries.
    EXPECT_EQ(IconRequest::file("/a/./b.txt").cacheKey(), IconRequest::file("/a/b.txt").cacheKey());
    EXPECT_NE(IconRequest::file("/a/b.txt").cacheKey(), IconRequest::file("/a/c.txt").cacheKey());
    // The kind of request is part of the key as well, so one path asked for as a file and as an
    // application gives two separate entries.
    EXPECT_NE(IconRequest::file("/A.app").cacheKey(),
              IconRequest::application("/A.app").cacheKey());
}

TEST_F(FileIconsTest, ThePaintReadsTheCacheAndTheResolutionRunsAheadOfIt) {
    VirtualScheduler scheduler;
    // Holding background work keeps the resolutions queued, so they can be counted before any of
    // them runs.
    scheduler.setBackgroundHeld(true);
    IconCache cache(scheduler);
    std::vector<std::string> ready;
    ScopedConnection watch =
        cache.iconReady().connect([&](const std::string& key) { ready.push_back(key); });

    const IconRequest notes = IconRequest::fileType("notes.txt");
    EXPECT_FALSE(cache.icon(notes));  // a miss starts the resolution and returns at once
    EXPECT_FALSE(cache.icon(IconRequest::fileType("other.TXT")));  // the same kind: no second one
    cache.prefetch({notes, IconRequest::fileType("a.png")});
    // Four requests have been made, but notes.txt, other.TXT and the second notes.txt share one
    // key, which leaves one resolution for txt and one for png.
    EXPECT_EQ(scheduler.heldBackgroundCount(), 2u);

    while (scheduler.runOneHeldBackground()) {
    }
    // Running the held work is not enough: this second step lets what the resolutions posted back
    // run, and only then are the ready signals and the cached icon checked.
    scheduler.runUntilIdle();
    EXPECT_EQ(ready, (std::vector<std::string>{"ext:txt", "ext:png"}));
    const auto icon = cache.icon(notes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->name().toStdString(), "text-plain");
    cache.prefetch({notes});
    EXPECT_EQ(scheduler.heldBackgroundCount(), 0u);  // cached: nothing to do
}

TEST_F(FileIconsTest, AnIconTooLargeToKeepGivesWayToTheThemesAndIsNotAskedForAgain) {
    files_.write("Painter.app/painter.desktop", "[Desktop Entry]\nIcon=logo\n");
    savePng(files_ / "Painter.app/logo.png", 64);  // 16 KiB decoded
    VirtualScheduler scheduler;
    // The logo takes 64 x 64 pixels x 4 bytes = 16,384 bytes, twice the 8,192 allowed here.
    IconCache cache(scheduler, 10, 8 * 1024);
    const IconRequest painter = IconRequest::application(files_ / "Painter.app");
    EXPECT_FALSE(cache.icon(painter));
    scheduler.runUntilIdle();
    // The theme's icon is now stored under the painter's own key, so this call finds it instead of
    // missing again.
    const auto icon = cache.icon(painter);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->name().toStdString(), "application-x-executable");
}

TEST_F(FileIconsTest, AResolutionOutlivingItsCacheIsDropped) {
    VirtualScheduler scheduler;
    scheduler.setBackgroundHeld(true);
    // Held by pointer so that the cache can be destroyed in mid-test while the scheduler and its
    // queued work live on.
    auto cache = std::make_unique<IconCache>(scheduler);
    cache->icon(IconRequest::fileType("notes.txt"));
    cache.reset();
    while (scheduler.runOneHeldBackground()) {
    }
    scheduler.runUntilIdle();
    // There is no value to compare: the test passes by getting here after the orphaned resolution
    // has run.
    SUCCEED();
}

}  // namespace
}  // namespace brivane::platform::qt
