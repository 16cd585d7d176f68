/*
 * Checks texts taken from an application's metadata before they become part of a path. The checks
 * look at the characters alone and never at the disk, so they say nothing about whether an item
 * exists or is a link. childPath runs isPlainItemName on the name itself, but takes the folder as
 * given.
 */
#include "applications/model/bundle_identifier_shape.h"

#include <algorithm>
#include <array>

#include "platform/text/text.h"

namespace brivane {

namespace {

// Plain ASCII ranges, because std::isalnum depends on the locale and is undefined for a negative
// char, which a byte of UTF-8 text can be.
bool isLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Lower case, sorted, for the search below.
constexpr std::array<std::string_view, 61> kStandardLibraryFolders = {
    "accounts",
    "application scripts",
    "application support",
    "assistants",
    "audio",
    "autosave information",
    "biome",
    "caches",
    "calendars",
    "callservices",
    "cloudstorage",
    "colorpickers",
    "colors",
    "compositions",
    "contacts",
    "containermanager",
    "containers",
    "cookies",
    "daemon containers",
    "developer",
    "dictionaries",
    "documentation",
    "favorites",
    "fontcollections",
    "fonts",
    "frameworks",
    "group containers",
    "httpstorages",
    "identityservices",
    "input methods",
    "internet plug-ins",
    "keyboard layouts",
    "keychains",
    "languagemodeling",
    "launchagents",
    "logs",
    "mail",
    "messages",
    "metadata",
    "mobile documents",
    "passes",
    "pdf services",
    "photos",
    "preferencepanes",
    "preferences",
    "printers",
    "quicklook",
    "reminders",
    "safari",
    "saved application state",
    "saved searches",
    "screen savers",
    "scripts",
    "services",
    "sharing",
    "sounds",
    "spelling",
    "spotlight",
    "suggestions",
    "syncedpreferences",
    "webkit",
};

// The binary search needs this order, so an entry put in the wrong place stops the build. Lower
// case is not checked here and is up to whoever adds the entry.
static_assert(std::is_sorted(kStandardLibraryFolders.begin(), kStandardLibraryFolders.end()));

}  // namespace

bool hasReverseDNSShape(std::string_view bundleIdentifier) {
    std::size_t labels = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = bundleIdentifier.find('.', start);
        const std::string_view label = bundleIdentifier.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // std::all_of is true for an empty range, so emptiness needs its own test. It turns away
        // an empty text, a dot at either end and "com..App", whose second label is empty.
        if (label.empty() || !std::all_of(label.begin(), label.end(), isLabelCharacter))
            return false;
        ++labels;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // A single label such as "Caches" has valid characters too, but could name an ordinary folder.
    return labels >= 2;
}

bool isPlainItemName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::string> childPath(std::string_view folder, std::string_view name) {
    if (!isPlainItemName(name))
        return std::nullopt;
    std::string path(folder);
    // Keeps the join to one slash: "/Library" and "/Library/" both give "/Library/Name". An empty
    // folder gives "/Name", a path from the root.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool isStandardLibraryFolderName(std::string_view name) {
    // The table is in lower case, so "Caches" and "CACHES" both hit. Only the whole name counts:
    // "Caches Old" does not match.
    const std::string lowered = platform::lowercased(name);
    return std::binary_search(kStandardLibraryFolders.begin(), kStandardLibraryFolders.end(),
                              std::string_view(lowered));
}

}  // namespace brivane
