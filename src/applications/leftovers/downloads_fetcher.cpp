/*
 * Finds disk images and packages in the Downloads folder that belong to an application. It first
 * reduces the application's names and the last label of its bundle identifier to bare lower-case
 * keys, then lists the folder and keeps the files whose stem starts with one of those keys and
 * ends there or goes on with a separator or digit. Files without allocated bytes are dropped, and
 * cancellation returns what was found so far.
 */
#include "applications/leftovers/downloads_fetcher.h"

#include <algorithm>

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/fetcher_support.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '_';
}

// Used for keys only, so "Foo Bar" becomes "foobar". File stems are just lower-cased, because
// stemNamesKey needs their separators to see where the name ends.
std::string normalized(std::string_view text) {
    std::string lowered = platform::lowercased(text);
    std::erase_if(lowered, isSeparator);
    return lowered;
}

// The lower-cased stem names the application the key stands for: the key's letters
// (separators in the stem passed over) make the whole stem, or are followed by a
// version or a separator. "Foo-2.1" and "foo_setup" are Foo's; "Foobar-2.0" is not.
bool stemNamesKey(std::string_view stem, std::string_view key) {
    std::size_t at = 0;
    for (const char wanted : key) {
        // With key "foobar" and stem "foo bar-2.1", the space is skipped before the "b" and the
        // match ends at index 7, on the "-", so the stem is accepted. With key "foo" and stem
        // "foobar", it ends on the "b" and is refused.
        while (at < stem.size() && isSeparator(stem[at]))
            ++at;
        if (at == stem.size() || stem[at] != wanted)
            return false;
        ++at;
    }
    return at == stem.size() || isSeparator(stem[at]) || (stem[at] >= '0' && stem[at] <= '9');
}

}  // namespace

const std::set<std::string>& DownloadsFetcher::installerExtensions() {
    static const std::set<std::string> extensions{"dmg", "pkg"};
    return extensions;
}

std::vector<AppResource> DownloadsFetcher::fetch(const ApplicationModel& application,
                                                 const FetcherContext& context) const {
    if (application.isFromAppStore || application.isSystemApp)
        return {};
    std::set<std::string> keys;
    for (const std::string& name : appNameCandidates(application))
        keys.insert(normalized(name));
    // "com.example.foo" adds the key "foo", which catches installers named after the identifier
    // and not the display name.
    if (const auto labels = platform::splitNonEmpty(application.bundleID, '.'); !labels.empty())
        keys.insert(normalized(labels.back()));
    // A short key would claim every installer that starts with the same letters.
    std::erase_if(keys, [](const std::string& key) { return key.size() < kMinimumMatchKeyLength; });
    if (keys.empty())
        return {};

    std::vector<AppResource> resources;
    for (const DirectoryEntry& entry : listDirectoryEntries(homeRelative(context, "/Downloads"))) {
        if (isCurrentScanCancelled())
            break;
        // A package that is a folder on disk is passed over too; only plain entries are
        // considered.
        if (entry.isDirectory)
            continue;
        const platform::FileURL url(entry.path);
        if (!installerExtensions().contains(platform::lowercased(url.pathExtension())))
            continue;
        // Only the last extension goes: "Foo-2.1.dmg" gives "foo-2.1", so the version stays in the
        // stem.
        const std::string stem =
            platform::lowercased(url.deletingPathExtension().lastPathComponent());
        if (std::none_of(keys.begin(), keys.end(),
                         [&](const std::string& key) { return stemNamesKey(stem, key); })) {
            continue;
        }
        const std::int64_t size = allocatedFileSize(url);
        if (size < 1)
            continue;
        context.report(entry.path);
        resources.push_back(AppResource::make(url, AppResource::Kind::savedDownload,
                                              ApplicationGroupType::other, size,
                                              AppResource::Source::fts(), application.bundleID));
    }
    return resources;
}

}  // namespace brivane
