/*
 * Turns the clutter vocabulary into text and sorts findings into classes. Enum values become
 * stable raw names through constant tables or localized labels through switches, while the tests
 * and classifiers read an item's size, date, suspicion flag or extension. Extension checks share
 * one path: the extension is lower-cased, then looked up in a fixed list. The sorting helpers
 * reorder the caller's vector in place and keep ties in their earlier order. Apart from the
 * extension sets, which are built on first use and then only read, the functions share no changing
 * state. The filter hash at the end reuses the raw names, so it does not depend on the display
 * language.
 */
#include "clutter/viewmodel/clutter_vocabulary.h"

#include <algorithm>
#include <chrono>

#include "platform/core/enum_names.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

using platform::L;

// Each table lists its names in the order of the enum's declaration, because the enumerator's
// position is what links the two. Reordering an enum or adding a value means changing its table in
// the same way. In `kRuleNames`, for example, `oldest` is the third enumerator and the third name.
constexpr std::array<std::string_view, 5> kScreenNames = {"idle", "scanning", "review", "detail",
                                                          "execution"};
constexpr std::array<std::string_view, 4> kRuleNames = {"smart", "latest", "oldest", "none"};
constexpr std::array<std::string_view, 3> kSortOrderNames = {"size", "name", "date"};
constexpr std::array<std::string_view, 2> kDirectionNames = {"ascending", "descending"};
// The size and date bucket names also feed the filter hash below, so two buckets with the same
// name would hash alike.
constexpr std::array<std::string_view, 3> kSizeBucketNames = {"huge", "medium", "small"};
constexpr std::array<std::string_view, 4> kDateBucketNames = {"year", "sixMonths", "month",
                                                              "recent"};
constexpr std::array<std::string_view, 6> kDupCategoryNames = {
    "all", "applications", "documents", "images", "media", "other"};
constexpr std::array<std::string_view, 3> kDupKindNames = {"exact", "suspicious", "all"};

