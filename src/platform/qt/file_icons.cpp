/*
 * Turns a request for a file, an application or a file type into a QIcon, and caches the result. A
 * request is first resolved on a background thread to an IconSource, which holds decoded images,
 * theme icon names in order of preference, or both. The main thread then builds the QIcon from it,
 * stores it and announces its key, so a caller that got nothing at first can ask again. A
 * process-wide gate ties the background part to the life of the Qt application object. Cache state
 * belongs to the main thread and has no lock, so lookups and prefetches must be made there.
 */
#include "platform/qt/file_icons.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "platform/core/error.h"
#include "platform/core/file_url.h"
#include "platform/core/lru_cache.h"
#include "platform/fs/app_bundle_path.h"
#include "platform/plist/plist.h"
#include "platform/text/text.h"

namespace brivane::platform::qt {
namespace {

const std::vector<std::string> kGenericFileIcons = {"application-x-generic", "text-x-generic",
                                                    "unknown"};
const std::vector<std::string> kGenericApplicationIcons = {"application-x-executable",
                                                           "application-x-generic", "unknown"};
const QString kFolderType = QStringLiteral("inode/directory");
// A .desktop file larger than this is not one.
constexpr std::streamsize kDesktopFileLimit = 64 * 1024;
// What an icon drawn from the theme counts against the cache's cost limit.
constexpr std::uint64_t kThemeIconCost = 4096;

// Drops empty names and repeats. The first occurrence keeps its place, which matters because
// makeIcon takes the earliest name the theme has.
void appendUnique(std::vector<std::string>& names, const QString& name) {
    const std::string text = name.toStdString();
    if (!text.empty() && std::find(names.begin(), names.end(), text) == names.end())
        names.push_back(text);
}

// The type's own icon, its generic one, then those of the types it belongs to, then the
// generic document.
IconSource sourceForType(const QMimeType& type) {
    IconSource source;
    if (type.isValid() && type.inherits(kFolderType))
        appendUnique(source.themeNames, QStringLiteral("folder"));
    // The default type is what Qt reports when it recognises nothing; its own icon would say no
    // more than the generic names added at the end, so it is skipped here and among the ancestors.
    if (type.isValid() && !type.isDefault()) {
        appendUnique(source.themeNames, type.iconName());
        appendUnique(source.themeNames, type.genericIconName());
        for (const QString& ancestor : type.allAncestors()) {
            const QMimeType parent = QMimeDatabase().mimeTypeForName(ancestor);
            if (parent.isValid() && !parent.isDefault())
                appendUnique(source.themeNames, parent.iconName());
        }
    }
    for (const auto& name : kGenericFileIcons)
        appendUnique(source.themeNames, QString::fromStdString(name));
    return source;
}

// Collects every image in the file, since an icon file may hold several sizes. The first read
// comes before any jump, so a format with a single image still yields it; reading stops at the
// first image that fails, keeping those before it.
std::vector<QImage> readImages(const std::string& path) {
    std::vector<QImage> images;
    QImageReader reader(QString::fromStdString(path));
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        images.push_back(std::move(image));
    } while (reader.jumpToNextImage());
    return images;
}

bool isRegularFile(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isFile();
}

// The value of "Icon=" in the [Desktop Entry] group, trimmed; empty when there is none.
std::string desktopEntryIcon(const std::string& desktopFile) {
    std::ifstream in(desktopFile, std::ios::binary);
    std::string line;
    bool inEntry = false;
    std::streamsize read = 0;
    while (std::getline(in, line)) {
        // getline removes the newline, so one is added back to keep the count near the bytes
        // consumed. An Icon line that ends beyond the limit is not used.
        read += static_cast<std::streamsize>(line.size()) + 1;
        if (read > kDesktopFileLimit)
            return {};
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Any other group header switches this off again, so an Icon key in an action's group
            // further down is not taken for the application's.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Icon", 0) != 0)
            continue;
        // Spaces may stand before the equals sign: for "Icon = foo" the position moves from 4 to
        // 5, finds "=", and the rest is trimmed to "foo".
        std::size_t at = 4;
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size() || line[at] != '=')
            continue;  // "IconTheme=", "Icon[de]=" and the like
        return trimmingWhitespace(std::string_view(line).substr(at + 1));
    }
    return {};
}

