/*
 * Walks a fixed table of folders and turns each entry with an accepted file extension into a sized
 * and dated item. scanExtensions passes one set of URLs and one result list through all the rows,
 * so an item reached twice is kept only for the first row that finds it. Names and identifiers are
 * read from the bundle's Info.plist, sizes come from the adapter and dates from the file system.
 * Missing metadata leads to a fallback or an empty field and does not drop the item.
 */
#include "applications/inventory/extensions_scan.h"

#include <algorithm>
#include <unordered_set>

#include "applications/inventory/application_bundle_reader.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/format_string.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// Package folders skipped, allocated sizes, the path-size cache used and filled.
constexpr ScanOptions kSizeOptions =
    ScanOptions::skipPackages | ScanOptions::allocatedSize | ScanOptions::useSizeCache;

// An absent key, a value that is not text and an empty text all give nullopt, so the caller can
// move on to its next choice.
std::optional<std::string> nonEmptyString(const platform::PlistDictionary& info,
                                          std::string_view key) {
    const auto found = info.find(key);
    if (found == info.end() || !found->second.isString() || found->second.string().empty())
        return std::nullopt;
    return found->second.string();
}

// CFBundleDisplayName wins over CFBundleName. With no readable plist or no usable name the result
// is nullopt, and scanExtensionFolder falls back to the file name.
std::optional<std::string> extensionDisplayName(const platform::FileURL& bundle) {
    const auto info = readInfoPlist(bundle);
    if (!info)
        return std::nullopt;
    if (auto name = nonEmptyString(*info, "CFBundleDisplayName"))
        return name;
    return nonEmptyString(*info, "CFBundleName");
}

std::optional<std::string> extensionBundleIdentifier(const platform::FileURL& bundle) {
    const auto info = readInfoPlist(bundle);
    if (!info)
        return std::nullopt;
    // Unlike the display name, an identifier that is present but empty is returned as an empty
    // string, not as nullopt.
    const auto found = info->find("CFBundleIdentifier");
    if (found == info->end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

std::optional<platform::WallTime> itemModificationDate(const std::string& path) {
    const auto dates = platform::itemDates(path);
    if (!dates)
        return std::nullopt;
    // The creation date stands in only when there is no modification date; the result is empty
    // when both are absent.
    return dates->modification ? dates->modification : dates->creation;
}

void scanExtensionFolder(const ExtensionFolder& row, FilesystemAdapter& sizer,
                         std::unordered_set<platform::FileURL>& taken,
                         std::vector<ExtensionItem>& items) {
    if (!platform::folderExists(row.folder))
        return;
    const auto names = platform::directoryEntryNames(row.folder);
    if (!names)
        return;
    const std::vector<std::string>& accepted = extensionFileExtensions(row.kind);
    for (const std::string& name : *names) {
        const platform::FileURL url(row.folder + "/" + name);
        // The accepted lists are in lower case, so the extension is lowered before the comparison:
        // "Foo.prefPane" gives "prefpane" and matches.
        const std::string extension = platform::lowercased(url.pathExtension());
        if (std::find(accepted.begin(), accepted.end(), extension) == accepted.end())
            continue;
        // The URL is claimed only after the extension test and before the plist reads and the
        // sizing, so a duplicate costs no further work.
        if (!taken.insert(url).second)
            continue;
        ExtensionItem item;
        item.id = url;
        item.url = url;
        // Without a name in its plist, "Foo.prefPane" is shown as "Foo".
        item.displayName =
            extensionDisplayName(url).value_or(url.deletingPathExtension().lastPathComponent());
        item.bundleID = extensionBundleIdentifier(url);
        item.kind = row.kind;
        item.size = sizer.measureSize(url.path(), kSizeOptions).bytes;
        item.lastModified = itemModificationDate(url.path());
        item.isSystemLocation = row.isSystemLocation;
        items.push_back(std::move(item));
    }
}

}  // namespace

std::vector<ExtensionFolder> extensionFolders() {
    std::vector<ExtensionFolder> rows;
    // Each call adds two rows, the system folder first. The order matters to the scan: if both
    // rows led to the same URL, the first would set the item's kind and isSystemLocation.
    const auto pair = [&rows](ExtensionKind kind, const std::string& libraryRelative) {
        rows.push_back({kind, platform::systemPath("/Library/" + libraryRelative), true});
        rows.push_back({kind, platform::expandingTilde("~/Library/" + libraryRelative), false});
    };
    pair(ExtensionKind::prefPane, "PreferencePanes");
    pair(ExtensionKind::audioUnit, "Audio/Plug-Ins/Components");
    pair(ExtensionKind::audioUnit, "Audio/Plug-Ins/HAL");
    pair(ExtensionKind::audioUnit, "Audio/Plug-Ins/VST");
    pair(ExtensionKind::audioUnit, "Audio/Plug-Ins/VST3");
    pair(ExtensionKind::spotlightImporter, "Spotlight");
    pair(ExtensionKind::internetPlugin, "Internet Plug-Ins");
    return rows;
}

const std::vector<std::string>& extensionFileExtensions(ExtensionKind kind) {
    // The lists are static because the function returns a reference, which has to stay valid after
    // the call.
    static const std::vector<std::string> prefPane{"prefpane"};
    static const std::vector<std::string> audioUnit{"component", "vst", "vst3", "audiounit"};
    static const std::vector<std::string> spotlightImporter{"mdimporter"};
    static const std::vector<std::string> internetPlugin{"plugin", "webplugin"};
    static const std::vector<std::string> none;
    switch (kind) {
        case ExtensionKind::prefPane:
            return prefPane;
        case ExtensionKind::audioUnit:
            return audioUnit;
        case ExtensionKind::spotlightImporter:
            return spotlightImporter;
        case ExtensionKind::internetPlugin:
            return internetPlugin;
        // Leaves the switch for the empty list, so a row of this kind would accept no file.
        case ExtensionKind::other:
            break;
    }
    return none;
}

std::vector<ExtensionItem> scanExtensions(FilesystemAdapter& sizer) {
    const platform::MonotonicTime start = platform::monotonicNow();
    std::unordered_set<platform::FileURL> taken;
    std::vector<ExtensionItem> items;
    items.reserve(64);
    for (const ExtensionFolder& row : extensionFolders())
        scanExtensionFolder(row, sizer, taken, items);
    platform::emitTrace(
        platform::TraceLine("apps.extensions.scan finish")
            .add("total", items.size())
            .add("elapsed", platform::formatString("%.2fs", platform::secondsSince(start))));
    return items;
}

}  // namespace brivane