// An exact, case-sensitive linear search, so callers pass an extension that is already
// lower-cased.
bool contains(std::initializer_list<std::string_view> list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string_view rawValue(ClutterScreen screen) {
    return platform::enumName(kScreenNames, screen);
}

// Reads the same table as `rawValue`, which keeps the two directions in step when a name changes.
std::optional<ClutterScreen> clutterScreenFromRawValue(std::string_view raw) {
    return platform::enumFromName<ClutterScreen>(kScreenNames, raw);
}

std::string ClutterManagerCategory::title() const {
    switch (value) {
        case Case::largeOldFiles:
            return L("clutter.category.large_old_files.title", "Large & Old Files");
        case Case::duplicates:
            return L("clutter.category.duplicates.title", "Duplicates");
        case Case::similarImages:
            return L("clutter.category.similar_images.title", "Similar Photos");
        case Case::downloads:
            return L("clutter.category.downloads.title", "Downloads");
    }
    // Reached only if `value` holds something other than the four named cases, such as a number
    // cast to the enum. The other label switches end in an empty string for the same reason.
    return {};
}

// The text comes from the keys ending in `subtitle`, although the method is called summary;
// translations have to be looked up under those keys.
std::string ClutterManagerCategory::summary() const {
    switch (value) {
        case Case::largeOldFiles:
            return L("clutter.category.large_old_files.subtitle",
                     "This category contains your files. Most are large and may no longer be "
                     "needed because you have not opened them in a while.");
        case Case::duplicates:
            return L("clutter.category.duplicates.subtitle",
                     "These items appear to be duplicate downloads or similarly named file "
                     "copies. Keep the original and remove only copies you confirm are no "
                     "longer needed.");
        case Case::similarImages:
            return L("clutter.category.similar_images.subtitle",
                     "Similar photos are grouped by visual content and should be reviewed "
                     "manually before removal.");
        case Case::downloads:
            return L("clutter.category.downloads.subtitle",
                     "This collects installers, archives, and downloaded files in Downloads "
                     "that may no longer be needed.");
    }
    return {};
}

std::string_view rawValue(ClutterAutoSelectionRule rule) {
    return platform::enumName(kRuleNames, rule);
}

std::string localizedLabel(ClutterAutoSelectionRule rule) {
    switch (rule) {
        case ClutterAutoSelectionRule::smart:
            return L("clutter.selection_rule.smart", "Smart");
        case ClutterAutoSelectionRule::latest:
            return L("clutter.selection_rule.latest", "Newest");
        case ClutterAutoSelectionRule::oldest:
            return L("clutter.selection_rule.oldest", "Oldest");
        // The label names the effect on the selection, while the raw name of this rule stays
        // "none".
        case ClutterAutoSelectionRule::none:
            return L("common.deselect_all", "Deselect All");
    }
    return {};
}

std::string_view rawValue(ClutterSortOrder order) {
    return platform::enumName(kSortOrderNames, order);
}

std::string localizedLabel(ClutterSortOrder order) {
    switch (order) {
        case ClutterSortOrder::size:
            return L("common.size", "Size");
        case ClutterSortOrder::name:
            return L("common.name", "Name");
        case ClutterSortOrder::date:
            return L("clutter.sort.date", "Date");
    }
    return {};
}

std::string_view rawValue(ClutterSortDirection direction) {
    return platform::enumName(kDirectionNames, direction);
}

// With two values a plain test is enough; anything other than `ascending` is labelled as
// descending.
std::string localizedLabel(ClutterSortDirection direction) {
    return direction == ClutterSortDirection::ascending ? L("common.ascending", "Ascending")
                                                        : L("common.descending", "Descending");
}

std::string_view rawValue(ClutterSizeBucket bucket) {
    return platform::enumName(kSizeBucketNames, bucket);
}

std::string localizedLabel(ClutterSizeBucket bucket) {
    switch (bucket) {
        case ClutterSizeBucket::huge:
            return L("clutter.size_bucket.huge", "Huge");
        case ClutterSizeBucket::medium:
            return L("clutter.size_bucket.medium", "Medium");
        case ClutterSizeBucket::small:
            return L("clutter.size_bucket.small", "Small");
    }
    return {};
}

// The limits are decimal and leave no gap between whole numbers, so an item falls into exactly one
// bucket: 99,999,999 is small, 100,000,000 is medium, 999,999,999 is still medium and
// 1,000,000,000 is huge. An empty file is small. Moving one limit means moving its neighbour too.
bool matches(ClutterSizeBucket bucket, const ClutterFileItem& item) {
    switch (bucket) {
        case ClutterSizeBucket::huge:
            return item.size >= 1'000'000'000;
        case ClutterSizeBucket::medium:
            return item.size >= 100'000'000 && item.size <= 999'999'999;
        case ClutterSizeBucket::small:
            return item.size <= 99'999'999;
    }
    return false;
}

std::string_view rawValue(ClutterDateBucket bucket) {
    return platform::enumName(kDateBucketNames, bucket);
}

std::string localizedLabel(ClutterDateBucket bucket) {
    switch (bucket) {
        case ClutterDateBucket::year:
            return L("clutter.date_bucket.year", "Over a Year Ago");
        case ClutterDateBucket::sixMonths:
            return L("clutter.date_bucket.six_months", "Over Six Months Ago");
        case ClutterDateBucket::month:
            return L("clutter.date_bucket.month", "Over a Month Ago");
        case ClutterDateBucket::recent:
            return L("clutter.date_bucket.recent", "Recent");
    }
    return {};
}

// The caller supplies `now`, so passing one value for a whole list measures all its items against
// the same moment.
bool matches(ClutterDateBucket bucket, const ClutterFileItem& item, platform::WallTime now) {
    using std::chrono::seconds;
    const platform::WallTime date = item.modifiedAt.value_or(now);
    // Fixed spans of 365, 180 and 30 days, not calendar years or months. The ranges below meet
    // without overlapping, and a date exactly on a limit goes to the newer bucket. A file modified
    // 200 days ago is later than `year` but earlier than `sixMonths`, so it is in `sixMonths`; one
    // modified exactly 30 days ago is `recent`, as is one dated in the future.
    const platform::WallTime year = now - seconds(31'536'000);
    const platform::WallTime sixMonths = now - seconds(15'552'000);
    const platform::WallTime month = now - seconds(2'592'000);
    switch (bucket) {
        case ClutterDateBucket::year:
            return date < year;
        case ClutterDateBucket::sixMonths:
            return date >= year && date < sixMonths;
        case ClutterDateBucket::month:
            return date >= sixMonths && date < month;
        case ClutterDateBucket::recent:
            return date >= month;
    }
    return false;
}

std::string_view rawValue(ClutterDupCategory category) {
    return platform::enumName(kDupCategoryNames, category);
}

std::string localizedLabel(ClutterDupCategory category) {
    switch (category) {
        case ClutterDupCategory::all:
            return L("clutter.dup_category.all", "All Files");
        case ClutterDupCategory::applications:
            return L("common.applications", "Applications");
        // The documents, images and other labels use the same keys as `fileTypeLabel`, so a
        // changed translation shows in both places.
        case ClutterDupCategory::documents:
            return L("clutter.file_type.documents", "Documents");
        case ClutterDupCategory::images:
            return L("clutter.file_type.images", "Images");
        case ClutterDupCategory::media:
            return L("clutter.file_type.media", "Media");
        case ClutterDupCategory::other:
            return L("common.other", "Other");
    }
    return {};
}

std::string_view rawValue(ClutterDupKindFilter filter) {
    return platform::enumName(kDupKindNames, filter);
}

std::string localizedLabel(ClutterDupKindFilter filter) {
    switch (filter) {
        case ClutterDupKindFilter::exact:
            return L("clutter.dup_kind.exact", "Exact Duplicates");
        case ClutterDupKindFilter::suspicious:
            return L("clutter.dup_kind.suspicious", "Possible Matches");
        case ClutterDupKindFilter::all:
            return L("common.all", "All");
    }
    return {};
}

// The suspicion flag splits the items in two: each one matches either `exact` or `suspicious`, and
// `all` accepts both.
bool matches(ClutterDupKindFilter filter, const ClutterFileItem& item) {
    switch (filter) {
        case ClutterDupKindFilter::exact:
            return !item.isSuspicious;
        case ClutterDupKindFilter::suspicious:
            return item.isSuspicious;
        case ClutterDupKindFilter::all:
            return true;
    }
    return false;
}

// The set is built once, on the first call, and the returned reference stays valid while the
// program runs. Entries in these four sets must be lower case, since they are compared with
// lower-cased extensions.
const std::set<std::string>& clutterImageExtensions() {
    static const std::set<std::string> set = {"jpg", "jpeg", "png",  "heic", "heif",
                                              "gif", "webp", "tiff", "tif",  "bmp"};
    return set;
}

const std::set<std::string>& clutterApplicationExtensions() {
    static const std::set<std::string> set = {"app", "ipa", "pkg", "dmg"};
    return set;
}

const std::set<std::string>& clutterDocumentExtensions() {
    static const std::set<std::string> set = {"pdf",   "doc",  "docx",    "txt",  "md",  "rtf",
                                              "pages", "key",  "numbers", "xlsx", "xls", "csv",
                                              "tsv",   "epub", "json",    "yaml", "yml"};
    return set;
}

const std::set<std::string>& clutterMediaExtensions() {
    static const std::set<std::string> set = {"mp4", "mov", "mkv", "avi",  "m4v", "webm", "flv",
                                              "mp3", "m4a", "wav", "flac", "aac", "ogg"};
    return set;
}

std::string lowercasedExtension(const platform::FileURL& url) {
    return platform::lowercased(url.pathExtension());
}

// These lists are separate from the extension sets above and group some files differently: a dmg
// is an archive here but an application in `dupCategory`, and an mp3 is "Other" here but media
// there. An extension added to one side does not reach the other. The result is localized text, so
// it changes with the language.
std::string fileTypeLabel(const platform::FileURL& url) {
    const std::string ext = lowercasedExtension(url);
    if (contains({"zip", "rar", "7z", "tar", "gz", "xz", "dmg", "pkg", "iso"}, ext))
        return L("clutter.file_type.archives", "Archives");
    if (contains({"pdf", "doc", "docx", "pages", "txt", "md", "rtf", "key", "ppt", "pptx", "xls",
                  "xlsx"},
                 ext))
        return L("clutter.file_type.documents", "Documents");
    if (contains({"mov", "mp4", "m4v", "avi", "mkv"}, ext))
        return L("clutter.file_type.video", "Video");
    if (contains({"jpg", "jpeg", "png", "heic", "gif", "webp", "tiff"}, ext))
        return L("clutter.file_type.images", "Images");
    return L("common.other", "Other");
}

// The four sets share no extension at present, so the order of the tests does not affect the
// result; an extension placed in two sets would go to the one tested first. A name without an
// extension matches none of them and becomes `other`.
ClutterDupCategory dupCategory(const ClutterFileItem& item) {
    const std::string ext = lowercasedExtension(item.url);
    if (clutterApplicationExtensions().contains(ext))
        return ClutterDupCategory::applications;
    if (clutterImageExtensions().contains(ext))
        return ClutterDupCategory::images;
    if (clutterDocumentExtensions().contains(ext))
        return ClutterDupCategory::documents;
    if (clutterMediaExtensions().contains(ext))
        return ClutterDupCategory::media;
    return ClutterDupCategory::other;
}

bool isImageFile(const ClutterFileItem& item) {
    return clutterImageExtensions().contains(lowercasedExtension(item.url));
}

// Gives one path per URL. Two URLs that standardise to the same path both stay in the result, and
// the order follows the URLs, not the finished paths.
std::vector<std::string> standardizedPaths(const std::set<platform::FileURL>& urls) {
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const platform::FileURL& url : urls)
        paths.push_back(platform::standardizePath(url.path()));
    return paths;
}