// An icon a .desktop file names: an absolute image path, an image beside the file under
// that name, or a theme name.
std::optional<IconSource> sourceForDesktopIcon(const std::string& icon, const std::string& folder) {
    if (icon.empty())
        return std::nullopt;
    IconSource source;
    if (icon.front() == '/') {
        if (isRegularFile(icon))
            source.imageFile = icon;
        else
            return std::nullopt;
    } else if (icon.find('/') == std::string::npos) {
        // The bare name comes first because it may already carry its extension: "app.png" is tried
        // as "app.png" and only then as "app.png.png". The name goes to the theme only when no
        // such file lies beside the .desktop file.
        for (const char* extension : {"", ".png", ".svg", ".xpm"}) {
            const std::string candidate = folder + "/" + icon + extension;
            if (isRegularFile(candidate)) {
                source.imageFile = candidate;
                break;
            }
        }
        if (source.imageFile.empty())
            source.themeNames.push_back(icon);
    } else {
        return std::nullopt;  // a relative path could name anything
    }
    return source;
}

std::optional<std::string> firstDesktopFile(const std::string& folder) {
    std::set<std::string> found;  // sorted, so the choice does not hang on the listing order
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and so no desktop file.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0 &&
            isRegularFile(entry.path().string()))
            found.insert(entry.path().string());
    }
    if (found.empty())
        return std::nullopt;
    return *found.begin();
}

// CFBundleIconFile in Contents/Resources, ".icns" added when it names no extension.
std::optional<std::string> infoPlistIconFile(const std::string& bundle) {
    try {
        const PlistValue info = readPropertyListFile(bundle + "/Contents/Info.plist");
        const PlistValue* name = info.isDictionary() ? info.find("CFBundleIconFile") : nullptr;
        // A name with a slash is refused, which keeps the lookup directly inside the Resources
        // folder.
        if (name == nullptr || !name->isString() || name->string().empty() ||
            name->string().find('/') != std::string::npos)
            return std::nullopt;
        const std::string resources = bundle + "/Contents/Resources/";
        for (const std::string& candidate : {name->string(), name->string() + ".icns"}) {
            if (isRegularFile(resources + candidate))
                return resources + candidate;
        }
    } catch (const Error&) {
    }
    return std::nullopt;
}

// Tries a .desktop file first, either the path itself or the first one inside the folder, and then
// the bundle's property list. A .desktop file without a usable icon does not end the search, as
// sourceForDesktopIcon then returns nothing.
IconSource sourceForApplication(const std::string& bundlePath) {
    const FileURL bundle(bundlePath);
    std::optional<IconSource> found;
    if (isRegularFile(bundle.path()) && bundle.pathExtension() == "desktop") {
        found = sourceForDesktopIcon(desktopEntryIcon(bundle.path()),
                                     bundle.deletingLastPathComponent().path());
    } else if (const auto desktopFile = firstDesktopFile(bundle.path())) {
        found = sourceForDesktopIcon(desktopEntryIcon(*desktopFile), bundle.path());
    }
    if (!found) {
        if (const auto iconFile = infoPlistIconFile(bundle.path())) {
            found = IconSource{};
            found->imageFile = *iconFile;
        }
    }
    // The generic names are added even when an image file was found, because that file may prove
    // unreadable or its images too large for the cache, and the icon then has to come from these
    // names.
    IconSource source = found.value_or(IconSource{});
    for (const auto& name : kGenericApplicationIcons)
        appendUnique(source.themeNames, QString::fromStdString(name));
    return source;
}

IconSource sourceForFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    // Bundles are folders too, so the name is checked before the plain folder icon is chosen.
    if (info.isDir()) {
        if (isAppBundleName(FileURL(path).lastPathComponent()))
            return sourceForApplication(path);
        return sourceForType(QMimeDatabase().mimeTypeForName(kFolderType));
    }
    // Contents are read only for a file that is there; the name decides otherwise.
    return sourceForType(QMimeDatabase().mimeTypeForFile(
        info, info.isFile() ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension));
}

// A MIME type known to the database wins over the name. Otherwise a trailing slash means a folder,
// and any other name is judged by its extension alone, so no file has to exist.
IconSource sourceForFileType(const std::string& name, const std::string& mimeType) {
    const QMimeDatabase database;
    if (!mimeType.empty()) {
        const QMimeType type = database.mimeTypeForName(QString::fromStdString(mimeType));
        if (type.isValid())
            return sourceForType(type);
    }
    if (!name.empty() && name.back() == '/')
        return sourceForType(database.mimeTypeForName(kFolderType));
    return sourceForType(
        database.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension));
}

// Counts the bytes of the decoded pixels, not the size of the file: a 256 by 256 image at 4 bytes
// a pixel costs 262144. Without images the fixed theme cost applies, so no entry is free.
std::uint64_t costOf(const IconSource& source) {
    std::uint64_t cost = 0;
    for (const QImage& image : source.images)
        cost += static_cast<std::uint64_t>(image.sizeInBytes());
    return cost == 0 ? kThemeIconCost : cost;
}

