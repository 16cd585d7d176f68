// The icons the desktop's file manager shows: a file's by its MIME type (its name, and
// its contents when it exists), "folder" for folders, and an application's from its
// bundle (its .desktop file's Icon entry, else the icon file its Info.plist names, else
// the theme's generic application icon). Finding one reads the disk and the icon theme,
// so IconCache does it ahead of painting and the paint only reads the cache.
#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/signal.h"
#include "platform/dispatch/scheduler.h"

namespace brivane::platform::qt {

// What to show an icon for.
struct IconRequest {
    enum class Kind { file, fileType, application };
    Kind kind = Kind::file;
    // file: the path; fileType: a file name; application: the bundle path.
    std::string path;
    // fileType only: the MIME type when known ("inode/directory" for a folder); empty
    // to go by the name.
    std::string mimeType;

    static IconRequest file(std::string path) { return {Kind::file, std::move(path), {}}; }
    static IconRequest fileType(std::string name, std::string mimeType = {}) {
        return {Kind::fileType, std::move(name), std::move(mimeType)};
    }
    static IconRequest application(std::string bundlePath) {
        return {Kind::application, std::move(bundlePath), {}};
    }

    // Files are kept per path and bundles per bundle; file types per MIME type, or per
    // lower-cased extension when only the name is known, so a long list of one kind of
    // file holds one entry.
    std::string cacheKey() const;
    bool operator==(const IconRequest&) const = default;
};

// What an icon is made of: the icon theme's names to try in order, unless an image file
// was found (its images, decoded).
struct IconSource {
    std::vector<std::string> themeNames;
    std::string imageFile;
    std::vector<QImage> images;
};

// Reads the disk only; safe on any thread.
IconSource resolveIconSource(const IconRequest& request);
// The icon itself, from the theme or the images; on the GUI thread. Null when the theme
// has none of the names. Sets the fallback theme first, once (below).
QIcon makeIcon(const IconSource& source);

// The first of `preferred` that is installed in one of `searchPaths` (a folder of that
// name holding an index.theme); empty when none is.
std::string installedIconTheme(const std::vector<std::string>& searchPaths,
                               const std::vector<std::string>& preferred);
// Without a desktop session Qt names no icon theme, or only hicolor, which holds few
// icons: the first installed of the common full themes (Adwaita, breeze, ...) becomes the
// theme and its fallback, so applications' and files' icons are found all the same. A
// full theme the session named is left as it is. GUI thread; looked up again at each call.
void useInstalledIconThemeFallback();

// Resolved icons by cache key, least recently used out. Main thread only, apart from the
// resolution it hands to a background queue.
class IconCache {
  public:
    static constexpr std::size_t kDefaultCountLimit = 2000;
    static constexpr std::uint64_t kDefaultCostLimit = 64ull << 20;  // decoded bytes

    explicit IconCache(Scheduler& scheduler = Scheduler::live(),
                       std::size_t countLimit = kDefaultCountLimit,
                       std::uint64_t costLimit = kDefaultCostLimit);
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // For the paint: the icon once resolved, else none, and a miss starts its resolution.
    std::optional<QIcon> icon(const IconRequest& request);
    // Ahead of the paint (rows about to show): starts resolving what is not cached yet.
    void prefetch(const std::vector<IconRequest>& requests);

    // Sent with the cache key once a requested icon is in the cache; a view repaints it.
    Signal<const std::string&>& iconReady();

    // The application's.
    static IconCache& shared();

  private:
    struct State;
    void start(const IconRequest& request, const std::string& key);
    Scheduler* scheduler_;
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform::qt