// Keeps the order of the groups and gives one total for each. An empty group yields 0, and a
// repeated key yields separate entries that are not merged.
ClutterSizeTotals sizeTotalsByKey(
    const std::vector<std::pair<std::string, std::vector<ClutterFileItem>>>& groups) {
    ClutterSizeTotals totals;
    totals.reserve(groups.size());
    for (const auto& [key, items] : groups) {
        std::int64_t total = 0;
        for (const ClutterFileItem& item : items)
            total += item.size;
        totals.emplace_back(key, total);
    }
    return totals;
}

void sortByTotalDescending(ClutterSizeTotals& totals) {
    // The comparison is strict, as the sort requires, and equal totals keep their order: a 5, b 9,
    // c 5 becomes b, a, c.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
}

void sortByModificationDate(std::vector<ClutterFileItem>& items, bool laterFirst) {
    const auto date = [](const ClutterFileItem& item) {
        // An item without a date comes first when sorting oldest first and last when `laterFirst`
        // is set. The date buckets treat the same item as modified now, so it can be listed as
        // recent and still sort as the oldest.
        return item.modifiedAt.value_or(platform::WallTime::min());
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const ClutterFileItem& a, const ClutterFileItem& b) {
                         // The direction swaps the comparison instead of reversing the sorted
                         // list, so items with equal dates keep their incoming order both ways.
                         return laterFirst ? date(a) > date(b) : date(a) < date(b);
                     });
}