// Resolution runs on background threads and reads Qt's MIME and icon data, which go with
// the application object: when it goes, it waits for the resolutions running and turns
// away those not started yet.
class ResolverGate {
  public:
    // Never deleted, so the post routine and background tasks that run late can still use its
    // mutex during exit.
    static ResolverGate& shared() {
        static auto* gate = new ResolverGate();
        return *gate;
    }
    // Called when work is posted, not when it starts; the returned generation is the ticket that
    // enter() checks later. The first call after each close registers the post routine, so an
    // application object created later is covered as well.
    std::uint64_t open() {
        std::lock_guard lock(mutex_);
        if (!registered_) {
            qAddPostRoutine(&ResolverGate::closeShared);
            registered_ = true;
        }
        return generation_;
    }
    // Work posted at generation 0 is refused once close() has moved on to 1. Each true result must
    // be matched by one leave(); after false, leave() must not be called, or the count would go
    // wrong.
    bool enter(std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        if (generation != generation_)
            return false;
        ++running_;
        return true;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        --running_;
        idle_.notify_all();
    }

  private:
    static void closeShared() { shared().close(); }
    void close() {
        std::unique_lock lock(mutex_);
        // Raised before waiting, so no waiting task can enter while the running ones finish. The
        // wait releases the mutex, which lets leave() lower the count, and gives up after ten
        // seconds.
        ++generation_;
        registered_ = false;
        idle_.wait_for(lock, std::chrono::seconds(10), [this] { return running_ == 0; });
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::uint64_t generation_ = 0;
    int running_ = 0;
    bool registered_ = false;
};

}  // namespace

// The prefixes keep the kinds apart, so a file and an application at the same path have separate
// entries. File types share entries where they can: "a.pdf" and "b.PDF" both become "ext:pdf",
// while "Makefile", having no extension, becomes "name:makefile".
std::string IconRequest::cacheKey() const {
    switch (kind) {
        case Kind::file:
            return "file:" + standardizePath(path);
        case Kind::application:
            return "app:" + standardizePath(path);
        case Kind::fileType:
            break;
    }
    if (!mimeType.empty())
        return "type:" + mimeType;
    if (!path.empty() && path.back() == '/')
        return "type:inode/directory";
    const std::string extension = FileURL(path).pathExtension();
    return extension.empty() ? "name:" + lowercased(FileURL(path).lastPathComponent())
                             : "ext:" + lowercased(extension);
}

IconSource resolveIconSource(const IconRequest& request) {
    IconSource source;
    switch (request.kind) {
        case IconRequest::Kind::file:
            source = sourceForFile(request.path);
            break;
        case IconRequest::Kind::fileType:
            source = sourceForFileType(request.path, request.mimeType);
            break;
        case IconRequest::Kind::application:
            source = sourceForApplication(request.path);
            break;
    }
    if (!source.imageFile.empty()) {
        // Decoding is done here, on the background thread, because QImage may be used off the GUI
        // thread; the conversion to QPixmap is left to makeIcon.
        source.images = readImages(source.imageFile);
        if (source.images.empty())
            source.imageFile.clear();  // not an image after all: the theme names serve
    }
    return source;
}

std::string installedIconTheme(const std::vector<std::string>& searchPaths,
                               const std::vector<std::string>& preferred) {
    // The theme loop is the outer one, so preference beats folder order: an earlier theme in the
    // last folder wins over a later theme in the first.
    for (const std::string& theme : preferred) {
        for (const std::string& folder : searchPaths) {
            if (!folder.empty() && isRegularFile(folder + "/" + theme + "/index.theme"))
                return theme;
        }
    }
    return {};
}

// Keeps the current theme when it is installed and is more than hicolor. Otherwise it picks the
// first installed theme of a fixed list, and changes nothing if none is found.
void useInstalledIconThemeFallback() {
    std::vector<std::string> searchPaths;
    for (const QString& folder : QIcon::themeSearchPaths())
        searchPaths.push_back(folder.toStdString());
    // hicolor is searched in any case; a named theme that is not installed finds nothing.
    const auto isFull = [&](const QString& theme) {
        return !theme.isEmpty() && theme != QStringLiteral("hicolor") &&
               !installedIconTheme(searchPaths, {theme.toStdString()}).empty();
    };
    if (isFull(QIcon::themeName()))
        return;
    // hicolor stands last, as the choice when no fuller theme is installed.
    static const std::vector<std::string> kFullThemes = {
        "Adwaita", "breeze", "gnome", "oxygen", "Tango", "elementary", "Papirus", "hicolor"};
    const std::string theme = installedIconTheme(searchPaths, kFullThemes);
    if (theme.empty())
        return;
    // The theme a session would have named: Qt looks in the fallback only from a named
    // theme, and takes a fallback set after a theme was first read into account only
    // for themes read afterwards.
    QIcon::setFallbackThemeName(QString::fromStdString(theme));
    QIcon::setThemeName(QString::fromStdString(theme));
}

