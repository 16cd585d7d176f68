/*
 * Finds files whose names look like copies of a neighbouring file and confirms each by comparing
 * content, and gathers disk images and chosen file types into a second list. The name patterns
 * propose a base file; the scan then checks that it exists, compares logical sizes and last
 * compares hashes, so the costly reading is left to the end. A state object made for each scan
 * holds the hashes already computed and the paths already listed, across all the folders. Default
 * selection runs after the last folder, when the groups are complete, and leaves the newest member
 * of each group unselected.
 */
#include "clutter/files/duplicate_downloads_task.h"

#include "clutter/model/lowercased_name.h"

#include <sys/stat.h>

#include <map>
#include <unordered_map>

#include "clutter/duplicates/content_hasher.h"
#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_walk.h"
#include "clutter/model/file_status.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

// In each pattern group 1 is the stem and the last group the extension with its dot; the three
// number patterns have the digits as a group between them.
struct NamePattern {
    platform::Regex regex;
    DuplicateDownloadsTask::DuplicateNameKind kind;
};

// Compiled once, on the first call, and shared by later calls. A pattern that fails to compile is
// left out and the others go on working.
const std::vector<NamePattern>& namePatterns() {
    using Kind = DuplicateDownloadsTask::DuplicateNameKind;
    static const std::vector<NamePattern> patterns = [] {
        const std::pair<const char*, Kind> sources[] = {
            {R"(^(.+)\s*\((\d+)\)(\.[^.]+)$)", Kind::parenthesizedNumber},
            {R"(^(.+)\s+(\d+)(\.[^.]+)$)", Kind::spacedNumber},
            {R"(^(.+)-(\d+)(\.[^.]+)$)", Kind::hyphenNumber},
            {R"(^(.+)\s*\x{526F}\x{672C}(\.[^.]+)$)", Kind::chineseCopy},
            {R"(^(.+)\s*copy(\.[^.]+)$)", Kind::englishCopy},
        };
        std::vector<NamePattern> compiled;
        for (const auto& [source, kind] : sources) {
            platform::Regex regex =
                platform::Regex::compile(source, platform::RegexOptions::caseInsensitive);
            if (regex.isValid())
                compiled.push_back({std::move(regex), kind});
        }
        return compiled;
    }();
    return patterns;
}

std::string taskName() {
    return platform::L("clutter.scan_task.duplicate_downloads.name",
                       "Duplicate Downloads and Installers");
}

// The length of the content, not the space on disk, because two equal files can occupy different
// numbers of blocks.
std::optional<std::int64_t> logicalSize(const platform::FileURL& url) {
    const auto status = readFileStatus(url.path());
    if (!status)
        return std::nullopt;
    return status->logicalSize;
}

// Follows symbolic links, so a link whose target is gone counts as missing.
bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Leaves the selection flag at its default. For duplicates applyDefaultSelection sets it later,
// grouping by the base file's path that scan passes as subCategory.
ScanItem makeItem(const platform::FileURL& url, std::int64_t size, std::string category,
                  std::string subCategory) {
    ScanItem item;
    item.url = url;
    item.size = size;
    item.group = taskName();
    item.category = std::move(category);
    item.subCategory = std::move(subCategory);
    return item;
}

}  // namespace

// Lives for one call of scan, so a file changed between two scans is hashed afresh.
struct DuplicateDownloadsTask::ScanState {
    std::set<std::string> emittedPaths;
    std::unordered_map<std::string, DuplicateContentFingerprint> fingerprintCache;
};

DuplicateDownloadsTask::DuplicateDownloadsTask(ClutterScanScope scope,
                                               ClutterCancellationTokenPtr token,
                                               std::set<std::string> standaloneDownloadExtensions)
    : scope(std::move(scope)),
      token(std::move(token)),
      standaloneDownloadExtensions(std::move(standaloneDownloadExtensions)) {}

std::string DuplicateDownloadsTask::name() const {
    return taskName();
}

std::vector<ScanItem> DuplicateDownloadsTask::scan(const ScanProgress& progress) {
    DuplicateDownloadsResult result = scan(progress, false);
    // The selection was made before this point, on the duplicates alone, so the downloads keep the
    // flag they were made with.
    for (ScanItem& item : result.downloads)
        result.duplicates.push_back(std::move(item));
    return result.duplicates;
}

// A scope on the home folder itself is narrowed to Downloads and Desktop; another root is examined
// as it stands, a subfolder of home included.
std::vector<std::pair<platform::FileURL, std::string>> DuplicateDownloadsTask::scanRoots() const {
    const std::string home = clutterHomePath();
    if (scope.root.path() == home) {
        const platform::FileURL homeURL(home, true);
        return {{homeURL.appendingPathComponent("Downloads", true),
                 platform::L("clutter.duplicates.bucket.downloads", "Duplicate Downloads")},
                {homeURL.appendingPathComponent("Desktop", true),
                 platform::L("clutter.duplicates.bucket.desktop", "Desktop Duplicates")}};
    }
    return {{scope.root, platform::Lf("clutter.duplicates.bucket.custom", "%@ Duplicates",
                                      scope.displayName())}};
}

