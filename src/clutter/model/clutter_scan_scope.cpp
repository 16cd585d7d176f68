/*
 * Builds the preset scopes from the current home folder and gives scopes their names and symbols.
 * The preset accessors go through currentPresets(), which hands out references into a cached set
 * and builds a new set when the home path differs. The home path itself is cached per thread, so
 * it needs no lock.
 */
#include "clutter/model/clutter_scan_scope.h"

#include <array>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/core/locations.h"

namespace brivane {

namespace {

struct Presets {
    std::string homePath;
    std::vector<ClutterScanScope> scopes;  // home, then the six folders
};

// The fixed indices 1 to 6 in the accessors below rely on this order; index 0 is the home folder,
// pushed before these.
constexpr std::array<std::string_view, 6> kFolderNames = {"Downloads", "Desktop", "Documents",
                                                          "Pictures",  "Movies",  "Music"};

const Presets& currentPresets() {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Presets>> built;  // kept: callers hold references
    std::lock_guard lock(mutex);
    const std::string home = clutterHomePath();
    // Only the newest set is compared, so moving from home A to B and back to A builds a third
    // set. Each set has its own allocation, so references into older ones stay valid when the
    // vector grows.
    if (built.empty() || built.back()->homePath != home) {
        auto presets = std::make_unique<Presets>();
        presets->homePath = home;
        presets->scopes.push_back({platform::FileURL(home, true), true});
        // The mutex is held here and is not recursive, so this step must not call a preset
        // accessor; userFolder() takes no lock.
        for (const std::string_view name : kFolderNames)
            presets->scopes.push_back(ClutterScanScope::userFolder(name));
        built.push_back(std::move(presets));
    }
    return *built.back();
}

}  // namespace

std::string_view caseName(ClutterScanProfile profile) {
    return profile == ClutterScanProfile::smartCare ? "smartCare" : "standalone";
}

std::string clutterHomePath() {
    // Asked for every entry of a walk; the standard form is made again only when HOME
    // changes.
    thread_local std::string raw;
    thread_local std::string standardized;
    std::string home = platform::homeDirectory();
    if (home != raw || standardized.empty()) {
        standardized = platform::standardizePath(home);
        raw = std::move(home);
    }
    return standardized;
}

const ClutterScanScope& ClutterScanScope::home() {
    return currentPresets().scopes[0];
}
const ClutterScanScope& ClutterScanScope::downloads() {
    return currentPresets().scopes[1];
}
const ClutterScanScope& ClutterScanScope::desktop() {
    return currentPresets().scopes[2];
}
const ClutterScanScope& ClutterScanScope::documents() {
    return currentPresets().scopes[3];
}
const ClutterScanScope& ClutterScanScope::pictures() {
    return currentPresets().scopes[4];
}
const ClutterScanScope& ClutterScanScope::movies() {
    return currentPresets().scopes[5];
}
const ClutterScanScope& ClutterScanScope::music() {
    return currentPresets().scopes[6];
}

const std::vector<ClutterScanScope>& ClutterScanScope::presets() {
    return currentPresets().scopes;
}

ClutterScanScope ClutterScanScope::userFolder(std::string_view name) {
    return {platform::FileURL(clutterHomePath(), true).appendingPathComponent(name, true), true};
}

std::string ClutterScanScope::displayName() const {
    return root.lastPathComponent();
}

std::string ClutterScanScope::symbolName() const {
    // Compared by full path before the names are tried, so a home folder that is itself called
    // Music still gets the house.
    if (root.path() == clutterHomePath())
        return "house.fill";
    static const std::array<std::pair<std::string_view, std::string_view>, 6> symbols = {{
        {"Downloads", "arrow.down.circle.fill"},
        {"Desktop", "menubar.dock.rectangle"},
        {"Documents", "doc.fill"},
        {"Pictures", "photo.fill"},
        {"Movies", "film.fill"},
        {"Music", "music.note"},
    }};
    // Only the last component counts from here on: /mnt/Music gets the music symbol too.
    const std::string last = root.lastPathComponent();
    for (const auto& [name, symbol] : symbols) {
        if (last == name)
            return std::string(symbol);
    }
    return "folder.fill";
}

}  // namespace brivane