// Must run on the main thread, as it creates pixmaps. Images win over theme names, and the result
// is a null icon when there are no images and the theme has none of the names.
QIcon makeIcon(const IconSource& source) {
    // Once per process: the theme the session names does not change under the icons.
    static const bool fallbackSet = [] {
        useInstalledIconThemeFallback();
        return true;
    }();
    (void)fallbackSet;
    if (!source.images.empty()) {
        QIcon icon;
        for (const QImage& image : source.images)
            icon.addPixmap(QPixmap::fromImage(image));
        return icon;
    }
    for (const auto& name : source.themeNames) {
        const QString themeName = QString::fromStdString(name);
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    return {};
}

// Held through a shared pointer so that background work can keep a weak one and notice that the
// cache is gone. A key stays in pending from the time its work is posted until the main thread
// takes up the result.
struct IconCache::State {
    State(std::size_t countLimit, std::uint64_t costLimit) : icons(countLimit, costLimit) {}
    LruCache<std::string, QIcon> icons;
    std::set<std::string> pending;
    Signal<const std::string&> ready;
};

IconCache::IconCache(Scheduler& scheduler, std::size_t countLimit, std::uint64_t costLimit)
    : scheduler_(&scheduler), state_(std::make_shared<State>(countLimit, costLimit)) {}

IconCache::~IconCache() = default;

// Never waits: a miss starts the resolution and returns nothing, and iconReady() later sends the
// key for which to ask again.
std::optional<QIcon> IconCache::icon(const IconRequest& request) {
    const std::string key = request.cacheKey();
    if (auto found = state_->icons.get(key))
        return found;
    start(request, key);
    return std::nullopt;
}

void IconCache::prefetch(const std::vector<IconRequest>& requests) {
    for (const auto& request : requests) {
        const std::string key = request.cacheKey();
        if (!state_->icons.contains(key))
            start(request, key);
    }
}

Signal<const std::string&>& IconCache::iconReady() {
    return state_->ready;
}

void IconCache::start(const IconRequest& request, const std::string& key) {
    // Repeated requests for one key, as from several paints before the icon arrives, lead to a
    // single resolution.
    if (!state_->pending.insert(key).second)
        return;  // already on its way
    Scheduler* scheduler = scheduler_;
    std::weak_ptr<State> weak = state_;
    // Taken before posting, so that work still queued when the application object goes carries an
    // outdated generation and is turned away.
    const std::uint64_t generation = ResolverGate::shared().open();
    scheduler->postBackground(
        QualityOfService::userInitiated, [scheduler, weak, request, key, generation] {
            ResolverGate& gate = ResolverGate::shared();
            // The order matters: for a destroyed cache the gate is never entered, so returning
            // without leave() keeps its count right.
            if (weak.expired() || !gate.enter(generation))
                return;
            std::shared_ptr<IconSource> source;
            try {
                source = std::make_shared<IconSource>(resolveIconSource(request));
            } catch (...) {
                // Without this, an exception would leave the running count raised and make close()
                // wait for its full limit.
                gate.leave();
                throw;
            }
            gate.leave();
            // Pixmaps and the cache state may be touched only on the main thread. The source
            // travels as a shared pointer, so the step below can still clear its images.
            scheduler->postMain([weak, key, source] {
                const auto state = weak.lock();
                if (!state)
                    return;
                // Cleared before the signal goes out, so a receiver that finds the icon already
                // evicted can start a new resolution.
                state->pending.erase(key);
                if (!state->icons.put(key, makeIcon(*source), costOf(*source))) {
                    // Images too large to keep give way to the theme's icon, or every paint
                    // would ask for them again.
                    source->images.clear();
                    state->icons.put(key, makeIcon(*source), kThemeIconCost);
                }
                // Sent last, when the icon can be looked up. The local strong pointer keeps the
                // signal alive even if a receiver destroys the cache.
                state->ready.send(key);
            });
        });
}

IconCache& IconCache::shared() {
    // Never destroyed: icons must not outlive the application object at exit.
    static auto* cache = new IconCache();
    return *cache;
}

}  // namespace brivane::platform::qt