// Judges by name alone, so the base file it points to may not exist. "Setup (1).dmg" gives the
// stem "Setup" and the original "Setup.dmg". The extension is just the part from the last dot:
// "data.tar (1).gz" points to "data.tar.gz".
std::optional<DuplicateDownloadsTask::DuplicateNameMatch>
DuplicateDownloadsTask::matchDuplicateName(const platform::FileURL& url) {
    const std::string name = url.lastPathComponent();
    for (const NamePattern& pattern : namePatterns()) {
        const auto match = pattern.regex.firstMatch(name);
        if (!match)
            continue;
        // The ranges include the whole match, so a number pattern yields 4 and its extension is
        // group 3, while a copy pattern yields 3 and its extension is group 2.
        const std::size_t extensionGroup = match->ranges.size() == 4 ? 3 : 2;
        const auto stem = match->group(name, 1);
        const auto extension = match->group(name, extensionGroup);
        if (!stem || !extension)
            continue;
        // The greedy first group swallows the blanks before the marker: "Setup (1).dmg" captures
        // "Setup " with its space, which would name a different file. A name such as " (1).dmg"
        // has nothing left after trimming and gives no match.
        const std::string baseStem = platform::trimmingWhitespace(*stem);
        if (baseStem.empty())
            continue;
        DuplicateNameMatch result;
        result.originalURL =
            url.deletingLastPathComponent().appendingPathComponent(baseStem + *extension);
        result.groupKey = result.originalURL.path();
        result.baseStem = baseStem;
        result.kind = pattern.kind;
        return result;
    }
    return std::nullopt;
}

// A file is hashed successfully at most once per scan, so "Setup (1).dmg" and "Setup (2).dmg"
// share one reading of "Setup.dmg". The size comes from the caller and is not checked against the
// file here.
std::optional<DuplicateDownloadsTask::DuplicateContentFingerprint>
DuplicateDownloadsTask::contentFingerprint(ScanState& state, const platform::FileURL& url,
                                           std::int64_t size) const {
    const std::string key = url.path();
    if (const auto cached = state.fingerprintCache.find(key);
        cached != state.fingerprintCache.end())
        return cached->second;
    // Cancellation gives none here instead of throwing; the next check that scan reaches raises
    // the error.
    if (size < 1 || token->isCancelled())
        return std::nullopt;
    try {
        const DuplicateContentFingerprint fingerprint{size, ContentHasher::fullHash(url)};
        state.fingerprintCache.emplace(key, fingerprint);
        return fingerprint;
    } catch (const ContentHasher::HasherError& error) {
        // Hasher errors are absorbed, so a file that cannot be hashed costs its own finding and
        // not the scan. The failure is not cached: a base file that failed is tried again for its
        // next copy.
        platform::emitTrace("clutter.duplicates.hashfail path=" + url.path() +
                            " error=" + error.description());
        return std::nullopt;
    }
}