// `before` must be a strict ordering that returns false for equal items; a test such as "less or
// equal" breaks the sort's contract. An empty function throws once there are two items to compare.
void sortItems(std::vector<ClutterFileItem>& items,
               const std::function<bool(const ClutterFileItem&, const ClutterFileItem&)>& before) {
    std::stable_sort(items.begin(), items.end(), before);
}

}  // namespace brivane

std::size_t std::hash<brivane::ClutterManagerFilter>::operator()(
    const brivane::ClutterManagerFilter& filter) const noexcept {
    using namespace brivane;
    // Starting from the index of the variant's case separates a type filter labelled "small" from
    // the small size bucket, although both mix in the same text. Equal filters have the same case
    // and payload, so they hash equally, as unordered containers require.
    std::size_t seed = filter.value.index();
    const auto mix = [&seed](std::string_view text) {
        // The shifted copies of the current seed make the result depend on the case index as well
        // as on the text.
        seed ^=
            std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    // `All` and `Selected` carry no payload, so they pass through with their index alone, 0 and 1.
    // A new case with a payload needs its own branch here, or all its values would share one hash.
    if (const auto* type = std::get_if<ClutterManagerFilter::Type>(&filter.value))
        mix(type->label);
    else if (const auto* size = std::get_if<ClutterSizeBucket>(&filter.value))
        mix(rawValue(*size));
    else if (const auto* date = std::get_if<ClutterDateBucket>(&filter.value))
        mix(rawValue(*date));
    return seed;
}