DuplicateDownloadsResult DuplicateDownloadsTask::scan(const ScanProgress& progress,
                                                      bool includeStandaloneExtensions) const {
    static const platform::Regex trailingDigits = platform::Regex::compile(R"(\d+$)");
    token->throwIfCancelled();
    ScanState state;
    DuplicateDownloadsResult result;
    const auto roots = scanRoots();
    for (const auto& [folder, bucket] : roots) {
        token->throwIfCancelled();
        if (!directoryExists(folder.path()))
            continue;
        result.read += walkClutterScope({folder, false}, [&](const ClutterWalkEntry& entry) {
            token->throwIfCancelled();
            const platform::FileURL& child = entry.url;
            if (isExcludedFromClutterScan(child))
                return ClutterWalkAction::proceed;
            if (progress)
                progress(child.path());
            const auto match = matchDuplicateName(child);
            const std::string extension = lowercasedName(child.pathExtension());
            const bool isDMG = extension == "dmg";
            const bool isStandalone =
                includeStandaloneExtensions && standaloneDownloadExtensions.contains(extension);
            if (!match && !isDMG && !isStandalone)
                return ClutterWalkAction::proceed;
            // An entry without a status counts as zero and is passed over, like one that takes no
            // space on disk.
            const std::int64_t size = entry.status ? entry.status->allocatedSize : 0;
            if (size < 1)
                return ClutterWalkAction::proceed;

            // After a space or hyphen, a number whose stem also ends in digits may be part of a
            // date or series: "scan-2024-01.pdf" would point to "scan-2024.pdf" and is not treated
            // as a copy. Parenthesised numbers and the copy words are exempt from this. An entry
            // that fails the whole condition can still be listed below as a download.
            if (match && fileExists(match->originalURL.path()) &&
                !((match->kind == DuplicateNameKind::spacedNumber ||
                   match->kind == DuplicateNameKind::hyphenNumber) &&
                  trailingDigits.search(match->baseStem))) {
                // Files of different length cannot be equal, so this spares reading them. The
                // comparison uses logical sizes, while the items carry allocated sizes.
                const auto baseSize = logicalSize(match->originalURL);
                const auto childSize = logicalSize(child);
                if (!baseSize || !childSize || *baseSize != *childSize)
                    return ClutterWalkAction::proceed;
                // The copy is hashed only when the base could be. One size serves for both, since
                // they were just found equal.
                const auto base = contentFingerprint(state, match->originalURL, *baseSize);
                const auto copy = base ? contentFingerprint(state, child, *baseSize) : std::nullopt;
                if (!base || !copy || base->hash != copy->hash)
                    return ClutterWalkAction::proceed;
                // Several copies share one base, so the set admits it once: "Setup.dmg" with two
                // copies gives three items, not four. A base with no allocated size is marked as
                // seen but not listed.
                if (state.emittedPaths.insert(match->originalURL.path()).second) {
                    const std::int64_t baseAllocated = allocatedFileSize(match->originalURL);
                    if (baseAllocated > 0)
                        result.duplicates.push_back(
                            makeItem(match->originalURL, baseAllocated, bucket, match->groupKey));
                }
                if (state.emittedPaths.insert(child.path()).second)
                    result.duplicates.push_back(makeItem(child, size, bucket, match->groupKey));
                // A confirmed copy ends here, so its own visit does not add it to the downloads as
                // well.
                return ClutterWalkAction::proceed;
            }
            // A disk image takes the installer label even when "dmg" is among the standalone
            // extensions, and does not depend on their being asked for.
            if (isDMG || isStandalone) {
                ScanItem download = makeItem(
                    child, size,
                    isDMG
                        ? platform::L("clutter.downloads.category.dmg_installer", "Installer (DMG)")
                        : platform::L("clutter.downloads.category.downloaded_file",
                                      "Downloaded File"),
                    platform::uppercased(extension));
                result.downloads.push_back(std::move(download));
            }
            return ClutterWalkAction::proceed;
        });
    }
    applyDefaultSelection(result.duplicates);
    platform::emitTrace("clutter.duplicates.scan scope=" + scope.displayName() +
                        " dirs=" + std::to_string(roots.size()) +
                        " duplicates=" + std::to_string(result.duplicates.size()) +
                        " downloads=" + std::to_string(result.downloads.size()));
    return result;
}

// Age decides, not the name: with "Setup.dmg" from Monday and "Setup (1).dmg" from Tuesday, the
// file without the number is the one selected.
void DuplicateDownloadsTask::applyDefaultSelection(std::vector<ScanItem>& duplicates) {
    const auto selectionKey = [](const ScanItem& item) {
        if (item.subCategory)
            return *item.subCategory;
        if (const auto match = matchDuplicateName(item.url))
            return match->groupKey;
        return item.url.deletingPathExtension().path();
    };
    std::map<std::string, std::vector<std::size_t>> groups;
    // A group comes into being with its first index, so none is empty and front() below is valid.
    for (std::size_t i = 0; i < duplicates.size(); ++i)
        groups[selectionKey(duplicates[i])].push_back(i);
    for (const auto& [key, members] : groups) {
        // A group can be down to one member when its base took no space on disk or was already
        // listed under another group. The remaining file is not selected, as the list holds no
        // counterpart for it.
        if (members.size() < 2) {
            duplicates[members.front()].isDefaultSelected = false;
            continue;
        }
        // A missing date counts as the earliest time, so such a file loses to a member with a
        // known date.
        const auto modified = [&](std::size_t index) {
            const auto status = readFileStatus(duplicates[index].url.path());
            return status && status->dates.modifiedAt ? *status->dates.modifiedAt
                                                      : platform::WallTime::min();
        };
        std::size_t newest = members.front();
        platform::WallTime newestDate = modified(newest);
        for (std::size_t i = 1; i < members.size(); ++i) {
            const platform::WallTime date = modified(members[i]);
            // Strictly later, so on equal dates the member listed first is kept.
            if (date > newestDate) {
                newest = members[i];
                newestDate = date;
            }
        }
        for (const std::size_t index : members)
            duplicates[index].isDefaultSelected = duplicates[index].url != duplicates[newest].url;
    }
}

}  // namespace brivane
